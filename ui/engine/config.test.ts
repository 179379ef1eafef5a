import { describe, expect, it } from 'vitest';
import {
  birthDayNumber,
  className,
  classOf,
  customClassNameList,
  dayNumberText,
  defaultCaseConfig,
  fixedRuleCollides,
  fixedTargetClass,
  formationYear,
  hybridClassName,
  isOverQuota,
  isRegular,
  isTransferring,
  parseCaseConfig,
  prevGradeLabel,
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

describe('school year and grades', () => {
  it('moves to next year from March', () => {
    expect(formationYear(new Date(2026, 1, 28, 23, 59))).toBe(2026);
    expect(formationYear(new Date(2026, 2, 1, 0, 0))).toBe(2027);
  });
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

describe('toHybridConfig and classOf', () => {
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

  it('looks up a class by id without inherited keys', () => {
    const map = { '12': 3 };
    expect(classOf(map, 12)).toBe(3);
    expect(classOf(map, 13)).toBeNull();
    expect(classOf({}, Number('NaN'))).toBeNull();
  });
});
