import { describe, expect, it } from 'vitest';
import { normalizeExample, syllableFinal } from './korean';
import {
  detailsOf,
  exampleKind,
  exampleSuggestions,
  frequentTags,
  growthGroupOf,
  leadWordsOf,
  noteCategories,
  phraseTags,
  suggestionsOf,
  tagById,
  tagDetails,
  tagIndex,
} from './phraseBank';

// The tag table: id, category, polarity (G = growth tag), example slot, growth group, shown first, details.
const TABLE = `
ATT_FOCUS ATTITUDE P ACTIVITY - y 4
ATT_PARTICIPATE ATTITUDE P ACTIVITY - y 3
ATT_CURIOUS ATTITUDE P ACTIVITY - n 3
ATT_DILIGENT ATTITUDE P THING - y 3
ATT_SELF ATTITUDE P ACTIVITY - y 3
ATT_READING ATTITUDE P ACTIVITY - y 3
ATT_CREATIVE ATTITUDE P ACTIVITY - n 3
ATT_PERSIST ATTITUDE P ACTIVITY - n 3
ATT_WRITING ATTITUDE P ACTIVITY - n 3
ATT_MATH ATTITUDE P ACTIVITY - n 3
ATT_RESEARCH ATTITUDE P ACTIVITY - n 3
ATT_UNDERSTAND ATTITUDE P ACTIVITY - n 3
ATT_LOGIC ATTITUDE P ACTIVITY - n 3
ATT_MOTIVATION ATTITUDE P ACTIVITY - n 3
ATT_OBSERVE ATTITUDE P ACTIVITY - n 3
SOC_CARE SOCIAL P PERSON - y 3
SOC_COOP SOCIAL P ACTIVITY - y 3
SOC_LEAD SOCIAL P ROLE - y 3
SOC_LISTEN SOCIAL P ACTIVITY - y 3
SOC_FRIENDLY SOCIAL P ACTIVITY - y 3
SOC_MEDIATE SOCIAL P ACTIVITY - n 3
SOC_TEACH SOCIAL P ACTIVITY - n 3
SOC_INCLUDE SOCIAL P PERSON - n 3
SOC_PRAISE SOCIAL P PERSON - n 3
SOC_TEAM SOCIAL P ACTIVITY - n 3
SOC_FORGIVE SOCIAL P PERSON - n 3
SOC_HUMOR SOCIAL P - - n 3
CHR_RESP CHARACTER P ROLE - y 3
CHR_RULES CHARACTER P ACTIVITY - y 3
CHR_HONEST CHARACTER P - - y 3
CHR_TIDY CHARACTER P THING - y 3
CHR_POLITE CHARACTER P - - y 3
CHR_SHARE CHARACTER P ACTIVITY - n 3
CHR_SAFETY CHARACTER P ACTIVITY - n 3
CHR_HEALTH CHARACTER P - - n 3
CHR_NATURE CHARACTER P ACTIVITY - n 3
CHR_TIME CHARACTER P - - n 3
CHR_SELF CHARACTER P ACTIVITY - n 3
CHR_THANKS CHARACTER P PERSON - n 3
CHR_CONFIDENT CHARACTER P ACTIVITY - n 3
CHR_CALM CHARACTER P - - n 3
CHR_SELFCONTROL CHARACTER P - - n 3
ARTS_PE ARTS P ACTIVITY - y 4
ARTS_ART ARTS P ACTIVITY - y 3
ARTS_MUSIC ARTS P ACTIVITY - y 4
ARTS_DANCE ARTS P ACTIVITY - y 3
ATT_ARTS ARTS P ACTIVITY - y 3
GRW_FOCUS GROWTH C SITUATION ATTITUDE y 3
GRW_EXPRESS GROWTH C ACTIVITY ATTITUDE y 3
GRW_TASK GROWTH C THING ATTITUDE n 3
GRW_CAREFUL GROWTH C ACTIVITY ATTITUDE n 3
GRW_CONFIDENCE GROWTH C ACTIVITY ATTITUDE n 3
GRW_BASIC GROWTH C ACTIVITY ATTITUDE n 3
GRW_READING GROWTH C ACTIVITY ATTITUDE n 3
GRW_READY GROWTH C SITUATION ATTITUDE n 3
GRW_WORDS GROWTH C SITUATION SOCIAL n 3
GRW_LISTEN GROWTH C ACTIVITY SOCIAL n 3
GRW_OPINION GROWTH C ACTIVITY SOCIAL n 3
GRW_MIXING GROWTH C SITUATION SOCIAL n 3
GRW_CONFLICT GROWTH C SITUATION SOCIAL n 3
GRW_TEASE GROWTH C SITUATION SOCIAL n 3
GRW_SHARING GROWTH C THING SOCIAL n 3
GRW_EMOTION GROWTH C SITUATION CHARACTER y 3
GRW_ORGANIZE GROWTH C THING CHARACTER y 3
GRW_RULES GROWTH C ACTIVITY CHARACTER n 3
GRW_TIME GROWTH C SITUATION CHARACTER n 3
GRW_HONEST GROWTH C SITUATION CHARACTER n 3
GRW_FOOD GROWTH C SITUATION CHARACTER n 3
GRW_PUBLIC GROWTH C THING CHARACTER n 3
GRW_IMPROVED GROWTH G CHANGE CHANGE y 4
GRW_EFFORT GROWTH G ACTIVITY CHANGE n 3
CLS_EXPECT CLOSING P - - y 0
CLS_TALENT CLOSING P ACTIVITY - y 0
CLS_BRIGHT CLOSING P - - y 0
CLS_SUPPORT CLOSING P - - n 0
CLS_WARM CLOSING P - - n 0
CLS_INTEREST CLOSING P ACTIVITY - n 0
CLS_STEADY CLOSING P - - n 0
`
  .trim()
  .split('\n')
  .map((line) => {
    const [id, category, pol, slot, group, shown, details] = line.split(' ');
    return { id, category, pol, slot, group, shown: shown === 'y', details: Number(details) };
  });

const SLOT = '{사례}';
const MARKS = ['(을/를)', '(이/가)', '(과/와)'];

/** One statement ending in a noun form whose last syllable has ㅁ or ㄻ, then a full stop. */
function isNounFormSentence(s: string): boolean {
  if (!s.endsWith('.') || /[.!?]/u.test(s.slice(0, -1))) return false;
  const f = syllableFinal(s[s.length - 2]);
  return f === 16 || f === 10;
}

const allSentences = () =>
  phraseTags.flatMap((t) => [
    ...t.blocks.flatMap((b, i) => [
      { where: `${t.id}#${i} base`, text: b.base },
      ...(b.example !== undefined ? [{ where: `${t.id}#${i} example`, text: b.example }] : []),
    ]),
    ...detailsOf(t.id).map((d) => ({ where: `${t.id}.${d.id}`, text: d.text })),
  ]);

describe('phrase bank data', () => {
  it('holds the 78 tags in table order with their category, polarity, kind, group and detail count', () => {
    expect(phraseTags.map((t) => t.id)).toEqual(TABLE.map((r) => r.id));
    for (const row of TABLE) {
      const tag = tagById(row.id)!;
      expect(tag.category, row.id).toBe(row.category);
      expect(tag.polarity, row.id).toBe(row.pol === 'C' ? 'C' : 'P');
      expect(tag.growth ?? false, row.id).toBe(row.pol === 'G');
      expect(tag.placeholder !== undefined, row.id).toBe(row.slot !== '-');
      expect(exampleKind(tag), row.id).toBe(row.slot === '-' ? 'ACTIVITY' : row.slot);
      expect(growthGroupOf(row.id), row.id).toBe(row.group === '-' ? undefined : row.group);
      expect(detailsOf(row.id).length, row.id).toBe(row.details);
    }
    expect(frequentTags).toEqual(TABLE.filter((r) => r.shown).map((r) => r.id));
    expect(frequentTags).toHaveLength(28);
    const perCategory = Object.fromEntries(noteCategories.map((c) => [c.id, phraseTags.filter((t) => t.category === c.id).length]));
    expect(perCategory).toEqual({ ATTITUDE: 15, SOCIAL: 12, CHARACTER: 15, ARTS: 5, GROWTH: 24, CLOSING: 7 });
    expect(phraseTags.filter((t) => t.polarity === 'C')).toHaveLength(22);
    expect(Object.keys(tagDetails)).toHaveLength(71);
  });

  it('gives every tag three blocks, with example sentences exactly on the 66 tags with a placeholder', () => {
    expect(phraseTags.filter((t) => t.placeholder !== undefined)).toHaveLength(66);
    for (const tag of phraseTags) {
      expect(tag.blocks).toHaveLength(3);
      for (const block of tag.blocks) expect(block.example !== undefined, tag.id).toBe(tag.placeholder !== undefined);
      if (tag.placeholder !== undefined) expect(tag.placeholder, tag.id).toMatch(/^예: \S/u);
    }
  });

  it('ends every sentence in a noun form with ㅁ or ㄻ and one full stop', () => {
    const bad = allSentences().filter((s) => !isNounFormSentence(s.text));
    expect(bad).toEqual([]);
  });

  it('ends no sentence in a 으-stem noun form, whose -고 join would lose the 으 (모음 → 모고)', () => {
    const bad = allSentences().filter((s) => {
      const t = s.text.slice(0, -1);
      return t.endsWith('음') && syllableFinal(t[t.length - 2]) === 0;
    });
    expect(bad).toEqual([]);
  });

  it('holds the slot once in every example sentence, with a particle mark wherever a particle follows it', () => {
    const examples = phraseTags.flatMap((t) => t.blocks.map((b, i) => ({ where: `${t.id}#${i}`, text: b.example })));
    const withSlot = examples.filter((e) => e.text !== undefined) as { where: string; text: string }[];
    expect(withSlot).toHaveLength(198);
    for (const { where, text } of withSlot) {
      expect(text.split(SLOT).length - 1, where).toBe(1);
      let after = text.slice(text.indexOf(SLOT) + SLOT.length);
      const mark = MARKS.find((m) => after.startsWith(m));
      if (mark) after = after.slice(mark.length);
      else expect(after, where).toMatch(/^( |에|의)/u);
      if (mark) expect(after, where).toMatch(/^ /u);
    }
    const notLeading = withSlot.filter((e) => !e.text.startsWith(SLOT)).map((e) => e.where);
    expect(notLeading).toEqual(['ATT_FOCUS#0', 'GRW_IMPROVED#0', 'GRW_IMPROVED#1', 'GRW_IMPROVED#2']);
  });

  it('states the guidance being given in every sentence of a C tag', () => {
    const cTags = phraseTags.filter((t) => t.polarity === 'C');
    for (const tag of cTags) {
      const texts = [...tag.blocks.flatMap((b) => [b.base, b.example ?? '']), ...detailsOf(tag.id).map((d) => d.text)];
      for (const text of texts.filter((x) => x !== '')) expect(text, tag.id).toMatch(/고 있음\.$/u);
    }
  });

  it('gives details short unique lower-case ids', () => {
    for (const [tagId, details] of Object.entries(tagDetails)) {
      expect(new Set(details.map((d) => d.id)).size, tagId).toBe(details.length);
      for (const d of details) expect(d.id, tagId).toMatch(/^[a-z]+$/u);
    }
  });

  it('offers 5 to 10 suggestions on every tag that takes an example, each accepted unchanged for its kind', () => {
    expect(Object.keys(exampleSuggestions)).toHaveLength(66);
    expect(exampleSuggestions.CLS_INTEREST).toHaveLength(10);
    for (const tag of phraseTags.filter((t) => t.placeholder !== undefined)) {
      const own = exampleSuggestions[tag.id];
      expect(own.length, tag.id).toBeGreaterThanOrEqual(5);
      expect(own.length, tag.id).toBeLessThanOrEqual(10);
      for (const word of suggestionsOf(tag)) {
        expect(normalizeExample(word, exampleKind(tag)), `${tag.id}: ${word}`).toEqual({ value: word, ok: true, fixed: [] });
      }
    }
  });
});

describe('phrase bank lookups', () => {
  it('lists the placeholder words first, then the suggestions', () => {
    expect(suggestionsOf(tagById('ATT_FOCUS')!)).toEqual([
      '과학 실험', '수학 문제 풀이', '국어 읽기 활동', '영어 듣기 활동', '사회 조사', '독서', '글쓰기', '만들기',
    ]);
  });

  it('answers a tag without placeholder with no slot, no suggestions and kind ACTIVITY', () => {
    const honest = tagById('CHR_HONEST')!;
    expect(honest.blocks.every((b) => b.example === undefined)).toBe(true);
    expect(suggestionsOf(honest)).toEqual([]);
    expect(exampleKind(honest)).toBe('ACTIVITY');
  });

  it('answers unknown ids and closing tags without details', () => {
    for (const tag of phraseTags.filter((t) => t.category === 'CLOSING')) expect(detailsOf(tag.id)).toEqual([]);
    expect(detailsOf('NO_SUCH_TAG')).toEqual([]);
    expect(tagById('NO_SUCH_TAG')).toBeUndefined();
    expect(tagIndex('NO_SUCH_TAG')).toBe(-1);
    expect(tagIndex('CLS_STEADY')).toBe(77);
  });

  it('gives growth groups and lead words by polarity', () => {
    expect(growthGroupOf('ATT_FOCUS')).toBeUndefined();
    expect(growthGroupOf('GRW_EFFORT')).toBe('CHANGE');
    expect(leadWordsOf(tagById('GRW_TASK')!)).toContain('아직은');
    expect(leadWordsOf(tagById('ATT_FOCUS')!)).not.toContain('아직은');
    expect(leadWordsOf(tagById('GRW_IMPROVED')!)).toEqual(['늘', '특히', '꾸준히', '2학기에는']);
  });
});
