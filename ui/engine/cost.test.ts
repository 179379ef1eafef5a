import { describe, expect, it } from 'vitest';
import type { Student } from '../api/types';
import type { StudentToBan } from './classMap';
import {
  CostModel,
  PEEK_EAGER,
  PEEK_FULL,
  PEEK_LAZY,
  T_AVG,
  T_AVG2,
  T_EQ,
  T_EQ2,
  T_EQP,
  T_GENDER,
  T_GIVEN,
  T_HEAD,
  T_REQ,
  T_RULE,
  T_SPECIAL,
  T_SPREAD,
  T_SPREADG,
  T_SQ,
  TERM_COUNT,
  compareCost,
  evaluateCost,
  isBetterCost,
  type CostOptions,
} from './cost';
import { naiveCost } from './cost.naive';
import { toEngineStudent, type EngineStudent } from './input';
import { createRng, generateRoster, makeGroup, makeStudent } from './testing/roster';

const rowsOf = (students: Student[], groups = [] as ReturnType<typeof makeGroup>[]) =>
  students.map((s) => toEngineStudent(s, groups));

/** n plain students (ids 1..n) placed by `classes[i]`. */
function placed(classes: number[], over: (i: number) => Partial<Student> = () => ({})) {
  const students = classes.map((_, i) => makeStudent({ id: i + 1, name: `학생${i + 1}`, prevClassNo: null, ...over(i) }));
  const mapping: StudentToBan = {};
  classes.forEach((c, i) => (mapping[String(i + 1)] = c));
  return { students, mapping };
}

function sizesToClasses(sizes: number[]): number[] {
  return sizes.flatMap((size, c) => new Array<number>(size).fill(c + 1));
}

describe('cost terms', () => {
  it('HEAD counts class sizes outside floor and ceil of n / k', () => {
    for (const [sizes, head] of [
      [[25, 25, 25, 25], 0],
      [[27, 24, 25, 24], 4],
    ] as const) {
      const { students, mapping } = placed(sizesToClasses([...sizes]));
      const cost = evaluateCost(rowsOf(students), mapping, { classCount: 4 });
      expect(cost[T_HEAD]).toBe(head);
    }
  });

  it('EQ counts behaviour-guidance students outside their bounds', () => {
    // 7 guidance students over 3 classes: bounds 2 and 3; sums 3, 3, 1 cost 1.
    const classes = [1, 1, 1, 2, 2, 2, 3, 1, 2, 3, 3, 3];
    const { students, mapping } = placed(classes, (i) => ({ guideScore: i < 7 ? 1 : 0 }));
    expect(evaluateCost(rowsOf(students), mapping, { classCount: 3 })[T_EQ]).toBe(1);
  });

  it('AVG rounds the spread of class means in tenths, halves up', () => {
    for (const [high, low, avg] of [
      [70.07, 69.99, 1],
      [70.03, 69.99, 0],
      [70.2, 70.0, 2],
    ] as const) {
      const { students, mapping } = placed([1, 2], (i) => ({ scoreTotal: i === 0 ? high : low }));
      expect(evaluateCost(rowsOf(students), mapping, { classCount: 2 })[T_AVG]).toBe(avg);
    }
  });

  it('under BIRTH, AVG is in 30-day units and SQ is 0', () => {
    // Class means 45 days apart: 1.5 rounds up to 2.
    const { students, mapping } = placed([1, 2], (i) => ({
      birthDate: i === 0 ? '2015.01.01' : '2015.02.15',
      scoreTotal: i === 0 ? 80 : 60,
    }));
    const cost = evaluateCost(rowsOf(students), mapping, { classCount: 2, basis: 'BIRTH' });
    expect(cost[T_AVG]).toBe(2);
    expect(cost[T_AVG2]).toBe(200);
    expect(cost[T_SQ]).toBe(0);
  });

  it('namesakes in one same-request set count once; unrelated namesakes cost RULE 1', () => {
    const together = placed([1, 1, 2, 2], (i) => ({
      name: i < 2 ? '김 민준' : `학생${i}`,
      sameBanIds: i === 0 ? [2] : [],
    }));
    expect(evaluateCost(rowsOf(together.students), together.mapping, { classCount: 2 })[T_RULE]).toBe(0);
    const unrelated = placed([1, 1, 2, 2], (i) => ({ name: i < 2 ? '김민준' : `학생${i}` }));
    expect(evaluateCost(rowsOf(unrelated.students), unrelated.mapping, { classCount: 2 })[T_RULE]).toBe(1);
  });

  it('a user group over its cap costs REQ; an automatic group costs RULE', () => {
    // Group of 5 over 4 classes (cap 2) with three members in class 1.
    const classes = [1, 1, 1, 2, 3, 2, 3, 4, 4, 2, 3, 4];
    const { students } = placed(classes);
    const mapping: StudentToBan = {};
    classes.forEach((c, i) => (mapping[String(i + 1)] = c));
    const group = makeGroup(1, '친한 친구', [1, 2, 3, 4, 5]);
    const rows = rowsOf(students, [group]);
    const asUser = evaluateCost(rows, mapping, { classCount: 4, userGroupIds: [1] });
    const asAuto = evaluateCost(rows, mapping, { classCount: 4 });
    expect([asUser[T_REQ], asUser[T_RULE]]).toEqual([1, 0]);
    expect([asAuto[T_REQ], asAuto[T_RULE]]).toEqual([0, 1]);
  });

  it('students without a previous class cost nothing in SPREAD or SPREADG', () => {
    const { students, mapping } = placed([1, 1, 1, 1]);
    const cost = evaluateCost(rowsOf(students), mapping, { classCount: 2 });
    expect([cost[T_SPREAD], cost[T_SPREADG]]).toEqual([0, 0]);
  });

  // Small placements worked out by hand; `over[i]` describes student i + 1.
  it.each<[string, number, number[], Partial<Student>[], Partial<CostOptions>, number]>([
    // 3 boys and 3 girls, k 2: bounds 1 and 2 for each; boys 3 | 0, girls 0 | 3.
    ['GENDER', T_GENDER, [1, 1, 1, 2, 2, 2], [{}, {}, {}, { gender: 'F' }, { gender: 'F' }, { gender: 'F' }], {}, 4],
    // Values 9, 10, 11 are min(guide, 3), min(study, 3) and their sum plus
    // special education. Totals 3, 2, 6 over 2 classes; class 1 holds 3, 2, 5:
    // (3 - 2) + (1 - 0) + (2 - 1) + (1 - 0) + (5 - 3) + (3 - 1) = 8.
    ['EQP', T_EQP, [1, 1, 2, 2], [{ guideScore: 4 }, { studyScore: 2 }, { specialEdu: true }, {}], {}, 8],
    // Two guidance students of level 3 in class 1: values 4 (2 or more), 5 (3 or
    // more) and 8 (1 + 2 + 3) each total 2 with bounds 1 and 1, held 2 | 0.
    ['EQ2', T_EQ2, [1, 1, 2, 2], [{ guideScore: 3 }, { guideScore: 3 }, {}, {}], {}, 6],
    // n 7, k 2, floor 3: class 1 (5, one special) costs 2; class 2 (2) none.
    ['SPECIAL', T_SPECIAL, [1, 1, 1, 1, 1, 2, 2], [{ specialEdu: true }], {}, 2],
    // Given name "민준" three times in class 1, cap ceil(3 / 2) = 2; "서준" alone.
    [
      'GIVEN',
      T_GIVEN,
      [1, 1, 1, 2],
      [{ name: '김민준' }, { name: '이 민준' }, { name: '박민준' }, { name: '최서준' }],
      {},
      1,
    ],
    // Previous class 1: total 3, bounds 1 and 2, held 3 | 0 = 2. The address
    // (spaces removed) is shared by students 1 and 2: total 2, held 2 | 0 = 2.
    [
      'SPREAD',
      T_SPREAD,
      [1, 1, 1, 2],
      [
        { prevClassNo: 1, address: '행복로 1' },
        { prevClassNo: 1, address: '행복로1' },
        { prevClassNo: 1 },
        { prevClassNo: 2 },
      ],
      { address: true },
      4,
    ],
    // Previous class 3 is 2 | 2 (SPREAD 0), but its boys are both in class 1
    // and its girls both in class 2: 2 for each gender.
    [
      'SPREADG',
      T_SPREADG,
      [1, 1, 2, 2],
      [
        { prevClassNo: 3 },
        { prevClassNo: 3 },
        { prevClassNo: 3, gender: 'F' },
        { prevClassNo: 3, gender: 'F' },
      ],
      {},
      4,
    ],
    // Class means 85 and 70 (student 4 has no score), overall mean 240 / 3 = 80:
    // 5 squared plus 10 squared.
    ['SQ', T_SQ, [1, 1, 2, 2], [{ scoreTotal: 80 }, { scoreTotal: 90 }, { scoreTotal: 70 }, {}], {}, 125],
  ])('%s of a small placement', (_name, term, classes, over, options, value) => {
    const { students, mapping } = placed(classes, (i) => over[i] ?? {});
    const rows = rowsOf(students);
    const all = { classCount: Math.max(...classes), ...options };
    expect(evaluateCost(rows, mapping, all)[term]).toBe(value);
    expect(naiveCost(rows, mapping, all)[term]).toBe(value);
  });

  it('isBetterCost: the first non-zero term decides; SQ only beyond 1e-9', () => {
    const d = (over: Record<number, number>) => {
      const v = new Array<number>(TERM_COUNT).fill(0);
      for (const [t, x] of Object.entries(over)) v[Number(t)] = x;
      return v;
    };
    expect(isBetterCost(d({ [T_EQ]: -1, [T_REQ]: 1 }))).toBe(true);
    expect(isBetterCost(d({ [T_REQ]: 1, [T_SPREAD]: -5 }))).toBe(false);
    expect(isBetterCost(d({ [T_SQ]: -0.0000000001 }))).toBe(false);
    expect(isBetterCost(d({ [T_SQ]: -0.001 }))).toBe(true);
    expect(isBetterCost(d({}))).toBe(false);
    expect(compareCost(d({ [T_SQ]: 1 }), d({ [T_SQ]: 1 + 1e-12 }))).toBe(0);
  });
});

/** Random rosters with every feature the cost counts. */
function randomCase(seed: number): { rows: EngineStudent[]; mapping: StudentToBan; options: CostOptions } {
  const rng = createRng(seed);
  const size = 60 + Math.floor(rng() * 30);
  const { students, groups } = generateRoster({ seed, size });
  const k = 2 + Math.floor(rng() * 6);
  const mapping: StudentToBan = {};
  for (const s of students) if (rng() < 0.97) mapping[String(s.id)] = 1 + Math.floor(rng() * k);
  const options: CostOptions = {
    classCount: k,
    basis: rng() < 0.3 ? 'BIRTH' : 'SCORE',
    address: rng() < 0.5,
    userGroupIds: groups.filter(() => rng() < 0.6).map((g) => g.id),
  };
  return { rows: students.map((s) => toEngineStudent(s, groups)), mapping, options };
}

function expectClose(actual: ArrayLike<number>, expected: ArrayLike<number>) {
  expect(actual.length).toBe(expected.length);
  for (let t = 0; t < actual.length; t++) {
    if (t === T_SQ) expect(Math.abs(actual[t] - expected[t])).toBeLessThan(1e-6);
    else expect(actual[t], `term ${t}`).toBe(expected[t]);
  }
}

describe('incremental deltas', () => {
  it('equal the naive evaluation over thousands of random moves and swaps, and undo restores everything', () => {
    let checked = 0;
    for (let seed = 1; seed <= 4; seed++) {
      const { rows, mapping, options } = randomCase(seed);
      const model = new CostModel(rows, mapping, options);
      expectClose(model.evaluate(), naiveCost(rows, mapping, options));
      const rng = createRng(seed * 7919);
      const current: StudentToBan = { ...mapping };
      const delta = new Float64Array(TERM_COUNT);
      const peek = new Float64Array(TERM_COUNT);
      const from = new Int32Array(4);
      let before = naiveCost(rows, current, options);
      for (let step = 0; step < 500; step++) {
        const count = 1 + Math.floor(rng() * 3);
        const movers = new Int32Array(count);
        const targets = new Int32Array(count);
        const used = new Set<number>();
        for (let m = 0; m < count; m++) {
          let i = Math.floor(rng() * model.n);
          while (used.has(i)) i = (i + 1) % model.n;
          used.add(i);
          movers[m] = i;
          targets[m] = 1 + Math.floor(rng() * model.k);
        }
        if (count === 2 && rng() < 0.5) {
          // A swap.
          targets[0] = model.cls[movers[1]];
          targets[1] = model.cls[movers[0]];
        }
        // The non-mutating single-move and swap deltas agree with the full one.
        let peeked: number[] | null = null;
        let eagerBetter: boolean | null = null;
        if (count === 1) {
          model.peekMove(movers[0], targets[0], peek, PEEK_FULL);
          peeked = Array.from(peek);
          model.peekMove(movers[0], targets[0], peek, PEEK_EAGER);
          eagerBetter = isBetterCost(peek);
        } else if (count === 2 && targets[0] === model.cls[movers[1]] && targets[1] === model.cls[movers[0]]) {
          model.peekSwap(movers[0], movers[1], peek, PEEK_FULL);
          peeked = Array.from(peek);
          model.peekSwap(movers[0], movers[1], peek, PEEK_LAZY);
          eagerBetter = isBetterCost(peek);
        }
        model.delta(movers, targets, count, delta, from);
        if (peeked) {
          expectClose(peeked, delta);
          expect(eagerBetter).toBe(isBetterCost(delta));
        }
        const moved: StudentToBan = { ...current };
        for (let m = 0; m < count; m++) moved[String(model.ids[movers[m]])] = targets[m];
        const after = naiveCost(rows, moved, options);
        expectClose(delta, after.map((v, t) => v - before[t]));
        if (rng() < 0.5) {
          model.undo(movers, from, count);
          expectClose(model.evaluate(), before);
        } else {
          Object.assign(current, moved);
          expectClose(model.evaluate(), after);
          before = after;
        }
        checked++;
      }
    }
    expect(checked).toBe(2000);
  }, 60_000);
});

describe('swap verdicts judged in stages', () => {
  const sign = (v: number) => (v < 0 ? 1 : v > 0 ? -1 : 0);
  /** 1 when the first non-zero of the given terms is negative, -1 when positive, 0 when all are zero. */
  const firstOf = (delta: ArrayLike<number>, terms: number[]) => {
    for (const t of terms) if (delta[t] !== 0) return sign(delta[t]);
    return 0;
  };
  const pinnedRule = (d: ArrayLike<number>) => {
    if (d[T_EQ] > 0 || d[T_EQP] > 0 || d[T_EQ2] > 0) return false;
    return firstOf(d, [T_REQ, T_HEAD, T_GENDER, T_RULE]) === 1;
  };

  it('agree with the full delta of the swap while the placement keeps changing', () => {
    let judged = 0;
    for (let seed = 11; seed <= 14; seed++) {
      const { rows, mapping, options } = randomCase(seed);
      const model = new CostModel(rows, mapping, options);
      const rng = createRng(seed * 104729);
      const full = new Float64Array(TERM_COUNT);
      for (let step = 0; step < 1500; step++) {
        const s = Math.floor(rng() * model.n);
        const t = Math.floor(rng() * model.n);
        if (model.cls[s] === model.cls[t]) {
          // Move someone so the class tables must follow the placement.
          model.moveRaw(s, 1 + Math.floor(rng() * model.k));
          continue;
        }
        model.peekSwap(s, t, full, PEEK_FULL);
        const req = model.swapReqChange(s, t);
        expect(req).toBe(full[T_REQ]);
        const noRequests = (i: number) =>
          model.sameStart[i] === model.sameStart[i + 1] &&
          model.diffStart[i] === model.diffStart[i + 1] &&
          model.reqKeyEnd[i] === model.keyStart[i];
        if (noRequests(t)) expect(model.moveReqChange(s, model.cls[t])).toBe(req);
        const first = model.swapFirstVerdict(s, t, req);
        expect(first).toBe(firstOf(full, [T_EQ, T_REQ, T_HEAD, T_GENDER, T_EQP, T_EQ2]));
        if (first === 0) {
          expect(model.firstSpecial).toBe(full[T_SPECIAL]);
          expect(model.swapKeysVerdict(s, t, model.firstSpecial)).toBe(
            firstOf(full, [T_RULE, T_SPREADG, T_SPREAD, T_SPECIAL]),
          );
        }
        expect(model.swapPinnedVerdict(s, t, req)).toBe(pinnedRule(full));
        judged++;
      }
    }
    expect(judged).toBeGreaterThan(4000);
  });
});
