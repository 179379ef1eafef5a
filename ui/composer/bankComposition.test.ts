import { describe, expect, it } from 'vitest';
import { checkComment } from './checks';
import { composeAndPolish } from './compose';
import { detailsOf, phraseTags, suggestionsOf, tagIndex } from './phraseBank';

// Every sentence the bank can produce must pass the composer's own checks: no
// banned or labelling words, noun-form endings, no leftover particles, and no
// mechanical fault that the polisher would have to repair.
describe('every comment the bank can compose', () => {
  const studentFor = (tagId: string, variant: number) => (((variant - tagIndex(tagId)) % 3) + 3) % 3;

  const tags = phraseTags.map((t) => [t.id, t] as const);

  it.each(tags)('%s passes the checks and needs no repair, with every block and suggestion', (_, tag) => {
    const problems: string[] = [];
    for (let variant = 0; variant < 3; variant++) {
        const studentNo = studentFor(tag.id, variant);
        const details = detailsOf(tag.id).map((d) => d.id);
        const examples = tag.placeholder !== undefined ? suggestionsOf(tag) : [''];
        for (const example of examples) {
          const c = composeAndPolish({ picks: [{ tagId: tag.id, example, details, lead: '' }], studentNo });
          const where = `${tag.id}#${variant} '${example}': ${c.text}`;
          if (c.segments[0].variant !== variant) problems.push(`${where} — wrong block`);
          if (c.notes.length > 0) problems.push(`${where} — ${c.notes.map((n) => n.kind).join(', ')}`);
          const issues = checkComment(c.text, { limitBytes: null });
          if (issues.length > 0) problems.push(`${where} — ${issues.map((i) => `${i.code}:${i.hit ?? ''}`).join(', ')}`);
          // Picking every detail of a C tag repeats its guidance endings; varying them is the polisher's job.
          const fixes = (c.autoFixed ?? []).filter((f) => f.kind !== 'REPEAT_ENDING');
          if (fixes.length > 0) problems.push(`${where} — ${fixes.map((f) => `${f.kind}:${f.from}`).join(', ')}`);
          if (/[는할] 연습하고/u.test(c.text)) problems.push(`${where} — 연습하고 after a modifier`);
          const bare = composeAndPolish({ picks: [{ tagId: tag.id, example, details: [], lead: '' }], studentNo });
          if ((bare.autoFixed ?? []).length > 0) problems.push(`${where} — needs repair without details`);
        }
      }
    expect(problems).toEqual([]);
  });
});
