import { describe, expect, it } from 'vitest';
import type { Student } from '../api/types';
import type { StudentToBan } from './classMap';
import { T_AVG, T_EQ, T_REQ, compareCost, type CostOptions } from './cost';
import { naiveCost } from './cost.naive';
import { toEngineStudent, type EngineStudent } from './input';
import { optimizeAssignment } from './optimiser';
import { createRng, generateRoster, makeGroup, makeStudent } from './testing/roster';

function rowsFrom(specs: Partial<Student>[], groups = [] as ReturnType<typeof makeGroup>[]): EngineStudent[] {
  return specs.map((over, i) =>
    toEngineStudent(makeStudent({ id: i + 1, name: `학생${i + 1}`, prevClassNo: null, ...over }), groups),
  );
}

function mappingOf(classes: number[]): StudentToBan {
  const m: StudentToBan = {};
  classes.forEach((c, i) => (m[String(i + 1)] = c));
  return m;
}

describe('optimizeAssignment', () => {
  it('does nothing with one class or nobody to optimise', () => {
    const rows = rowsFrom([{}, {}]);
    const one = mappingOf([1, 1]);
    expect(optimizeAssignment(rows, one, { classCount: 1 })).toEqual({ moves: 0, passes: 0, before: [], after: [] });
    expect(one).toEqual({ '1': 1, '2': 1 });
    const transferring = rowsFrom([{ transferType: '전출' }, { excluded: true }]);
    expect(optimizeAssignment(transferring, mappingOf([1, 2]), { classCount: 2 }).before).toEqual([]);
  });

  it('accepts a move that evens EQ even though it splits a same-request pair', () => {
    // Class 1 holds both guidance students; 1 and 3 asked to share a class.
    const rows = rowsFrom([
      { guideScore: 1, sameBanIds: [3], gender: 'M' },
      { guideScore: 1, gender: 'M' },
      { gender: 'M' },
      { gender: 'M' },
    ]);
    const mapping = mappingOf([1, 1, 1, 2]);
    const result = optimizeAssignment(rows, mapping, { classCount: 2, maxPasses: 1 });
    expect(result.before[T_EQ]).toBe(2);
    expect(result.after[T_EQ]).toBe(0);
    expect(mapping['1'] === mapping['2']).toBe(false);
  });

  // Each case has a placement of cost zero that only its kind of change reaches.
  it.each<[string, Partial<Student>[], number[]]>([
    // Sizes 3 and 1: no swap or exchange changes a size, one move evens them.
    ['a single move', [{}, {}, {}, {}], [1, 1, 1, 2]],
    // Boys in class 1, girls in class 2: every single move unbalances the
    // sizes (HEAD comes before GENDER), a boy-girl swap evens both.
    ['a swap', [{ gender: 'M' }, { gender: 'M' }, { gender: 'F' }, { gender: 'F' }], [1, 1, 2, 2]],
    // Once a move and a swap have evened the guidance students, girl 1 must
    // join boy 2 in class 1. Exchanging her for girl 5 puts 5 beside boy 3,
    // whom she must not share a class with; the chain clears that by also
    // swapping 3 with the other guidance boy 4.
    [
      'a chained swap',
      [
        { gender: 'F', sameBanIds: [2] },
        { gender: 'M' },
        { gender: 'M', guideScore: 1 },
        { gender: 'M', guideScore: 1 },
        { gender: 'F', diffBanIds: [3] },
      ],
      [1, 2, 1, 1, 1],
    ],
  ])('reaches the best placement where it takes %s', (_kind, specs, start) => {
    const result = optimizeAssignment(rowsFrom(specs), mappingOf(start), { classCount: 2 });
    expect(result.before.some((v) => v > 0)).toBe(true);
    expect(result.after).toEqual(new Array<number>(result.after.length).fill(0));
  });

  it('never moves pinned students while the hard terms are zero, except equal-rank pairs at the pin levels', () => {
    // Balanced sizes and genders, two guidance students pinned together in class 1.
    const specs: Partial<Student>[] = [
      { guideScore: 1, gender: 'M' },
      { guideScore: 1, gender: 'M' },
      { gender: 'F' },
      { gender: 'M' },
      { gender: 'M' },
      { gender: 'F' },
    ];
    const rows = rowsFrom(specs);
    const fixed = mappingOf([1, 1, 1, 2, 2, 2]);
    const pinnedRank = new Map([
      [1, 2],
      [2, 2],
    ]);
    // Ranks 2 are swappable only among themselves, and both sit in class 1: nothing helps EQ.
    const kept = { ...fixed };
    optimizeAssignment(rows, kept, { classCount: 2, pinned: [1, 2], pinnedRank });
    expect([kept['1'], kept['2']]).toEqual([1, 1]);

    // A pinned rank-2 boy in class 2 lets the pin level swap two equal ranks.
    const rows2 = rowsFrom([...specs, { gender: 'M' }]);
    const start = mappingOf([1, 1, 1, 2, 2, 2, 2]);
    const ranks = new Map([
      [1, 2],
      [2, 2],
      [7, 2],
    ]);
    const result = optimizeAssignment(rows2, start, { classCount: 2, pinned: [1, 2, 7], pinnedRank: ranks });
    expect(result.after[T_EQ]).toBe(0);
    expect(start['7']).toBe(1);

    // With protectTopRank left on, rank-1 pins never swap among themselves.
    const rank1 = new Map([
      [1, 1],
      [2, 1],
      [7, 1],
    ]);
    const locked = mappingOf([1, 1, 1, 2, 2, 2, 2]);
    optimizeAssignment(rows2, locked, { classCount: 2, pinned: [1, 2, 7], pinnedRank: rank1 });
    expect([locked['1'], locked['2'], locked['7']]).toEqual([1, 1, 2]);
    const unlocked = mappingOf([1, 1, 1, 2, 2, 2, 2]);
    optimizeAssignment(rows2, unlocked, { classCount: 2, pinned: [1, 2, 7], pinnedRank: rank1, protectTopRank: false });
    expect(unlocked['7']).toBe(1);
  });

  it('never makes the cost worse and reports the cost of the mapping it leaves', () => {
    for (let seed = 1; seed <= 4; seed++) {
      const { students, groups } = generateRoster({ seed, size: 120 });
      const rows = students.map((s) => toEngineStudent(s, groups));
      const rng = createRng(seed);
      const k = 3 + seed;
      const mapping: StudentToBan = {};
      for (const s of students) mapping[String(s.id)] = 1 + Math.floor(rng() * k);
      const options: CostOptions = { classCount: k, userGroupIds: [1, 2], basis: seed % 2 ? 'SCORE' : 'BIRTH' };
      const untouched = students.filter((s) => s.excluded || s.transferType).map((s) => [s.id, mapping[String(s.id)]]);
      const result = optimizeAssignment(rows, mapping, options);
      expect(compareCost(result.after, result.before)).toBeLessThanOrEqual(0);
      expect(compareCost(naiveCost(rows, mapping, options), result.after)).toBe(0);
      expect(result.after[T_REQ]).toBeLessThanOrEqual(result.before[T_REQ] + result.before[T_EQ]);
      for (const [id, c] of untouched) expect(mapping[String(id)]).toBe(c);
    }
  });

  it('reaches the exact optimum on the terms above AVG for tiny instances, and a local optimum below', () => {
    const zeros = new Array<number>(T_AVG).fill(0);
    for (const [n, k, seed] of [
      [8, 3, 1],
      [8, 3, 2],
      [7, 3, 5],
      [12, 2, 3],
      [10, 2, 4],
    ] as const) {
      const rng = createRng(seed * 101);
      const specs: Partial<Student>[] = Array.from({ length: n }, (_, i) => ({
        gender: rng() < 0.5 ? 'M' : 'F',
        prevClassNo: 1 + Math.floor(rng() * 3),
        scoreTotal: Math.round(50 + rng() * 50),
        guideScore: rng() < 0.25 ? 1 + Math.floor(rng() * 3) : 0,
        studyScore: rng() < 0.2 ? 1 : 0,
        name: rng() < 0.2 ? '김민준' : `학생${i + 1}`,
        sameBanIds: rng() < 0.15 ? [1 + Math.floor(rng() * n)] : [],
        diffBanIds: rng() < 0.15 ? [1 + Math.floor(rng() * n)] : [],
      }));
      const rows = rowsFrom(specs);
      const options: CostOptions = { classCount: k };
      const start = mappingOf(specs.map((_, i) => (i % k) + 1));
      const startCost = naiveCost(rows, start, options);
      const result = optimizeAssignment(rows, start, options);
      // Brute force over every assignment with the naive evaluator.
      let best: number[] | null = null;
      const classes = new Array<number>(n).fill(1);
      for (;;) {
        const cost = naiveCost(rows, mappingOf(classes), options);
        if (best === null || compareCost(cost, best) < 0) best = cost;
        let i = 0;
        while (i < n && classes[i] === k) classes[i++] = 1;
        if (i === n) break;
        classes[i]++;
      }
      const gap = result.after.map((v, t) => +(v - best![t]).toFixed(4));
      const label = `n=${n} k=${k} seed=${seed}: start ${startCost.join(' ')}, gap ${gap.join(' ')}`;
      expect(gap.slice(0, T_AVG), label).toEqual(zeros);
      // Class means at most 2.5 points further apart than they could be.
      expect(gap[T_AVG], label).toBeLessThanOrEqual(25);
      // No single move or swap of the result is better.
      const final = specs.map((_, i) => start[String(i + 1)]);
      for (let s = 0; s < n; s++) {
        for (let c = 1; c <= k; c++) {
          if (c === final[s]) continue;
          const moved = [...final];
          moved[s] = c;
          expect(compareCost(naiveCost(rows, mappingOf(moved), options), result.after), `${label}: move ${s + 1} to ${c}`).toBeGreaterThanOrEqual(0);
        }
        for (let t = s + 1; t < n; t++) {
          if (final[s] === final[t]) continue;
          const swapped = [...final];
          [swapped[s], swapped[t]] = [final[t], final[s]];
          expect(compareCost(naiveCost(rows, mappingOf(swapped), options), result.after), `${label}: swap ${s + 1} and ${t + 1}`).toBeGreaterThanOrEqual(0);
        }
      }
    }
  }, 60_000);

  it('is deterministic', () => {
    const { students, groups } = generateRoster({ seed: 9, size: 150 });
    const rows = students.map((s) => toEngineStudent(s, groups));
    const base: StudentToBan = {};
    students.forEach((s, i) => (base[String(s.id)] = (i % 5) + 1));
    const a = { ...base };
    const b = { ...base };
    const ra = optimizeAssignment(rows, a, { classCount: 5 });
    const rb = optimizeAssignment(rows, b, { classCount: 5 });
    expect(a).toEqual(b);
    expect(ra).toEqual(rb);
  });
});
