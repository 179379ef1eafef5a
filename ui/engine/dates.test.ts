import { describe, expect, it } from 'vitest';
import { birthDayNumber, dayNumberText } from './dates';

describe('birth dates', () => {
  it.each([
    ['2015.03.01', 16495],
    ['2015-03-01', 16495],
    ['2015/03/01', 16495],
    ['20150301', 16495],
    ['1970.01.01', 0],
    ['1969.12.31', -1],
    ['2015.13.01', 16801], // month 13 rolls into January 2016
    ['2015.01.32', 16467], // 32 January is 1 February
    ['0015.01.01', -714049],
    ['2015.3.1', null],
    ['2015.03.01.', 16495],
    ['2015년03월01일', null],
    ['', null],
    [null, null],
    ['２０１５0301', null],
  ])('birthDayNumber(%j) = %j', (text, expected) => {
    expect(birthDayNumber(text)).toBe(expected);
  });

  it('writes day numbers back', () => {
    expect(dayNumberText(16495)).toBe('2015.03.01');
    expect(dayNumberText(16495.4)).toBe('2015.03.01');
    expect(dayNumberText(-1)).toBe('1969.12.31');
  });
});
