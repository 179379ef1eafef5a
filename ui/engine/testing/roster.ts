// Seeded, deterministic rosters for the engine tests and benchmarks. One seed
// always gives the same students and groups, in the order the roster listing
// returns them (previous class, order in it, id; students without a previous
// class first, as the database sorts NULL first).

import type { BanGroup, Student } from '../../api/types';

/** A small seeded generator (mulberry32): numbers in [0, 1). */
export function createRng(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** A plain regular student with every key of the host's record. */
export function makeStudent(over: Partial<Student> = {}): Student {
  return {
    id: 1,
    schoolYear: 2027,
    grade: 3,
    prevClassNo: 1,
    prevClassOrder: 1,
    name: '학생',
    gender: 'M',
    scoreTotal: null,
    birthDate: null,
    address: null,
    phone: null,
    prevSchool: null,
    engName: null,
    engLevel: null,
    vietLevel: null,
    studentNo: null,
    prevClassName: null,
    twinIds: [],
    sameBanIds: [],
    diffBanIds: [],
    guideScore: 0,
    guideNote: null,
    studyScore: 0,
    studyNote: null,
    specialEdu: false,
    specialNote: null,
    transferType: null,
    multiCulture: false,
    otherFlag: false,
    welfare: false,
    teacherChild: false,
    notes: null,
    confirmed: true,
    excluded: false,
    createdAt: '2026-12-01 09:00:00',
    updatedAt: '2026-12-01 09:00:00',
    ...over,
  };
}

/** A group record with the host's keys. */
export function makeGroup(id: number, groupCode: string, memberIds: number[], over: Partial<BanGroup> = {}): BanGroup {
  return {
    id,
    schoolYear: 2027,
    grade: 3,
    groupCode,
    description: null,
    memberIds,
    updatedAt: '2026-12-01 09:00:00',
    ...over,
  };
}

export interface RosterOptions {
  /** Seed of the generator (default 1). */
  seed?: number;
  /** Number of students (default 300). */
  size?: number;
  /** Number of previous classes (default: one per 28 students). */
  prevClasses?: number;
  schoolYear?: number;
  grade?: number;
  /** Id of the first student (default 1); group ids start at 1. */
  firstId?: number;
}

export interface GeneratedRoster {
  students: Student[];
  groups: BanGroup[];
  /** Ids of the special students, for tests that need to find them. */
  marks: {
    twins: [number, number][];
    chains: number[][];
    hub: number;
    hubRequesters: number[];
    namesakes: number[][];
    transferring: number[];
    overQuota: number[];
    excluded: number[];
    noPrevClass: number[];
  };
}

const SURNAMES = ['김', '이', '박', '최', '정', '강', '조', '윤', '장', '임', '한', '오', '서', '신', '권', '황', '안', '송', '류', '홍'];
const GIVEN = [
  '민준', '서연', '도윤', '서윤', '시우', '지우', '주원', '하은', '하준', '지유', '지호', '윤서', '준서', '채원',
  '건우', '수아', '현우', '지민', '우진', '다은', '선우', '예은', '서진', '소율', '연우', '예린', '유준', '수빈',
  '정우', '하윤', '승현', '지아', '민재', '유나', '은우', '가은', '지훈', '서아', '태윤', '나은',
];
const LEVELS = ['A', 'B', 'C'];

/**
 * A roster with twins, one-way request chains, a hub of different-class
 * requests, user and automatic groups, namesakes, transferring, over-quota
 * and excluded students, students without a previous class, and decimal and
 * missing scores.
 */
export function generateRoster(options: RosterOptions = {}): GeneratedRoster {
  const seed = options.seed ?? 1;
  const size = Math.max(options.size ?? 300, 60);
  const prevClasses = Math.max(options.prevClasses ?? Math.ceil(size / 28), 2);
  const schoolYear = options.schoolYear ?? 2027;
  const grade = options.grade ?? 3;
  const firstId = options.firstId ?? 1;
  const rng = createRng(seed);
  const pick = <T>(list: readonly T[]): T => list[Math.floor(rng() * list.length)];
  const chance = (p: number) => rng() < p;

  // Previous class and order: most students have one; a few (new arrivals) do not.
  const noPrevCount = Math.max(2, Math.round(size * 0.01));
  const students: Student[] = [];
  const orderIn = new Map<number, number>();
  for (let i = 0; i < size; i++) {
    const id = firstId + i;
    const withoutPrev = i >= size - noPrevCount;
    const prevClassNo = withoutPrev ? null : (i % prevClasses) + 1;
    let prevClassOrder: number | null = null;
    if (prevClassNo !== null) {
      prevClassOrder = (orderIn.get(prevClassNo) ?? 0) + 1;
      orderIn.set(prevClassNo, prevClassOrder);
    }
    const gender = chance(0.5) ? 'M' : 'F';
    const roll = rng();
    const scoreTotal = roll < 0.03 ? null : roll < 0.35 ? Math.round((40 + rng() * 60) * 10) / 10 : Math.round(40 + rng() * 60);
    const year = 2027 - grade - 6 - (chance(0.05) ? 1 : 0);
    const month = 1 + Math.floor(rng() * 12);
    const day = 1 + Math.floor(rng() * 28);
    const birthDate = chance(0.02)
      ? null
      : `${year}.${String(month).padStart(2, '0')}.${String(day).padStart(2, '0')}`;
    students.push(
      makeStudent({
        id,
        schoolYear,
        grade,
        prevClassNo,
        prevClassOrder,
        prevClassName: prevClassNo === null ? null : `${grade - 1}-${prevClassNo}`,
        name: pick(SURNAMES) + pick(GIVEN),
        gender,
        scoreTotal,
        birthDate,
        address: `행복로 ${1 + Math.floor(rng() * 200)}`,
        studentNo: String(10000 + id),
        guideScore: chance(0.1) ? 1 + Math.floor(rng() * 3) : 0,
        studyScore: chance(0.1) ? 1 + Math.floor(rng() * 3) : 0,
        specialEdu: chance(0.02),
        multiCulture: chance(0.04),
        welfare: chance(0.05),
        teacherChild: chance(0.02),
        otherFlag: chance(0.03),
        engLevel: chance(0.3) ? pick(LEVELS) : null,
      }),
    );
  }
  const byId = new Map(students.map((s) => [s.id, s]));
  const regularIds = students.filter((s) => s.prevClassNo !== null).map((s) => s.id);
  const used = new Set<number>();
  // Draws a distinct regular student not used by another feature yet.
  const draw = (): Student => {
    for (;;) {
      const s = byId.get(pick(regularIds))!;
      if (!used.has(s.id)) {
        used.add(s.id);
        return s;
      }
    }
  };
  for (const s of students) {
    if (s.specialEdu) s.specialNote = '특수교육';
    if (s.guideScore > 0) s.guideNote = '생활지도 필요';
    if (s.studyScore > 0) s.studyNote = '학습지원 필요';
  }

  // Twins: same surname and birth date, in different previous classes; the
  // smaller id holds the pair's request (different class by default).
  const twins: [number, number][] = [];
  const twinPairs = Math.max(2, Math.round(size / 100));
  for (let t = 0; t < twinPairs; t++) {
    const a = draw();
    const b = draw();
    const [lo, hi] = a.id < b.id ? [a, b] : [b, a];
    hi.name = lo.name[0] + pick(GIVEN);
    hi.birthDate = lo.birthDate;
    lo.twinIds = [hi.id];
    hi.twinIds = [lo.id];
    if (t % 3 === 2) lo.sameBanIds = [...lo.sameBanIds, hi.id];
    else lo.diffBanIds = [...lo.diffBanIds, hi.id];
    twins.push([lo.id, hi.id]);
  }

  // One-way same-class request chains a -> b -> c (-> d).
  const chains: number[][] = [];
  const chainCount = Math.max(2, Math.round(size / 80));
  for (let c = 0; c < chainCount; c++) {
    const length = 3 + (c % 2);
    const chain = Array.from({ length }, () => draw());
    for (let i = 0; i + 1 < chain.length; i++) chain[i].sameBanIds = [...chain[i].sameBanIds, chain[i + 1].id];
    chains.push(chain.map((s) => s.id));
  }

  // Plain different-class requests, mostly one-way.
  const pairCount = Math.max(3, Math.round(size / 30));
  for (let p = 0; p < pairCount; p++) {
    const a = draw();
    const b = draw();
    a.diffBanIds = [...a.diffBanIds, b.id];
    if (p % 4 === 0) b.diffBanIds = [...b.diffBanIds, a.id];
  }

  // A hub: many students ask not to share a class with one student.
  const hub = draw();
  const hubRequesters: number[] = [];
  for (let h = 0; h < 6; h++) {
    const r = draw();
    r.diffBanIds = [...r.diffBanIds, hub.id];
    hubRequesters.push(r.id);
  }

  // Namesakes: exact name copies, one pair in the same previous class.
  const namesakes: number[][] = [];
  for (let n = 0; n < 3; n++) {
    const a = draw();
    let b = draw();
    if (n === 0) {
      const sameClass = students.find(
        (s) => s.prevClassNo === a.prevClassNo && s.id !== a.id && !used.has(s.id),
      );
      if (sameClass) {
        used.add(sameClass.id);
        b = sameClass;
      }
    }
    b.name = a.name;
    const group = [a.id, b.id];
    if (n === 2) {
      const c = draw();
      c.name = a.name;
      group.push(c.id);
    }
    namesakes.push(group);
  }

  // Non-regular students.
  const transferring: number[] = [];
  const overQuota: number[] = [];
  const excluded: number[] = [];
  const nonRegular = Math.max(2, Math.round(size * 0.02));
  for (let i = 0; i < nonRegular; i++) {
    const s = draw();
    s.transferType = i % 2 === 0 ? '전출예정' : '전출';
    transferring.push(s.id);
  }
  for (let i = 0; i < Math.max(1, Math.round(size * 0.01)); i++) {
    const s = draw();
    s.transferType = '정원외';
    overQuota.push(s.id);
  }
  for (let i = 0; i < Math.max(1, Math.round(size * 0.01)); i++) {
    const s = draw();
    s.excluded = true;
    excluded.push(s.id);
  }
  // A request to a student who leaves the school, and one from an over-quota student.
  draw().sameBanIds.push(transferring[0]);
  byId.get(overQuota[0])!.diffBanIds.push(draw().id);

  // Groups: users' non-overlap groups, then the automatic attribute and level groups.
  const groups: BanGroup[] = [];
  let groupId = 1;
  const userGroups = ['운동부', '합창단', '방송부', '로봇동아리'];
  for (const code of userGroups) {
    const count = 3 + Math.floor(rng() * 4);
    const members = new Set<number>();
    while (members.size < count) members.add(pick(regularIds));
    groups.push(makeGroup(groupId++, code, [...members], { schoolYear, grade }));
  }
  const autoRules: [string, keyof Student][] = [
    ['다문화 학생 그룹', 'multiCulture'],
    ['특수교육대상 학생 그룹', 'specialEdu'],
    ['교육복지대상 학생 그룹', 'welfare'],
    ['교직원자녀 학생 그룹', 'teacherChild'],
  ];
  for (const [code, key] of autoRules) {
    const members = students.filter((s) => s[key] === true).map((s) => s.id);
    if (members.length >= 2) {
      groups.push(makeGroup(groupId++, code, members, { schoolYear, grade, description: '업로드 시 자동 생성' }));
    }
  }
  for (const level of LEVELS) {
    const members = students.filter((s) => s.engLevel === level).map((s) => s.id);
    if (members.length >= 2) {
      groups.push(
        makeGroup(groupId++, `영어반 레벨 ${level} 그룹`, members, {
          schoolYear,
          grade,
          description: '업로드 시 자동 생성 — 같은 레벨 학생을 반마다 고르게',
        }),
      );
    }
  }
  // A member id that names no student (deleted since) must be tolerated.
  groups[0].memberIds.push(firstId + size + 1000);

  students.sort(
    (a, b) =>
      (a.prevClassNo ?? -Infinity) - (b.prevClassNo ?? -Infinity) ||
      (a.prevClassOrder ?? -Infinity) - (b.prevClassOrder ?? -Infinity) ||
      a.id - b.id,
  );
  const noPrevClass = students.filter((s) => s.prevClassNo === null).map((s) => s.id);
  return {
    students,
    groups,
    marks: { twins, chains, hub: hub.id, hubRequesters, namesakes, transferring, overQuota, excluded, noPrevClass },
  };
}
