import { describe, expect, it } from 'vitest';
import type { BanGroup, Student } from '../../api/types';
import { toEngineStudent } from '../input';
import { makeGroup, makeStudent } from '../testing/roster';
import {
  adjustTotalBanStudentBalance,
  adjustNormalBanBalanceWithin2,
  adjustSpecialEducationBanStudentCount,
  curbanBalancePhase,
  equalFinalPhase,
  gradeAveragePhase,
  groupPhase,
  transferPhase,
  validationPhases,
} from './balance';
import { LegacyEngine } from './engine';
import { equalPhase, fixedAssign, generalPhase, initCounts, prepare } from './placement';
import { LegacyState, type LegacyEngineConfig } from './state';
import { reasonPoints, reasonText, toLegacyGroups, toLegacyStudents } from './students';

function engineConfig(k: number, over: Partial<LegacyEngineConfig> = {}): LegacyEngineConfig {
  return { classCount: k, criterion: 'GRADE', fixedRank: 1, maleRankRule: 0, femaleRankRule: 1, ...over };
}

function stateOf(students: Student[], config: LegacyEngineConfig, groups: BanGroup[] = []): LegacyState {
  const rows = students.map((s) => toEngineStudent(s, groups));
  const st = new LegacyState(toLegacyStudents(rows), toLegacyGroups(rows, groups), config);
  prepare(st);
  return st;
}

/** Class of a student (by upload number) in the engine's result table. */
const classOfNo = (st: LegacyState, no: string) => st.placed(no)?.ban ?? null;

/** Students 1..n of one previous class and gender, scores falling with the order. */
function prevClass(prev: number, gender: 'M' | 'F', n: number, firstId: number, over: Partial<Student> = {}): Student[] {
  return Array.from({ length: n }, (_, i) =>
    makeStudent({
      id: firstId + i,
      prevClassNo: prev,
      prevClassOrder: (gender === 'M' ? 0 : 50) + i + 1,
      name: `학생${firstId + i}`,
      gender,
      scoreTotal: 90 - i * 5,
      ...over,
    }),
  );
}

describe('rows', () => {
  it('carries the attributes as reason texts worth their first digit', () => {
    expect(reasonText(3, '지각')).toBe('3.지각');
    expect(reasonPoints('3.지각')).toBe(3);
    expect(reasonText(2, null)).toBe('2');
    expect(reasonText(0, '메모')).toBeNull();
    expect(reasonPoints(null)).toBe(0);
    const [row] = toLegacyStudents([
      toEngineStudent(makeStudent({ id: 5, guideScore: 3, guideNote: '지각', specialEdu: true, transferType: '전출' }), []),
    ]);
    expect(row).toMatchObject({ reason1: '3.지각', reason2: null, reason3: '1.특수교육', reason4: '전출' });
  });

  it('leaves excluded students out of the rows and the request texts', () => {
    const students = [
      makeStudent({ id: 1, prevClassNo: 1, prevClassOrder: 1, name: '가나다', sameBanIds: [2, 3] }),
      makeStudent({ id: 2, prevClassNo: 1, prevClassOrder: 2, name: '라마바', excluded: true }),
      makeStudent({ id: 3, prevClassNo: 2, prevClassOrder: 7, name: '사아자' }),
    ];
    const rows = toLegacyStudents(students.map((s) => toEngineStudent(s, [])));
    expect(rows.map((r) => r.uploadNo)).toEqual(['1-1', '2-7']);
    expect(rows[0].reqSameText).toBe('2-7:사아자');
    expect(rows[0].sameBanNos).toEqual(['2-7']);
  });
});

describe('fixed rule', () => {
  it('under GRADE raises the rules to 1 for boys and 2 for girls', () => {
    const students = [...prevClass(1, 'M', 2, 1), ...prevClass(1, 'F', 2, 10), ...prevClass(2, 'M', 2, 20), ...prevClass(2, 'F', 2, 30)];
    const st = stateOf(students, engineConfig(4));
    fixedAssign(st);
    // Rank-1 boy of previous class 2: 2 + 1 - 1; rank-1 girl: 2 + 2 - 1.
    expect(classOfNo(st, '2-1')).toBe('2');
    expect(classOfNo(st, '2-51')).toBe('3');
    expect([...st.scoreFixed]).toEqual(['1-1', '2-1', '1-51', '2-51']);
  });

  it('sends the rank-1 boy of a fifth previous class round every taken class back to class 1', () => {
    const students = [1, 2, 3, 4, 5].flatMap((p) => prevClass(p, 'M', 2, p * 10));
    const st = stateOf(students, engineConfig(4));
    fixedAssign(st);
    expect([1, 2, 3, 4, 5].map((p) => classOfNo(st, `${p}-1`))).toEqual(['1', '2', '3', '4', '1']);
    expect([1, 2, 3, 4, 5].map((p) => st.fixedRankOf.get(`${p}-1`))).toEqual([1, 1, 1, 1, 1]);
  });

  it('fixes nobody of a previous class whose best student is transferring', () => {
    const students = prevClass(1, 'M', 3, 1);
    students[0].transferType = '전출예정';
    const st = stateOf([...students, ...prevClass(2, 'M', 2, 20)], engineConfig(4));
    fixedAssign(st);
    expect(st.placed('1-2')).toBeUndefined();
    expect([...st.scoreFixed]).toEqual(['2-1']);
  });

  it('under BIRTHDAY fixes the first boy and girl of each previous class only', () => {
    const students = [...prevClass(1, 'M', 3, 1), ...prevClass(1, 'F', 3, 10), ...prevClass(2, 'M', 3, 20)];
    const st = stateOf(students, engineConfig(4, { criterion: 'BIRTHDAY', fixedRank: 3 }));
    fixedAssign(st);
    expect(st.keepRank).toBe(1);
    expect([...st.scoreFixed].map((no) => [no, classOfNo(st, no)])).toEqual([
      ['1-1', '1'],
      ['2-1', '2'],
      ['1-51', '2'],
    ]);
  });

  it('under NAME rotates from the rule without raising it', () => {
    const students = [...prevClass(1, 'M', 3, 1), ...prevClass(1, 'F', 3, 10)];
    const st = stateOf(students, engineConfig(3, { criterion: 'NAME', fixedRank: 2 }));
    fixedAssign(st);
    // Boys start at 1 + 0, girls at 1 + 1; two of each are fixed.
    expect([...st.scoreFixed].map((no) => [no, classOfNo(st, no), st.fixedRankOf.get(no)])).toEqual([
      ['1-1', '1', 1],
      ['1-2', '2', 2],
      ['1-51', '2', 1],
      ['1-52', '3', 2],
    ]);
  });

  it('matches request labels exactly: "1-1:김민" is not named by "11-1:김민수"', () => {
    const students = [
      makeStudent({ id: 1, prevClassNo: 1, prevClassOrder: 1, name: '김민', scoreTotal: 99 }),
      makeStudent({ id: 2, prevClassNo: 11, prevClassOrder: 1, name: '김민수', scoreTotal: 99 }),
      makeStudent({ id: 3, prevClassNo: 2, prevClassOrder: 1, name: '박서연', scoreTotal: 99, sameBanIds: [2] }),
    ];
    const st = stateOf(students, engineConfig(4));
    const [a, b, c] = ['1-1', '11-1', '2-1'].map((no) => st.uploadNoMap.get(no)!);
    expect(st.hasSamebanText(a)).toBe(false);
    expect(st.hasSamebanText(b)).toBe(true);
    expect(st.hasSamebanText(c)).toBe(true);
    fixedAssign(st);
    // The student named by nobody is fixed; the two in the request are passed over.
    expect([...st.scoreFixed]).toEqual(['1-1']);
    expect(st.samebanPartnersByText(a)).toEqual([]);
  });
});

describe('placement phases', () => {
  it('turns a special-education student away when every class already has one, and places it later', () => {
    const students = Array.from({ length: 8 }, (_, i) =>
      makeStudent({ id: i + 1, prevClassNo: null, prevClassOrder: null, name: `학생${i + 1}`, specialEdu: i < 3 }),
    );
    const st = stateOf(students, engineConfig(2));
    fixedAssign(st);
    initCounts(st);
    equalPhase(st);
    expect([classOfNo(st, '0-1'), classOfNo(st, '0-2'), classOfNo(st, '0-3')]).toEqual(['1', '2', null]);
    expect(st.log).toEqual(['균등3 배분 경고: 모든 반에 이미 균등3 학생이 있음 (최대 1명 제한) → 일반 배정: 학생3']);
    generalPhase(st);
    expect(classOfNo(st, '0-3')).not.toBeNull();
    expect(st.walk()).toHaveLength(8);
  });

  it('keeps two students with the same name apart', () => {
    const students = Array.from({ length: 8 }, (_, i) =>
      makeStudent({ id: i + 1, prevClassNo: null, prevClassOrder: null, name: i % 4 === 0 ? '김민준' : `학생${i + 1}`, gender: i % 2 ? 'F' : 'M' }),
    );
    const st = stateOf(students, engineConfig(2));
    fixedAssign(st);
    initCounts(st);
    equalPhase(st);
    generalPhase(st);
    expect(classOfNo(st, '0-1')).not.toBe(classOfNo(st, '0-5'));
  });

  it('places the same-class partners with the student that the general phase places', () => {
    const students = Array.from({ length: 12 }, (_, i) =>
      makeStudent({ id: i + 1, prevClassNo: null, prevClassOrder: null, name: `학생${i + 1}`, sameBanIds: i === 0 ? [7, 11] : [] }),
    );
    const st = stateOf(students, engineConfig(3));
    fixedAssign(st);
    initCounts(st);
    equalPhase(st);
    generalPhase(st);
    const ban = classOfNo(st, '0-1');
    expect([classOfNo(st, '0-7'), classOfNo(st, '0-11')]).toEqual([ban, ban]);
    expect(['0-1', '0-7', '0-11'].every((no) => st.banFixed.has(no))).toBe(true);
  });

  it('with keepRank 100 places only by the fixed rule and leaves students without a previous class out', () => {
    const students = [
      ...prevClass(1, 'M', 3, 1),
      ...prevClass(2, 'F', 3, 10),
      makeStudent({ id: 40, prevClassNo: null, prevClassOrder: null, name: '전학생' }),
    ];
    const rows = students.map((s) => toEngineStudent(s, []));
    const result = new LegacyEngine(toLegacyStudents(rows), [], engineConfig(3, { fixedRank: 100 })).run();
    expect(result.unassigned).toEqual(['0-40']);
    expect(result.fixedNos).toHaveLength(6);
    expect(result.banByUploadNo.size).toBe(6);
  });
});

describe('balancing phases', () => {
  it('moves one student out of a special-education class above its capacity: 26/24/25/25 ends 25/25/25/25', () => {
    const sizes = [26, 24, 25, 25];
    const students: Student[] = [];
    sizes.forEach((n, c) => {
      for (let i = 0; i < n; i++) {
        const id = students.length + 1;
        students.push(makeStudent({ id, prevClassNo: null, prevClassOrder: null, name: `학생${id}`, specialEdu: c === 0 && i === 0 }));
      }
    });
    const st = stateOf(students, engineConfig(4));
    let id = 0;
    sizes.forEach((n, c) => {
      for (let i = 0; i < n; i++) st.insertStudent(c + 1, st.uploadNoMap.get(`0-${++id}`)!);
    });
    adjustTotalBanStudentBalance(st);
    expect(st.banCounts().slice(1).map((c) => c.total)).toEqual([25, 25, 25, 25]);
    expect(classOfNo(st, '0-1')).toBe('1');
  });

  it('puts a transferring student into the smallest class, the highest number among equals', () => {
    const students = [
      ...Array.from({ length: 5 }, (_, i) => makeStudent({ id: i + 1, prevClassNo: null, prevClassOrder: null, name: `학생${i + 1}` })),
      makeStudent({ id: 9, prevClassNo: null, prevClassOrder: null, name: '전출생', transferType: '전출예정' }),
    ];
    const st = stateOf(students, engineConfig(3));
    [1, 1, 2, 3, 3].forEach((c, i) => st.insertStudent(c, st.uploadNoMap.get(`0-${i + 1}`)!));
    transferPhase(st);
    expect(classOfNo(st, '0-9')).toBe('2');
    // A second one goes to the highest of the now equally small classes.
    const st2 = stateOf(students, engineConfig(3));
    [1, 2, 3].forEach((c, i) => st2.insertStudent(c, st2.uploadNoMap.get(`0-${i + 1}`)!));
    transferPhase(st2);
    expect(classOfNo(st2, '0-9')).toBe('3');
  });

  it('makes no average swap when every score is 0', () => {
    const students = Array.from({ length: 8 }, (_, i) =>
      makeStudent({ id: i + 1, prevClassNo: null, prevClassOrder: null, name: `학생${i + 1}`, scoreTotal: 0 }),
    );
    const st = stateOf(students, engineConfig(2));
    students.forEach((_, i) => st.insertStudent(i < 4 ? 1 : 2, st.uploadNoMap.get(`0-${i + 1}`)!));
    st.countStudentsByBanAndGender();
    const before = st.walk().map((r) => r.ban);
    gradeAveragePhase(st);
    expect(st.walk().map((r) => r.ban)).toEqual(before);
  });

  it('splits a same-name pair with a plain student of the same gender and previous class', () => {
    const students = [
      makeStudent({ id: 1, prevClassNo: 1, prevClassOrder: 1, name: '가나다', gender: 'F', scoreTotal: 99 }),
      makeStudent({ id: 2, prevClassNo: 1, prevClassOrder: 2, name: '이서준', scoreTotal: 99 }),
      makeStudent({ id: 3, prevClassNo: 2, prevClassOrder: 1, name: '김하늘', scoreTotal: 10 }),
      makeStudent({ id: 4, prevClassNo: 2, prevClassOrder: 2, name: '김하늘', scoreTotal: 20 }),
      makeStudent({ id: 5, prevClassNo: 2, prevClassOrder: 3, name: '박도윤', scoreTotal: 30 }),
      makeStudent({ id: 6, prevClassNo: 2, prevClassOrder: 4, name: '최시우', scoreTotal: 40 }),
    ];
    const rows = students.map((s) => toEngineStudent(s, []));
    // Everyone is placed by the engine; the two 김하늘 must not share a class.
    const result = new LegacyEngine(toLegacyStudents(rows), [], engineConfig(2)).run();
    expect(result.banByUploadNo.get('2-1')).not.toBe(result.banByUploadNo.get('2-2'));
    expect(result.unassigned).toEqual([]);
  });

  /** Boys 1-8: previous class 1 for ids 1-3 and 5, previous class 2 for 4 and 6-8; ids 1-4 in class 1. */
  function twoPrevClasses(over: (id: number) => Partial<Student> = () => ({})): LegacyState {
    const prevOf = (id: number) => ([1, 2, 3, 5].includes(id) ? 1 : 2);
    const students = Array.from({ length: 8 }, (_, i) =>
      makeStudent({ id: i + 1, prevClassNo: prevOf(i + 1), prevClassOrder: i + 1, name: `학생${i + 1}`, ...over(i + 1) }),
    );
    const st = stateOf(students, engineConfig(2));
    students.forEach((s) => st.insertStudent(s.id <= 4 ? 1 : 2, st.uploadNoMap.get(`${s.prevClassNo}-${s.id}`)!));
    return st;
  }
  const classesOf = (st: LegacyState) => st.walk().map((r) => [r.vo.id, r.ban] as const).sort((a, b) => a[0] - b[0]);

  it('evens a previous class between two classes by one same-gender swap', () => {
    const st = twoPrevClasses();
    curbanBalancePhase(st);
    const perClass = (ban: string, prev: string) => st.walk().filter((r) => r.ban === ban && r.vo.curBan === prev).length;
    expect([perClass('1', '1'), perClass('1', '2'), perClass('2', '1'), perClass('2', '2')]).toEqual([2, 2, 2, 2]);
  });

  it('swaps into the class of a different-class partner only under a rule without that test', () => {
    // Every previous-class-1 boy of class 1 asks not to share a class with student 5, who sits in class 2.
    const st = twoPrevClasses((id) => (id <= 3 ? { diffBanIds: [5] } : {}));
    curbanBalancePhase(st);
    const moved = classesOf(st).filter(([id, ban]) => id <= 3 && ban === '2');
    expect(moved).toHaveLength(1);
  });

  it('spreads a group over the classes by swaps within previous class and gender', () => {
    const students = Array.from({ length: 8 }, (_, i) =>
      makeStudent({ id: i + 1, prevClassNo: 1, prevClassOrder: i + 1, name: `학생${i + 1}` }),
    );
    const groups = [makeGroup(1, '운동부', [1, 2, 3, 4])];
    const st = stateOf(students, engineConfig(2), groups);
    students.forEach((s) => st.insertStudent(s.id <= 4 ? 1 : 2, st.uploadNoMap.get(`1-${s.id}`)!));
    groupPhase(st);
    const members = classesOf(st).filter(([id]) => id <= 4);
    expect(members.filter(([, ban]) => ban === '1')).toHaveLength(2);
  });

  /** Students of one previous class placed by hand: classes[i] is the class of id i + 1. */
  function placedByHand(classes: number[], over: (id: number) => Partial<Student> = () => ({}), k = 2): LegacyState {
    const students = classes.map((_, i) =>
      makeStudent({ id: i + 1, prevClassNo: 1, prevClassOrder: i + 1, name: `학생${i + 1}`, ...over(i + 1) }),
    );
    const st = stateOf(students, engineConfig(k));
    classes.forEach((c, i) => st.insertStudent(c, st.uploadNoMap.get(`1-${i + 1}`)!));
    st.countStudentsByBanAndGender();
    return st;
  }
  const totals = (st: LegacyState) => st.banCounts().slice(1).map((c) => c.total);

  it('brings a same-class partner into the requester\'s class', () => {
    const st = placedByHand([1, 1, 1, 2, 2, 2], (id) => (id === 1 ? { sameBanIds: [4] } : {}));
    validationPhases(st);
    expect(classOfNo(st, '1-4')).toBe('1');
    expect(classOfNo(st, '1-1')).toBe('1');
    expect(totals(st)).toEqual([3, 3]);
  });

  it('evens the behaviour-guidance students by swaps with plain students', () => {
    const st = placedByHand([1, 1, 1, 1, 2, 2, 2, 2], (id) => (id <= 3 ? { guideScore: 1 } : {}));
    equalFinalPhase(st);
    const guided = [1, 2, 3].map((id) => classOfNo(st, `1-${id}`));
    expect(guided.filter((c) => c === '1')).toHaveLength(2);
    expect(totals(st)).toEqual([4, 4]);
  });

  it('keeps a special-education class two below the largest other class, as far as it goes', () => {
    const st = placedByHand([...Array(10).fill(1), ...Array(10).fill(2)], (id) => (id === 1 ? { specialEdu: true } : {}));
    adjustSpecialEducationBanStudentCount(st);
    expect(totals(st)).toEqual([9, 11]);
    expect(classOfNo(st, '1-1')).toBe('1');
  });

  it('brings the classes without special-education students within one of each other', () => {
    const st = placedByHand([...Array(10).fill(1), ...Array(8).fill(2), ...Array(9).fill(3)], () => ({}), 3);
    adjustNormalBanBalanceWithin2(st);
    expect(totals(st)).toEqual([9, 9, 9]);
  });
});
