import { describe, expect, it } from 'vitest';
import {
  className,
  customClassNameList,
  defaultCaseConfig,
  fixedRuleCollides,
  fixedTargetClass,
  hybridClassName,
  parseCaseConfig,
  suggestClassCount,
  toHybridConfig,
  validateCaseConfig,
} from './config';

/** The defaults of a case, keys in their stored order. */
const defaultsText = (caseCode: string) =>
  `{"caseCode":"${caseCode}","distributeType":"AUTO","classCount":4,"criterion":"NAME","fixedRank":1,` +
  '"maleRankRule":0,"femaleRankRule":1,"genderDistinct":false,"allOrder":"ASC","maleOrder":"ASC","femaleOrder":"ASC",' +
  '"seqType":"M","classNameType":"KOREAN","customClassNames":""}';

describe('parseCaseConfig', () => {
  it('reads an empty object as the defaults of the case', () => {
    expect(JSON.stringify(parseCaseConfig('{}', 'B'))).toBe(defaultsText('B'));
  });

  it('always takes the case code of the row', () => {
    expect(parseCaseConfig('{"caseCode":"B","classCount":7}', 'A')).toMatchObject({ caseCode: 'A', classCount: 7 });
  });

  it('keeps unknown keys after the listed ones and writes them back', () => {
    const config = parseCaseConfig('{"zeta":1,"classCount":5}', 'A');
    const keys = Object.keys(config);
    expect(keys.slice(0, 14)).toEqual(Object.keys(JSON.parse(defaultsText('A'))));
    expect(keys[14]).toBe('zeta');
    expect(JSON.parse(JSON.stringify(config))).toMatchObject({ zeta: 1, classCount: 5 });
  });

  it('does not convert stored values', () => {
    expect(parseCaseConfig('{"classCount":"5"}', 'A').classCount).toBe('5');
  });

  it.each(['', 'not json', '[1,2]', 'null', '7', '{"classCount":'])('reads unusable text %j as defaults', (text) => {
    expect(JSON.stringify(parseCaseConfig(text, 'A'))).toBe(defaultsText('A'));
  });

  it('keeps a "__proto__" key as data without touching the prototype', () => {
    const config = parseCaseConfig('{"__proto__":{"polluted":true}}', 'A');
    expect(Object.getPrototypeOf(config)).toBe(Object.prototype);
    expect((config as Record<string, unknown>).polluted).toBeUndefined();
  });
});

describe('validateCaseConfig', () => {
  const withCount = (classCount: unknown, extra: object = {}) =>
    ({ ...defaultCaseConfig('A'), classCount, ...extra }) as ReturnType<typeof defaultCaseConfig>;
  const countMessage = '배정 학급수는 1~30 사이의 정수여야 합니다';

  it.each([
    [30, []],
    [1, []],
    [31, [countMessage]],
    [0, [countMessage]],
    [2.5, [countMessage]],
    ['4', [countMessage]],
  ])('classCount %j', (count, messages) => {
    expect(validateCaseConfig(withCount(count))).toEqual(messages);
  });

  it('accepts custom names with empty pieces dropped', () => {
    const config = withCount(3, { classNameType: 'CUSTOM', customClassNames: '가, 나,,다' });
    expect(customClassNameList(config)).toEqual(['가', '나', '다']);
    expect(validateCaseConfig(config)).toEqual([]);
  });

  it('names each repeated custom name once, in order of first repetition', () => {
    const config = withCount(5, { classNameType: 'CUSTOM', customClassNames: '1반,2반,1반,2반,1반' });
    expect(validateCaseConfig(config)).toEqual([
      '반 이름 "1반", "2반" 이(가) 두 번 이상 있습니다 — 반마다 다른 이름을 쓰세요',
    ]);
  });

  it('reports a wrong custom-name count and a bad class count together', () => {
    const config = withCount(0, { classNameType: 'CUSTOM', customClassNames: 'a,b' });
    expect(validateCaseConfig(config)).toEqual([
      countMessage,
      '사용자 정의 학급명은 학급수(0)만큼 쉼표로 구분해 입력하세요 (현재 2개)',
    ]);
  });

  it('ignores custom names unless the type is CUSTOM', () => {
    expect(validateCaseConfig(withCount(4, { customClassNames: 'a,a' }))).toEqual([]);
  });
});

describe('suggestClassCount', () => {
  it.each([
    [0, undefined, 4],
    [-3, undefined, 4],
    [57, undefined, 3],
    [56, undefined, 2],
    [1, undefined, 1],
    [100, 25, 4],
    [101, 25, 5],
  ])('suggestClassCount(%i, %s) = %i', (count, perClass, expected) => {
    expect(suggestClassCount(count, perClass)).toBe(expected);
  });
});

describe('fixed-rule preview', () => {
  const hybrid = { ...defaultCaseConfig('A'), distributeType: 'HYBRID', classCount: 4, criterion: 'GRADE' };

  it('places the hybrid engine top students by rule and wraps around', () => {
    expect(fixedTargetClass(hybrid, 'M', 0, 1)).toBe(1);
    expect(fixedTargetClass(hybrid, 'F', 1, 1)).toBe(2);
    expect(fixedTargetClass(hybrid, 'M', 0, 5)).toBe(1);
    expect(fixedTargetClass(hybrid, 'F', 2, 4)).toBe(2);
    expect(fixedRuleCollides(hybrid)).toBe(false);
  });

  it('lets the legacy GRADE criterion override small rules', () => {
    const legacy = { ...hybrid, distributeType: 'AUTO' };
    const girls = [0, 1, 2].map((r) => fixedTargetClass(legacy, 'F', r));
    const boys = [0, 1, 2].map((r) => fixedTargetClass(legacy, 'M', r));
    expect(new Set(girls).size).toBe(1);
    expect(boys[0]).toBe(boys[1]);
    expect(boys[2]).not.toBe(boys[0]);
    expect(fixedRuleCollides(legacy)).toBe(true);
  });

  it('ignores the rule for legacy BIRTHDAY and ADDRESS', () => {
    for (const criterion of ['BIRTHDAY', 'ADDRESS']) {
      const legacy = { ...hybrid, distributeType: 'AUTO', criterion };
      expect([0, 1, 2].map((r) => fixedTargetClass(legacy, 'M', r))).toEqual([1, 1, 1]);
      expect([0, 1, 2].map((r) => fixedTargetClass(legacy, 'F', r))).toEqual([2, 2, 2]);
    }
  });

  it('collides with fewer than three classes', () => {
    expect(fixedRuleCollides({ ...hybrid, classCount: 2 })).toBe(true);
    expect(fixedTargetClass({ ...hybrid, classCount: 0 }, 'F', 2)).toBe(1);
  });
});

describe('class names', () => {
  const korean = { ...defaultCaseConfig('A'), classNameType: 'KOREAN' };
  it('names KOREAN classes by syllable, falling back to the number', () => {
    expect(className(1, korean)).toBe('가');
    expect(className(30, korean)).toBe('노');
    expect(className(31, korean)).toBe('31');
    expect(hybridClassName(31, 'KOREAN', [])).toBe('노반');
    expect(hybridClassName(2, 'KOREAN', [])).toBe('나반');
  });

  it('names NUMBER and missing types by number', () => {
    expect(className(3, { ...korean, classNameType: 'NUMBER' })).toBe('3');
    expect(hybridClassName(3, 'NUMBER', [])).toBe('3반');
    expect(hybridClassName(3, undefined, [])).toBe('3반');
  });

  it('names CUSTOM classes from the list, else by syllable or number', () => {
    const custom = { ...korean, classNameType: 'CUSTOM', customClassNames: '해, 달' };
    expect([1, 2, 3, 31].map((n) => className(n, custom))).toEqual(['해', '달', '다', '31']);
    expect(hybridClassName(2, 'CUSTOM', ['해', '달'])).toBe('달');
    expect(hybridClassName(3, 'CUSTOM', ['해', '달'])).toBe('3반');
  });
});

describe('toHybridConfig', () => {
  it('builds the hybrid configuration', () => {
    const config = { ...defaultCaseConfig('A', 6), criterion: 'ADDRESS', classNameType: 'CUSTOM', customClassNames: 'a, b' };
    expect(toHybridConfig(config)).toEqual({
      classCount: 6,
      criteria: [
        { field: 'PREV_CLASS', direction: 'ASC' },
        { field: 'NAME', direction: 'ASC' },
      ],
      classNameType: 'CUSTOM',
      customClassNames: ['a', 'b'],
      fixed: { rank: 1, maleRule: 0, femaleRule: 1 },
    });
  });
});
