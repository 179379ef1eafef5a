import { describe, expect, it } from 'vitest';
import type { BanGroup } from '../api/types';
import {
  AssignmentInputError,
  buildEngineInput,
  checkEngineInput,
  equalDistributesOf,
  linkComponents,
  sameClassRoots,
  toEngineStudent,
  type EngineStudent,
  type HybridStudent,
} from './input';
import { makeStudent } from './testing/roster';

function row(id: number, extra: Partial<EngineStudent> = {}): EngineStudent {
  return { ...toEngineStudent(makeStudent({ id }), []), ...extra };
}

function group(id: number, memberIds: number[]): BanGroup {
  return { id, schoolYear: 2027, grade: 3, groupCode: `g${id}`, description: null, memberIds, updatedAt: '' };
}

function links(rows: HybridStudent[]) {
  return Object.fromEntries(rows.map((r) => [r.id, [r.sameBanWith, r.diffBanFrom]]));
}

describe('toEngineStudent', () => {
  it('keeps "F" and turns every other gender into "M"', () => {
    expect(toEngineStudent(makeStudent({ gender: 'F' }), []).gender).toBe('F');
    expect(toEngineStudent(makeStudent({ gender: 'f' }), []).gender).toBe('M');
    expect(toEngineStudent(makeStudent({ gender: '' }), []).gender).toBe('M');
  });

  it('lists the groups holding the student in group-list order', () => {
    const s = makeStudent({ id: 5 });
    expect(toEngineStudent(s, [group(9, [1, 5]), group(2, [3, 4]), group(4, [5, 5])]).groupIds).toEqual([9, 4]);
  });
});

describe('buildEngineInput', () => {
  it('rings a same-request component that includes a one-way request', () => {
    const rows = [row(3, { sameBanIds: [8] }), row(5), row(8, { sameBanIds: [3, 5] })];
    expect(links(buildEngineInput(rows))).toEqual({ 3: [5, null], 5: [8, null], 8: [3, null] });
  });

  it('links two students to each other', () => {
    const rows = [row(1, { diffBanIds: [2] }), row(2)];
    expect(links(buildEngineInput(rows))).toEqual({ 1: [null, 2], 2: [null, 1] });
  });

  it('drops requests to inactive students and keeps attribute kinds of excluded ones', () => {
    const rows = [
      row(4, { sameBanIds: [6, 7, 99, 4] }),
      row(6, { transferType: '정원외' }),
      row(7, { excluded: true, multiCulture: true, guideScore: 2, sameBanIds: [4] }),
    ];
    const out = buildEngineInput(rows);
    expect(links(out)).toEqual({ 4: [null, null], 6: [null, null], 7: [null, null] });
    expect(out.map((r) => r.excluded)).toEqual([false, true, true]);
    expect(out[2].equalDistributes).toEqual(['MULTI_CULTURE', 'BEHAVIOR']);
  });

  it('gives the different-class pair priority over the group ring', () => {
    const groups = [group(1, [2, 7, 11])];
    const rows = [2, 7, 9, 11].map((id) =>
      toEngineStudent(makeStudent({ id, diffBanIds: id === 7 ? [9] : [] }), groups),
    );
    expect(links(buildEngineInput(rows))).toEqual({
      2: [null, 7],
      7: [null, 9],
      9: [null, 7],
      11: [null, 2],
    });
  });

  it('keeps the first group link of a student in two groups; groups go by ascending id', () => {
    const groups = [group(20, [1, 2]), group(10, [2, 3])];
    const rows = [1, 2, 3].map((id) => toEngineStudent(makeStudent({ id }), groups));
    // Group 10 first: 2 -> 3, 3 -> 2; then group 20: 1 -> 2, 2 keeps 3.
    expect(links(buildEngineInput(rows))).toEqual({ 1: [null, 2], 2: [null, 3], 3: [null, 2] });
  });

  it('gives no link for a group with one active member but keeps its key', () => {
    const groups = [group(9, [1, 2]), group(10, [1, 3])];
    const rows = [
      toEngineStudent(makeStudent({ id: 1 }), groups),
      toEngineStudent(makeStudent({ id: 2, excluded: true }), groups),
    ];
    const out = buildEngineInput(rows);
    expect(out[0]).toMatchObject({ diffBanFrom: null, groupKeys: ['10', '9'] });
    expect(out[1].groupKeys).toEqual(['9']);
  });

  it('leaves groupKeys absent for a student in no group', () => {
    expect('groupKeys' in buildEngineInput([row(1)])[0]).toBe(false);
  });
});

describe('linkComponents', () => {
  it('orders components by their smallest id and drops singletons', () => {
    const graph = new Map<number, Set<number>>([
      [9, new Set([4])],
      [4, new Set([9])],
      [2, new Set([7])],
      [7, new Set([2, 3])],
      [3, new Set([7])],
      [5, new Set()],
    ]);
    expect(linkComponents(graph)).toEqual([[2, 3, 7], [4, 9]]);
  });
});

describe('sameClassRoots', () => {
  it('maps every member of a request set to its smallest id', () => {
    const rows = [
      { id: 12, sameBanIds: [30] },
      { id: 30, sameBanIds: [4] },
      { id: 4, sameBanIds: [] },
      { id: 8, sameBanIds: [8, 1000] },
    ];
    expect(Object.fromEntries(sameClassRoots(rows))).toEqual({ 12: 4, 30: 4, 4: 4 });
  });
});

describe('equalDistributesOf', () => {
  it('lists kinds in the fixed order', () => {
    const r = row(1, { otherFlag: true, studyScore: 1, teacherChild: true, welfare: true, specialEdu: true, multiCulture: true, guideScore: 3 });
    expect(equalDistributesOf(r)).toEqual([
      'MULTI_CULTURE', 'SPECIAL_EDU', 'WELFARE', 'TEACHER_CHILD', 'BEHAVIOR', 'LOW_ACHIEVEMENT', 'OTHER',
    ]);
  });
});

describe('checkEngineInput', () => {
  const hybridRows = (active: number, inactive: number) =>
    buildEngineInput([
      ...Array.from({ length: active }, (_, i) => row(i + 1)),
      ...Array.from({ length: inactive }, (_, i) => row(active + i + 1, { excluded: true })),
    ]);

  it.each([
    [0, 0, 4, '학생 목록이 비어있습니다'],
    [3, 0, 0, '반 개수는 1 이상이어야 합니다: 0'],
    [28, 2, 29, '학생 수(28) 가 반 개수(29) 보다 적습니다'],
  ])('%i active, %i inactive, %i classes: %s', (active, inactive, classCount, message) => {
    const rows = hybridRows(active, inactive);
    expect(() => checkEngineInput(rows, { classCount })).toThrow(message);
    try {
      checkEngineInput(rows, { classCount });
    } catch (e) {
      expect(e).toBeInstanceOf(AssignmentInputError);
      expect((e as Error).name).toBe('AssignmentInputError');
    }
  });

  it('accepts as many students as classes', () => {
    expect(() => checkEngineInput(hybridRows(4, 0), { classCount: 4 })).not.toThrow();
  });
});
