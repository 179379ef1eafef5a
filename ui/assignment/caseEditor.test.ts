import { describe, expect, it } from 'vitest';
import { defaultCaseConfig, type BanConfig } from '../engine/config';
import { makeStudent } from '../engine/testing/roster';
import {
  customNames,
  customNamesPlaceholder,
  customNamesProblem,
  fixedRankLine,
  fixedRankOptions,
  headCounts,
  isDirty,
  koreanNamesText,
  labelHead,
  liveCheck,
  numberingLine,
  ruleLine,
  ruleOptions,
  saveAndRunBlockReason,
  saveBlockReason,
  type SaveState,
} from './caseEditor';

const cfg = (over: Partial<BanConfig> = {}): BanConfig => ({ ...defaultCaseConfig('A', 4), ...over });

describe('custom class names', () => {
  const cases: [string, Partial<BanConfig>, boolean, string | null][] = [
    ['not custom: always valid', { classNameType: 'KOREAN', customClassNames: '' }, true, null],
    ['fits', { classNameType: 'CUSTOM', customClassNames: '해, 달,,별 , 숲' }, true, null],
    ['too few', { classNameType: 'CUSTOM', customClassNames: '해,달' }, false, '2개 더 필요합니다 (4개 반)'],
    ['too many', { classNameType: 'CUSTOM', customClassNames: '1,2,3,4,5,6' }, false, '2개 많습니다 — 4개만 남기세요'],
    ['repeated names, each once', { classNameType: 'CUSTOM', customClassNames: '해,달,해,달' }, false, '"해", "달" 이(가) 두 번 이상 있습니다 — 반마다 다른 이름을 쓰세요'],
  ];
  it.each(cases)('%s', (_name, over, valid, problem) => {
    const c = cfg(over);
    const state = customNames(c);
    expect(state.valid).toBe(valid);
    expect(customNamesProblem(state, c.classCount)).toBe(problem);
  });

  it('offers a placeholder and fills the Korean names', () => {
    expect([customNamesPlaceholder(0), customNamesPlaceholder(3), customNamesPlaceholder(12)]).toEqual([
      '예: 해',
      '예: 해,달,별',
      '예: 해,달,별,구름,바다,숲',
    ]);
    expect(koreanNamesText(5)).toBe('가,나,다,라,마');
  });
});

describe('save reasons', () => {
  const ok = customNames(cfg());
  const dup = customNames(cfg({ classNameType: 'CUSTOM', customClassNames: '해,해,달,별' }));
  const short = customNames(cfg({ classNameType: 'CUSTOM', customClassNames: '해' }));
  const base: SaveState = { isAdmin: true, names: ok, isNew: false, dirty: true, busy: false };
  const cases: [string, Partial<SaveState>, string | null, string | null][] = [
    ['a user, before everything', { isAdmin: false, names: dup, dirty: false, busy: true }, '기준 저장은 관리자만 할 수 있습니다', '기준 저장은 관리자만 할 수 있습니다'],
    ['duplicate names', { names: dup }, '반 이름이 겹칩니다 — 반마다 다른 이름을 쓰세요', '반 이름이 겹칩니다 — 반마다 다른 이름을 쓰세요'],
    ['wrong number of names', { names: short }, '반 이름 개수를 학급수에 맞춰 주세요', '반 이름 개수를 학급수에 맞춰 주세요'],
    ['unchanged existing case: only saving is pointless', { dirty: false, busy: true }, '바뀐 내용이 없습니다', '저장 중…'],
    ['unchanged new case may be saved', { isNew: true, dirty: false }, null, null],
    ['busy', { busy: true }, '저장 중…', '저장 중…'],
    ['allowed', {}, null, null],
  ];
  it.each(cases)('%s', (_name, over, save, saveAndRun) => {
    const s = { ...base, ...over };
    expect([saveBlockReason(s), saveAndRunBlockReason(s)]).toEqual([save, saveAndRun]);
  });

  it('counts any changed key as dirty', () => {
    const a = cfg();
    expect([isDirty(a, { ...a }), isDirty(a, { ...a, seqType: 'F' }), isDirty(a, { ...a, classCount: 5 })]).toEqual([false, true, true]);
  });
});

describe('explanatory lines', () => {
  it.each([
    [cfg(), '→ 한 반 학생을 성명 오름차순으로 놓고 1번부터 매깁니다'],
    [cfg({ genderDistinct: true, maleOrder: 'DESC', femaleOrder: 'BOD_ASC' }), '→ 남학생(성명 내림차순) 이 1번부터, 이어서 여학생(생년월일 오름차순)'],
    [cfg({ genderDistinct: true, seqType: 'F' }), '→ 여학생(성명 오름차순) 이 1번부터, 이어서 남학생(성명 오름차순)'],
  ])('numbering %#', (c, want) => {
    expect(numberingLine(c)).toBe(want);
  });

  const roster = [
    makeStudent({ id: 1, prevClassNo: 1 }),
    makeStudent({ id: 2, prevClassNo: 2 }),
    makeStudent({ id: 3, prevClassNo: 2, gender: 'F' }),
    makeStudent({ id: 4, prevClassNo: 3, excluded: true }),
    makeStudent({ id: 5, prevClassNo: null }),
  ];
  it.each([
    [cfg({ fixedRank: 100 }), roster, /^→ 전원 고정 — /],
    [cfg(), [makeStudent({ prevClassNo: null })], /^→ 명단을 올리면 몇 명이 고정되는지 여기 표시됩니다$/],
    [cfg({ fixedRank: 1 }), roster, /^→ 현재 2개 반 × 남·여 각 1명 = 최대 4명 고정, 나머지 0명은 자동 배정$/],
    [cfg({ fixedRank: 3 }), roster, /^→ 현재 2개 반 × 남·여 각 3명 = 최대 4명 고정, 나머지 0명은 자동 배정$/],
  ])('fixed rank %#', (c, students, want) => {
    expect(fixedRankLine(c, students)).toMatch(want);
  });

  it('counts active students and boys', () => {
    expect(headCounts(roster, 2)).toEqual({ active: 4, males: 3, perClass: 2 });
    expect(headCounts(roster, 0).perClass).toBe(0);
  });

  it('names the start classes of the fixed rule', () => {
    const hybrid = cfg({ distributeType: 'HYBRID' });
    expect(ruleLine(hybrid)).toBe("→ 현재 1반의 남자 1번째 → '가'반, 여자 1번째 → '나'반 (다른 반)");
    expect(ruleOptions(hybrid, 'M').map((o) => o.label)).toEqual([
      "+0 — 현재 1반 1번째 → '가'반, 2반 → '나'반 (기본)",
      "+1 — 현재 1반 1번째 → '나'반, 2반 → '다'반",
      "+2 — 현재 1반 1번째 → '다'반, 2반 → '라'반",
    ]);
    expect(ruleOptions(hybrid, 'F')[1].label).toMatch(/ \(기본\)$/);
    // The automatic engine under GRADE moves girls one class on whatever the rule.
    const legacy = cfg({ criterion: 'GRADE', classNameType: 'NUMBER', maleRankRule: 0, femaleRankRule: 0 });
    expect(ruleLine(legacy)).toBe("→ 현재 1반의 남자 1등 → '1'반, 여자 1등 → '2'반 (다른 반)");
    expect(ruleLine(cfg({ classCount: 1 }))).toMatch(/ \(같은 반\)$/);
  });

  it('offers fixed ranks 1 to 10 and all, keeping a stored value outside the list', () => {
    const opts = fixedRankOptions('GRADE');
    expect(opts.map((o) => o.value)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 100]);
    expect(opts[2].label).toBe('상위 3등까지 — 현재 반마다 남·여 3명씩 고정, 나머지는 자동');
    expect(opts[10].label).toBe('전원 — 모든 학생을 규칙대로 고정 (자동 균형 없음)');
    expect(labelHead(opts[2].label)).toBe('상위 3등까지');
    expect(fixedRankOptions('NAME', 0).map((o) => o.value)[0]).toBe(0);
  });
});

describe('live pre-run box', () => {
  const i = (level: 'error' | 'warn' | 'info', text = level) => ({ level, ids: [], text });
  it.each([
    [[], true, '✓ 같은반·다른반 요청과 비중복 그룹 사이에 충돌이 없습니다', 0],
    [[i('info')], true, '✓ 같은반·다른반 요청과 비중복 그룹 사이에 충돌이 없습니다', 0],
    [[i('error'), i('error'), i('warn'), i('info')], false, '충돌 2건 확인 1건 — 실행할 때 다시 알려 드립니다', 3],
    [[i('warn')], false, '확인 1건 — 실행할 때 다시 알려 드립니다', 1],
  ] as const)('%#', (issues, clear, summary, shown) => {
    const live = liveCheck(issues);
    expect([live.clear, live.summary, live.issues.length]).toEqual([clear, summary, shown]);
  });
});
