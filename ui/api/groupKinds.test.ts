import { describe, expect, it } from 'vitest';
import { isAutoGroup, isLevelGroup, levelGroupCode } from './groupKinds';

describe('group kinds', () => {
  it.each([
    ['다문화 학생 그룹', false, true],
    ['교직원자녀 학생 그룹', false, true],
    ['영어반 레벨 A 그룹', true, true],
    ['베트남어반 레벨 초급 1 그룹', true, true],
    ['영어반 레벨  그룹', false, false],
    ['영어반 레벨   그룹', true, true],
    ['영어반 레벨 그룹', false, false],
    ['영어반 레벨 A\nB 그룹', false, false],
    [' 영어반 레벨 A 그룹', false, false],
    ['다문화 학생 그룹 ', false, false],
    ['운동부', false, false],
  ])('%j: level %s, automatic %s', (code, level, auto) => {
    expect(isLevelGroup(code)).toBe(level);
    expect(isAutoGroup(code)).toBe(auto);
  });

  it('builds level codes', () => {
    expect(levelGroupCode('영어반 레벨', 'A')).toBe('영어반 레벨 A 그룹');
  });
});
