import { describe, expect, it } from 'vitest';
import { isOverQuota, isRegular, isTransferring, prevGradeLabel } from './students';

describe('grades', () => {
  it('labels the current grade', () => {
    expect(prevGradeLabel(1)).toBe('신입생');
    expect(prevGradeLabel(0)).toBe('신입생');
    expect(prevGradeLabel(4)).toBe('3');
  });
});

describe('transfer predicates', () => {
  it.each([
    [null, false, false, true],
    [undefined, false, false, true],
    ['', false, false, true],
    ['정원외', false, true, false],
    ['전출', true, false, false],
    ['전출예정', true, false, false],
    ['기타', true, false, false],
  ])('%j: transferring %s, over quota %s, regular %s', (transferType, transferring, overQuota, regular) => {
    const s = { transferType };
    expect([isTransferring(s), isOverQuota(s), isRegular(s)]).toEqual([transferring, overQuota, regular]);
  });
});
