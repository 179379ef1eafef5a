// The student record's keys are listed once on each side: the host's field
// table (roster.hpp) and the key lists of ./types. They must name the same keys
// in the same order, since pages compare JSON texts of records; each field's
// column is the key in snake case.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { STUDENT_KEYS, STUDENT_UPSERT_KEYS } from './types';

const header = readFileSync(join(__dirname, '..', '..', 'core', 'include', 'corvilex', 'roster.hpp'), 'utf8');

/** The body of a `#define NAME(X)` macro, its line continuations joined. */
function macroBody(name: string): string {
  const m = header.match(new RegExp(`#define ${name}\\(X\\)((?:[^\\n]*\\\\\\n)*[^\\n]*)`));
  if (!m) throw new Error(`${name} not found`);
  return m[1].replace(/\\\n/g, ' ');
}

type Field = { field: string; key: string };

function fieldsOf(body: string): Field[] {
  const out: Field[] = [];
  for (const m of body.matchAll(/\bX\([^,]+,\s*(\w+),\s*"(\w+)"\)|(CORVILEX_STUDENT_UPSERT_FIELDS)\(X\)/g)) {
    if (m[3]) out.push(...fieldsOf(macroBody(m[3])));
    else out.push({ field: m[1], key: m[2] });
  }
  return out;
}

const snake = (key: string) => key.replace(/[A-Z]/g, (c) => `_${c.toLowerCase()}`);

describe('student field table', () => {
  it('the host writes and reads the keys of the page, in the same order', () => {
    const upsert = fieldsOf(macroBody('CORVILEX_STUDENT_UPSERT_FIELDS'));
    const all = fieldsOf(macroBody('CORVILEX_STUDENT_FIELDS'));
    expect(upsert.map((f) => f.key)).toEqual([...STUDENT_UPSERT_KEYS]);
    expect(all.map((f) => f.key)).toEqual([...STUDENT_KEYS]);
    for (const f of all) expect(f.field).toBe(snake(f.key));
  });
});
