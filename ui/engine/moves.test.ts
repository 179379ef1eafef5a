import { describe, expect, it } from 'vitest';
import type { Student } from '../api/types';
import { defaultCaseConfig } from './config';
import type { StudentToBan } from './classMap';
import { toEngineStudent, type EngineStudent } from './input';
import { moveIssues, swapSuggestions } from './moves';
import { makeGroup, makeStudent } from './testing/roster';

const config = (classCount: number) => defaultCaseConfig('A', classCount);

function row(id: number, over: Partial<Student> = {}): EngineStudent {
  return toEngineStudent(makeStudent({ id, name: `학생${id}`, prevClassNo: 1, prevClassOrder: id, ...over }), []);
}

function mapping(pairs: [number, number][]): StudentToBan {
  return Object.fromEntries(pairs.map(([id, ban]) => [String(id), ban]));
}

const moved = (map: StudentToBan, id: number, ban: number) => ({ ...map, [String(id)]: ban });

describe('moveIssues', () => {
  it('reports a same-class partner left behind, in either direction of the request', () => {
    const students = [row(1, { sameBanIds: [2] }), row(2), row(3, { sameBanIds: [1] })];
    const map = mapping([[1, 1], [2, 1], [3, 2]]);
    expect(moveIssues(students, [], map, moved(map, 1, 3), 1, config(3))).toEqual([
      '같은반 요청 상대 학생2(가반)와 갈라집니다',
    ]);
    // 3's partner 1 was already elsewhere: nothing for that request.
    expect(moveIssues(students, [], map, moved(map, 3, 3), 3, config(3))).toEqual([]);
    // Moving 2 names 1 (who asked for 2).
    expect(moveIssues(students, [], map, moved(map, 2, 2), 2, config(3))).toEqual([
      '같은반 요청 상대 학생1(가반)와 갈라집니다',
    ]);
  });

  it('reports joining a different-class partner', () => {
    const students = [row(1), row(2, { diffBanIds: [1] })];
    const map = mapping([[1, 1], [2, 2]]);
    expect(moveIssues(students, [], map, moved(map, 1, 2), 1, config(2))).toEqual(['다른반 요청 상대 학생2 와 같은 반이 됩니다']);
  });

  it('reports a namesake only when the old class held none', () => {
    const students = [
      row(1, { name: '김하늘' }),
      row(2, { name: '김 하늘' }),
      row(3, { name: '김하늘' }),
      row(4, { name: '이하늘' }),
      ...[5, 6].map((id) => row(id)),
    ];
    const map = mapping([[1, 1], [2, 1], [3, 2], [4, 3], [5, 2], [6, 3]]);
    expect(moveIssues(students, [], map, moved(map, 1, 2), 1, config(3))).toEqual([]);
    expect(moveIssues(students, [], map, moved(map, 3, 1), 3, config(3))).toEqual(['가반에 같은 이름(김하늘) 학생이 있습니다']);
  });

  it('reports a group going over its share of a class', () => {
    const students = [1, 2, 3, 4, 5, 6].map((id) => row(id));
    const groups = [makeGroup(1, '운동부', [1, 2, 3, 4, 5])];
    const map = mapping([[1, 1], [2, 1], [3, 2], [4, 2], [5, 3], [6, 3]]);
    expect(moveIssues(students, groups, map, moved(map, 5, 1), 5, config(3))).toEqual([
      "'운동부' 학생이 가반에 3명이 됩니다 (반마다 2명까지)",
    ]);
    expect(moveIssues(students, groups, map, moved(map, 1, 3), 1, config(3))).toEqual([]);
  });

  it('reports a widened head-count gap of three or more', () => {
    const sizes = [25, 25, 24, 24];
    const students: EngineStudent[] = [];
    const pairs: [number, number][] = [];
    let id = 1;
    sizes.forEach((size, i) => {
      for (let n = 0; n < size; n++) {
        students.push(row(id));
        pairs.push([id++, i + 1]);
      }
    });
    const map = mapping(pairs);
    const fromThird = students.find((s) => map[String(s.id)] === 3)!.id;
    expect(moveIssues(students, [], map, moved(map, fromThird, 1), fromThird, config(4))).toEqual([
      '반 인원 차가 3명이 됩니다 (가반 26명 · 다반 23명)',
    ]);
    expect(moveIssues(students, [], map, moved(map, 1, 3), 1, config(4))).toEqual([]);
  });

  it('checks only head counts for a non-regular student and nothing for an unknown id', () => {
    const students = [row(1, { transferType: '전출', sameBanIds: [2] }), row(2)];
    const map = mapping([[1, 1], [2, 1]]);
    expect(moveIssues(students, [], map, moved(map, 1, 2), 1, config(2))).toEqual([]);
    expect(moveIssues(students, [], map, map, 42, config(2))).toEqual([]);
  });
});

describe('swapSuggestions', () => {
  it('offers the best same-profile partner per class', () => {
    const students = [
      row(1, { prevClassNo: 1, scoreTotal: 80 }),
      row(2, { prevClassNo: 2, scoreTotal: 70 }),
      row(3, { prevClassNo: 2, scoreTotal: 79 }),
      row(4, { prevClassNo: 1, scoreTotal: 81 }),
      row(5, { prevClassNo: 1, scoreTotal: 60, gender: 'F' }),
      row(6, { prevClassNo: 2, scoreTotal: 80, guideScore: 1 }),
      row(7, { prevClassNo: 2, scoreTotal: 50 }),
      row(8, { prevClassNo: 1, scoreTotal: null }),
    ];
    const map = mapping([[1, 1], [2, 2], [3, 2], [4, 2], [5, 2], [6, 2], [7, 3], [8, 3]]);
    const all = swapSuggestions(students, [], map, 1, config(3), { perBan: 5 });
    // 5 is a girl and 6 under guidance: other profiles. Swapping with 7 would
    // leave previous class 1's boys without class 1 and crowd class 3: dropped.
    expect(all).toEqual([
      { id: 3, ban: 2, spreadDelta: 0, scoreDiff: 1 },
      { id: 4, ban: 2, spreadDelta: 0, scoreDiff: 1 },
      { id: 2, ban: 2, spreadDelta: 0, scoreDiff: 10 },
      { id: 8, ban: 3, spreadDelta: 0, scoreDiff: null },
    ]);
    const best = swapSuggestions(students, [], map, 1, config(3));
    expect(best).toEqual([all[0], all[3]]);
  });

  it('prefers the swap that lowers the spread cost, then the closest score', () => {
    // Previous class 1 boys: 1, 2 in class 1 (crowded); previous class 2 boy 3 and 4 in class 2.
    const students = [
      row(1, { prevClassNo: 1, scoreTotal: 50 }),
      row(2, { prevClassNo: 1, scoreTotal: 50 }),
      row(3, { prevClassNo: 2, scoreTotal: 90 }),
      row(4, { prevClassNo: 2, scoreTotal: 55 }),
      row(5, { prevClassNo: 1, scoreTotal: 51 }),
    ];
    const map = mapping([[1, 1], [2, 1], [3, 2], [4, 2], [5, 2]]);
    const suggestions = swapSuggestions(students, [], map, 1, config(2), { perBan: 3 });
    expect(suggestions).toEqual([
      { id: 4, ban: 2, spreadDelta: -2, scoreDiff: 5 },
      { id: 3, ban: 2, spreadDelta: -2, scoreDiff: 40 },
      { id: 5, ban: 2, spreadDelta: 0, scoreDiff: 1 },
    ]);
  });

  it('gives spreadDelta 0 to a student without a previous class and drops breaking swaps', () => {
    const students = [
      row(1, { prevClassNo: null }),
      row(2, { prevClassNo: 3 }),
      row(3, { prevClassNo: 4, sameBanIds: [4] }),
      row(4, { prevClassNo: 4 }),
    ];
    const map = mapping([[1, 1], [2, 2], [3, 3], [4, 3]]);
    expect(swapSuggestions(students, [], map, 1, config(3))).toEqual([{ id: 2, ban: 2, spreadDelta: 0, scoreDiff: null }]);
  });

  it('suggests nothing for an unplaced or non-regular student', () => {
    const students = [row(1), row(2, { transferType: '정원외' }), row(3)];
    const map = mapping([[2, 1], [3, 2]]);
    expect(swapSuggestions(students, [], map, 1, config(2))).toEqual([]);
    expect(swapSuggestions(students, [], map, 2, config(2))).toEqual([]);
  });
});
