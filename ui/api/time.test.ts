import { describe, expect, it } from 'vitest';
import { formationYear } from './time';

describe('school year being formed', () => {
  it.each([
    [new Date(2026, 0, 1), 2026],
    [new Date(2026, 1, 28, 23, 59, 59), 2026],
    [new Date(2028, 1, 29, 12), 2028],
    [new Date(2026, 2, 1, 0, 0), 2027],
    [new Date(2026, 11, 31, 23, 59), 2027],
  ])('%s → %d', (d, year) => expect(formationYear(d)).toBe(year));
});
