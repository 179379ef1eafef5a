import { describe, expect, it } from 'vitest';
import type { Student } from '../api/types';
import {
  classOrderComparator,
  classOrderNumbers,
  classSummaryTable,
  diffRequestChecks,
  givenNameClashes,
  groupSpreadChecks,
  prevClassSpreadTable,
  sameNameChecks,
  sameRequestChecks,
  unitsPerClass,
} from './checks';
import { defaultCaseConfig } from './config';
import type { StudentToBan } from './classMap';
import { toEngineStudent, type EngineStudent } from './input';
import { makeGroup, makeStudent } from './testing/roster';

const config = (classCount: number, over: object = {}) => ({ ...defaultCaseConfig('A', classCount), ...over });

function row(id: number, over: Partial<Student> = {}): EngineStudent {
  return toEngineStudent(makeStudent({ id, name: `학생${id}`, prevClassNo: 1, prevClassOrder: id, ...over }), []);
}

/** Mapping from [id, class] pairs. */
function mapping(pairs: [number, number][]): StudentToBan {
  return Object.fromEntries(pairs.map(([id, ban]) => [String(id), ban]));
}

describe('classSummaryTable', () => {
  it('averages class means, not students, and skips classes without regular students', () => {
    const students: EngineStudent[] = [];
    const pairs: [number, number][] = [];
    for (let i = 1; i <= 40; i++) {
      const inFirst = i <= 10;
      students.push(row(i, { scoreTotal: inFirst ? 70 : 80, birthDate: inFirst ? '2016.01.01' : '2016.01.11', gender: i % 2 ? 'M' : 'F' }));
      pairs.push([i, inFirst ? 1 : 2]);
    }
    students.push(row(41, { transferType: '전출', gender: 'F', name: '떠남' }));
    students.push(row(42, { transferType: '정원외', name: '정원외생' }));
    students.push(row(43, { transferType: '전출예정', gender: 'M', name: '예정' }));
    pairs.push([41, 3], [42, 3], [43, 3]);
    const { rows, totals } = classSummaryTable(students, mapping(pairs), config(3));
    expect(rows.map((r) => [r.banName, r.total, r.totalReal, r.avgReal, r.avgBirth])).toEqual([
      ['가', 10, 10, 70, '2016.01.01'],
      ['나', 30, 30, 80, '2016.01.11'],
      ['다', 3, 0, null, null],
    ]);
    expect(rows[2]).toMatchObject({ transferMaleNames: '예정', transferFemaleNames: '떠남', overQuotaNames: '정원외생', m: 2, f: 1 });
    expect(totals).toMatchObject({ total: 43, totalReal: 40, transferM: 1, transferF: 1, overQuota: 1, avgReal: 75, avgBirth: '2016.01.06' });
  });

  it('counts levels, points and averages of decimal and missing scores', () => {
    const students = [
      row(1, { guideScore: 3, studyScore: 1, specialEdu: true, scoreTotal: 70.25 }),
      row(2, { guideScore: 2, studyScore: 2, scoreTotal: null }),
      row(3, { guideScore: 1, scoreTotal: 80.3, birthDate: '2016.3.1' }),
      row(4, { guideScore: 3, transferType: '기타' }),
    ];
    const { rows, totals } = classSummaryTable(students, mapping([[1, 1], [2, 1], [3, 1], [4, 1]]), config(1));
    expect(rows[0]).toMatchObject({
      e1: 3, e2: 2, e3: 1, eSum: 6, e1High: 1, e1Mid: 1, e1Low: 1, e2High: 0, e2Mid: 1, e2Low: 1,
      e1Pts: 6, e2Pts: 3, ePts: 10, avgReal: 75.3, avgBirth: null, totalReal: 3, total: 4,
    });
    expect(totals).toMatchObject({ e1: 3, ePts: 10, avgReal: 75.3, avgBirth: null });
    expect(totals).not.toHaveProperty('e1High');
  });
});

describe('request checks', () => {
  const students = [
    row(1, { sameBanIds: [2, 99] }),
    row(2, { diffBanIds: [3] }),
    row(3, { sameBanIds: [1] }),
    row(4, { diffBanIds: [1, 4] }),
    row(5, { sameBanIds: [99] }),
  ];
  const map = mapping([[1, 1], [2, 2], [4, 2]]);

  it('fails a same-class request to an unplaced partner and lists failing rows first', () => {
    expect(sameRequestChecks(students, map, config(2))).toEqual([
      { ok: false, subject: '학생1(가)', subjectId: 1, detail: '학생2:나', parts: [{ id: 2, text: '학생2:나' }], ids: [1, 2] },
      { ok: false, subject: '학생3(미배정)', subjectId: 3, detail: '학생1:가', parts: [{ id: 1, text: '학생1:가' }], ids: [3, 1] },
    ]);
  });

  it('holds a different-class request to an unplaced partner', () => {
    const rows = diffRequestChecks(students, map, config(2));
    expect(rows.map((r) => [r.subjectId, r.ok, r.detail])).toEqual([
      [2, true, '학생3:미배정'],
      [4, true, '학생1:가'],
    ]);
  });
});

describe('sameNameChecks', () => {
  it('lets a same-request pair of namesakes share a class', () => {
    const students = [
      row(1, { name: '김 하늘', sameBanIds: [2], prevClassName: '2-1' }),
      row(2, { name: '김하늘', prevClassNo: null, prevClassOrder: null }),
      row(3, { name: '김하늘 ' }),
      row(4, { name: '이하늘' }),
    ];
    expect(sameNameChecks(students, mapping([[1, 1], [2, 1], [3, 2]]), config(4))).toEqual([
      {
        ok: true,
        subject: '김하늘 3명 (같은반 요청으로 묶인 학생은 같은 반 허용)',
        subjectId: 1,
        detail: '2-1-1 김 하늘:가, --- 김하늘:가, 1-3 김하늘 :나',
        parts: [
          { id: 1, text: '2-1-1 김 하늘:가' },
          { id: 2, text: '--- 김하늘:가' },
          { id: 3, text: '1-3 김하늘 :나' },
        ],
        ids: [1, 2, 3],
      },
    ]);
  });

  it('fails five namesakes over four classes and says why', () => {
    const students = [1, 2, 3, 4, 5].map((id) => row(id, { name: '박민준' }));
    const [check] = sameNameChecks(students, mapping([[1, 1], [2, 2], [3, 3], [4, 4], [5, 1]]), config(4));
    expect(check.ok).toBe(false);
    expect(check.subject).toBe('박민준 5명 (반이 4개라 최대 4명까지만 분리됩니다)');
  });
});

describe('groupSpreadChecks and unitsPerClass', () => {
  // 9 members: 1 and 2 asked to share a class; class 1 holds 1, 2, 3; class 2 holds 4, 5, 6.
  const students = Array.from({ length: 9 }, (_, i) => row(i + 1, { multiCulture: true, sameBanIds: i === 0 ? [2] : [] }));
  const map = mapping([[1, 1], [2, 1], [3, 1], [4, 2], [5, 2], [6, 2], [7, 3], [8, 3], [9, 4]]);
  const members = students.map((s) => s.id);

  it('counts a same-request pair once in an automatic group', () => {
    const [auto] = groupSpreadChecks(students, [makeGroup(1, '다문화 학생 그룹', members)], map, config(4));
    // 8 units, cap 2: class 2 holds three units.
    expect(auto.ok).toBe(false);
    const [user] = groupSpreadChecks(students, [makeGroup(2, '운동부', members)], map, config(4));
    // 9 units, cap 3.
    expect(user).toMatchObject({ ok: true, subject: '운동부', subjectId: null, ids: members });
  });

  it('skips groups with fewer than two regular members', () => {
    const rows = [...students, row(10, { transferType: '정원외' })];
    expect(groupSpreadChecks(rows, [makeGroup(1, 'x', [1, 10, 77])], map, config(4))).toEqual([]);
  });

  it('counts unplaced students as units without a class', () => {
    const roots = new Map([[1, 1], [2, 1]]);
    const result = unitsPerClass([{ id: 1 }, { id: 2 }, { id: 3 }, { id: 5 }], mapping([[1, 1], [2, 2], [3, 1]]), roots);
    expect(result.units).toBe(3);
    expect(Object.fromEntries(result.perBan)).toEqual({ 1: 2, 2: 1 });
  });
});

describe('givenNameClashes', () => {
  it('groups by the last two characters and sorts by clash, size, given name', () => {
    const students = [
      row(1, { name: '김민준' }),
      row(2, { name: '이민준' }),
      row(3, { name: '박민준' }),
      row(4, { name: '최서연' }),
      row(5, { name: '최서연' }),
      row(6, { name: '준' }),
      row(7, { name: '정가을' }),
      row(8, { name: '한가을' }),
    ];
    const clashes = givenNameClashes(students, mapping([[1, 2], [2, 1], [3, 1], [4, 1], [5, 2], [7, 1]]), config(2));
    expect(clashes.map((c) => [c.given, c.clash, c.identical, c.ids])).toEqual([
      ['민준', 1, false, [1, 2, 3]],
      ['가을', 0, false, [7, 8]],
      ['서연', 0, true, [4, 5]],
    ]);
    expect(clashes[0].bans).toEqual([
      { ban: 1, banName: '가', students: [{ id: 3, name: '박민준', label: '1-3' }, { id: 2, name: '이민준', label: '1-2' }] },
      { ban: 2, banName: '나', students: [{ id: 1, name: '김민준', label: '1-1' }] },
    ]);
    expect(clashes[1].bans.map((b) => b.banName)).toEqual(['가', '미배정']);
  });
});

describe('prevClassSpreadTable', () => {
  it('counts regular students per previous class and new class', () => {
    const students = [
      row(1, { prevClassNo: 2, prevClassName: '2반', gender: 'F' }),
      row(2, { prevClassNo: 1 }),
      row(3, { prevClassNo: 2, prevClassName: null }),
      row(4, { prevClassNo: null, prevClassName: null }),
      row(5, { prevClassNo: 1, transferType: '전출' }),
    ];
    const table = prevClassSpreadTable(students, mapping([[1, 1], [2, 2], [3, 1], [5, 1]]), config(2));
    expect(table.rows).toEqual([
      { prevClass: null, prevClassLabel: '-', cells: [[0, 0, 0], [0, 0, 0]] },
      { prevClass: 1, prevClassLabel: '1', cells: [[0, 0, 0], [1, 0, 1]] },
      { prevClass: 2, prevClassLabel: '2반', cells: [[1, 1, 2], [0, 0, 0]] },
    ]);
    expect(table.totals).toEqual([[1, 1, 2], [1, 0, 1]]);
  });
});

describe('class order numbers', () => {
  it('numbers girls first, youngest first, then the boys by name', () => {
    const students = [
      row(1, { name: '다', gender: 'M' }),
      row(2, { name: '가', gender: 'F', birthDate: '2016.01.05' }),
      row(3, { name: '나', gender: 'M' }),
      row(4, { name: '라', gender: 'F', birthDate: '2016.09.30' }),
      row(5, { name: '마', gender: 'F', birthDate: '2016.09.30' }),
      row(6, { name: '바', gender: 'M', transferType: '전출' }),
      row(7, { name: '사', gender: 'M' }),
    ];
    const map = mapping([[1, 1], [2, 1], [3, 1], [4, 1], [5, 1], [6, 1], [7, 2]]);
    const numbers = classOrderNumbers(students, map, config(2, { genderDistinct: true, seqType: 'F', femaleOrder: 'BOD_DESC' }));
    expect(Object.fromEntries(numbers)).toEqual({ 5: 1, 4: 2, 2: 3, 3: 4, 1: 5, 7: 1 });
    const together = classOrderNumbers(students, map, config(2, { allOrder: 'DESC' }));
    expect(Object.fromEntries(together)).toEqual({ 5: 1, 4: 2, 1: 3, 3: 4, 2: 5, 7: 1 });
  });

  it('keeps roster order for an unknown order and breaks ties by id', () => {
    const a = { id: 2, name: 'b', birth: null };
    const b = { id: 1, name: 'a', birth: null };
    expect([a, b].sort(classOrderComparator('RANDOM'))).toEqual([a, b]);
    expect([a, b].sort(classOrderComparator('BOD_ASC'))).toEqual([b, a]);
    expect([{ id: 3, name: 'a', birth: null }, b].sort(classOrderComparator('ASC')).map((s) => s.id)).toEqual([1, 3]);
  });
});
