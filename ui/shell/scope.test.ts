import { describe, expect, it } from 'vitest';
import { loadScope, SCOPE_KEY, storedGrade } from './scope';

const storage = (value: string | null) => ({ getItem: (k: string) => (k === SCOPE_KEY ? value : null) });

describe('stored scope', () => {
  const fallback = { schoolYear: 2027, grade: 1 };
  const now = new Date(2026, 5, 1);

  it('takes only the grade back, with the current school year', () => {
    expect(loadScope(fallback, storage('{"schoolYear":2019,"grade":3}'), now)).toEqual({ schoolYear: 2027, grade: 3 });
  });

  it.each([null, 'not json', '{}', '{"grade":0}', '{"grade":7}', '{"grade":-1}', '{"grade":2.5}', '{"grade":"3"}', 'null'])(
    'ignores %s as if nothing were stored',
    (text) => {
      expect(loadScope(fallback, storage(text), now)).toBe(fallback);
      expect(storedGrade(storage(text))).toBeNull();
    },
  );

  it('falls back when storage throws', () => {
    const broken = {
      getItem: () => {
        throw new Error('denied');
      },
    };
    expect(loadScope(fallback, broken, now)).toBe(fallback);
  });
});
