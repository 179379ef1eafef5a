import { describe, expect, test } from 'vitest';
import type { Student } from '../api/types';
import { defaultCaseConfig } from '../engine/config';
import { toEngineStudent, type EngineStudent } from '../engine/input';
import { makeStudent } from '../engine/testing/roster';
import {
  availableCases,
  averageCell,
  averageKind,
  caseFromSearch,
  caseOptions,
  checkFigures,
  checkRowTarget,
  classListTitle,
  listLink,
  overQuotaCell,
  pointsCell,
  pointsTooltip,
  resultCounts,
  scoreUsedOf,
  spreadIds,
  spreadListTitle,
  studentListRows,
  summaryBadge,
  summaryHeadline,
  keptVerifyChecks,
  verifyChecks,
  verifyRecords,
} from './verifyPage';

const rec = (over: Partial<Student>): EngineStudent => toEngineStudent(makeStudent(over), []);

describe('case from the address and the case select', () => {
  test.each([
    ['?case=B', 'B'],
    ['?case=A', 'A'],
    ['?case=b', 'A'],
    ['', 'A'],
    ['?case=C&pick=3', 'A'],
  ])('%s → %s', (search, code) => {
    expect(caseFromSearch(new URLSearchParams(search))).toBe(code);
  });

  test.each([
    [[], ['A']],
    [[{ caseCode: 'B' as const }], ['B']],
    [[{ caseCode: 'B' as const }, { caseCode: 'A' as const }], ['A', 'B']],
  ])('saved %j offers %j', (entries, codes) => {
    expect(availableCases(entries)).toEqual(codes);
  });

  test('the case shown stays among the options', () => {
    expect(caseOptions('A', ['A', 'B'])).toEqual(['A', 'B']);
    expect(caseOptions('B', ['A'])).toEqual(['A', 'B']);
    expect(caseOptions('A', [])).toEqual(['A']);
  });
});

describe('counts, headline and badge', () => {
  // 1 regular, 2 transferring, 3 over quota, 4 excluded and unplaced.
  const records = [
    rec({ id: 1 }),
    rec({ id: 2, transferType: '전출예정' }),
    rec({ id: 3, transferType: '정원외' }),
    rec({ id: 4, excluded: true }),
  ];

  test('an excluded student counts as uploaded and unplaced; transfers count apart', () => {
    const counts = resultCounts(records, { 1: 1, 2: 1, 3: 2 });
    expect(counts).toEqual({ uploaded: 4, assigned: 3, afterTransfer: 1, transferring: 2 });
    expect(summaryBadge(counts)).toEqual({ tone: 'danger', text: '미배정 1명 — 조정 화면에서 전입생 추가/배정하세요' });
    expect(summaryHeadline('B', { classCount: 2, criterion: 'GRADE' }, counts)).toBe(
      '📚 CASE B [ 배정학급수 : 2 , 배정기준 : 성적 ] \u00a0 🎓 배정결과 [ 업로드 : 4명 , 배정 : 3명 , 전출후 : 1명 , 전출예정 : 2명 ]',
    );
  });

  test('everybody placed gives the success badge', () => {
    expect(summaryBadge(resultCounts(records, { 1: 1, 2: 1, 3: 2, 4: 2 }))).toEqual({ tone: 'ok', text: '전체 4명 성공' });
  });

  test('over-quota cell', () => {
    expect(overQuotaCell(records, { 1: 1, 2: 1, 3: 2 }, 2)).toEqual({ count: 1, names: '학생' });
    expect(overQuotaCell(records, { 1: 1, 2: 1, 3: 2 }, 1)).toEqual({ count: 0, names: '' });
  });
});

describe('score use', () => {
  const key = 'ui.scoreMode.2027.4';
  const twoScores = [rec({ id: 1, scoreTotal: 80 }), rec({ id: 2, scoreTotal: 90 })];
  const oneScore = [rec({ id: 1, scoreTotal: 80 }), rec({ id: 2, scoreTotal: 80 }), rec({ id: 3, scoreTotal: null })];
  test.each([
    ['mode 없음', [{ key, value: '없음' }], twoScores, false],
    ['mode 순위', [{ key, value: '순위' }], oneScore, true],
    ['another grade’s mode is ignored', [{ key: 'ui.scoreMode.2027.3', value: '없음' }], twoScores, true],
    ['no mode, one distinct score', [], oneScore, false],
    ['no mode, two scores', null, twoScores, true],
  ])('%s', (_name, entries, records, used) => {
    expect(scoreUsedOf(entries, 2027, 4, records)).toBe(used);
  });
});

describe('table cells', () => {
  test.each([
    ['GRADE', 'score'],
    ['BIRTHDAY', 'birth'],
    ['NAME', null],
    ['ADDRESS', null],
  ])('average column under %s', (criterion, kind) => {
    expect(averageKind(criterion)).toBe(kind);
  });

  test('average cells', () => {
    expect(averageCell({ avgReal: 72.5, avgBirth: '2017.05.01' }, 'score')).toBe('72.5');
    expect(averageCell({ avgReal: 72.5, avgBirth: '2017.05.01' }, 'birth')).toBe('2017.05.01');
    expect(averageCell({ avgReal: null, avgBirth: null }, 'score')).toBe('');
  });

  test.each([
    [[7, 1, 2, 0], '7(고1·중2)'],
    [[1, 0, 0, 1], '1(저1)'],
    [[9, 1, 2, 2], '9(고1·중2·저2)'],
    [[0, 0, 0, 0], '0'],
  ])('points %j → %s', ([pts, h, m, l], text) => {
    expect(pointsCell(pts, h, m, l)).toBe(text);
  });

  test('points tooltip and class list title', () => {
    expect(pointsTooltip('생활지도', 7, 1, 2, 0)).toBe('생활지도 점수 합 7 — 고(3점) 1명 · 중(2점) 2명 · 저(1점) 0명');
    expect(classListTitle(4, '가')).toBe('4-가반');
  });
});

describe('check cards and links', () => {
  test('figures of a card', () => {
    expect(checkFigures([])).toEqual({ total: 0, ok: 0, failed: 0 });
    expect(checkFigures([{ ok: false }, { ok: true }, { ok: true }])).toEqual({ total: 3, ok: 2, failed: 1 });
  });

  test('a group row without subject goes to its first member', () => {
    expect(checkRowTarget({ subjectId: null, ids: [12, 5] })).toBe(12);
    expect(checkRowTarget({ subjectId: 7, ids: [7, 8] })).toBe(7);
    expect(listLink([12, 5], 'B')).toBe('/step6?pick=12&case=B');
    expect(listLink([], 'B')).toBe('/step6?case=B');
  });
});

describe('spread and student lists', () => {
  const records = [
    rec({ id: 1, prevClassNo: 1, prevClassName: '3-1', prevClassOrder: 4, gender: 'M', guideScore: 2, specialEdu: true, scoreTotal: 88 }),
    rec({ id: 2, prevClassNo: 1, prevClassOrder: 5, gender: 'F', transferType: '전출예정' }),
    rec({ id: 3, prevClassNo: 1, prevClassOrder: 6, gender: 'F', studyScore: 1 }),
    rec({ id: 4, prevClassNo: 2, prevClassName: null, prevClassOrder: 1, gender: 'F' }),
  ];
  const mapping = { 1: 1, 2: 1, 3: 1, 4: 1 };

  test('spread cells count regular students of one previous class only', () => {
    expect(spreadIds(records, mapping, 1, 1, 'all')).toEqual([1, 3]);
    expect(spreadIds(records, mapping, 1, 1, 'F')).toEqual([3]);
    expect(spreadIds(records, mapping, 1, 2, 'all')).toEqual([]);
    expect(spreadListTitle('3-1', '가', 'F')).toBe('현재 3-1반 → 가반 여');
    expect(spreadListTitle('2', '나', 'all')).toBe('현재 2반 → 나반 전체');
  });

  test('student list rows in roster order', () => {
    const rows = studentListRows(records, [4, 1, 2], { 1: 2, 2: 1 }, defaultCaseConfig('A', 3));
    expect(rows).toEqual([
      { id: 1, label: '3-1-4', name: '학생', gender: '남', score: 88, banName: '나', transfer: '', equal: '2//1' },
      { id: 2, label: '1-5', name: '학생', gender: '여', score: null, banName: '가', transfer: '전출예정', equal: '//' },
      { id: 4, label: '2-1', name: '학생', gender: '여', score: null, banName: '미배정', transfer: '', equal: '//' },
    ]);
  });
});

describe('checks kept between visits', () => {
  test('the same roster and result answer the kept records and checks; any other input computes anew', () => {
    const students = [
      makeStudent({ id: 1, name: '김하늘', gender: 'M', sameBanIds: [2] }),
      makeStudent({ id: 2, name: '이바다', gender: 'F' }),
      makeStudent({ id: 3, name: '김하늘', gender: 'F', diffBanIds: [1] }),
    ];
    const groups: never[] = [];
    const config = defaultCaseConfig('A', 2);
    const mapping = { '1': 1, '2': 2, '3': 1 };
    const records = verifyRecords(students, groups);
    expect(verifyRecords(students, groups)).toBe(records);
    expect(verifyRecords([...students], groups)).not.toBe(records);

    const checks = keptVerifyChecks(records, groups, mapping, config);
    expect(checks).toEqual(verifyChecks(records, groups, mapping, config));
    expect(keptVerifyChecks(records, groups, mapping, config)).toBe(checks);
    // A move to another class is another mapping object: its checks differ.
    const moved = { ...mapping, '2': 1 };
    const after = keptVerifyChecks(records, groups, moved, config);
    expect(after.same.map((r) => r.ok)).toEqual([true]);
    expect(checks.same.map((r) => r.ok)).toEqual([false]);
    expect(after.sameName.map((r) => r.ok)).toEqual([false]);
  });
});
