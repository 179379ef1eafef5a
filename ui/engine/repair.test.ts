import { describe, expect, it } from 'vitest';
import type { Placement } from './hybrid';
import type { HybridStudent } from './input';
import {
  balanceGenders,
  balanceHeadCounts,
  balanceScoreAverages,
  joinSameClassChains,
  moveSameClassClusters,
  repairAssignment,
  separateDiffClassPairs,
} from './repair';

function hrow(id: number, over: Partial<HybridStudent> = {}): HybridStudent {
  return {
    id,
    name: `학생${id}`,
    gender: 'M',
    prevClass: 1,
    scoreTotal: null,
    birth: null,
    equalDistributes: [],
    sameBanWith: null,
    diffBanFrom: null,
    excluded: false,
    ...over,
  };
}

/** Rows and a placement from per-class size lists; ids run from 1 in class order. */
function classesOf(sizes: number[], over: (id: number, c: number) => Partial<HybridStudent> = () => ({})) {
  const rows: HybridStudent[] = [];
  const mapping: Placement = new Map();
  let id = 1;
  sizes.forEach((size, i) => {
    for (let n = 0; n < size; n++, id++) {
      rows.push(hrow(id, over(id, i + 1)));
      mapping.set(id, i + 1);
    }
  });
  return { rows, mapping };
}

const sizes = (mapping: Placement, k: number) =>
  Array.from({ length: k }, (_, i) => [...mapping.values()].filter((c) => c === i + 1).length);

describe('repair passes', () => {
  it('joins a same-class ring into its lowest class, protected members included', () => {
    const rows = [hrow(1, { sameBanWith: 2 }), hrow(2, { sameBanWith: 3 }), hrow(3, { sameBanWith: 1 })];
    const mapping: Placement = new Map([
      [1, 3],
      [2, 1],
      [3, 2],
    ]);
    joinSameClassChains(rows, mapping);
    expect([...mapping.values()]).toEqual([1, 1, 1]);
    // Placement order is kept.
    expect([...mapping.keys()]).toEqual([1, 2, 3]);
  });

  it('reports a different-class pair it cannot separate', () => {
    const alone = [hrow(1, { diffBanFrom: 2 }), hrow(2, { diffBanFrom: 1 })];
    const warnings: string[] = [];
    separateDiffClassPairs(alone, new Map([[1, 1], [2, 1]]), warnings, new Set());
    expect(warnings[0]).toBe('diffBan 분리 실패: 학생 1(학생1) ↔ 학생 2 (대체 반 없음)');

    const linked = [...alone, hrow(3, { equalDistributes: ['WELFARE'] }), hrow(4, { sameBanWith: 3 })];
    const mapping: Placement = new Map([[1, 2], [2, 2], [3, 1], [4, 1]]);
    const w2: string[] = [];
    separateDiffClassPairs(linked, mapping, w2, new Set());
    expect(w2[0]).toBe('diffBan 분리 실패: 학생 1(학생1) ↔ 학생 2 (swap 대상 없음)');
    expect([mapping.get(1), mapping.get(2)]).toEqual([2, 2]);
  });

  it('trades a different-class student with a free student so sizes stay equal', () => {
    const rows = [hrow(1, { diffBanFrom: 2 }), hrow(2, { diffBanFrom: 1 }), hrow(3), hrow(4)];
    const mapping: Placement = new Map([[1, 2], [2, 2], [3, 1], [4, 1]]);
    const warnings: string[] = [];
    separateDiffClassPairs(rows, mapping, warnings, new Set([1]));
    expect(warnings).toEqual([]);
    expect([mapping.get(1), mapping.get(2), mapping.get(3), mapping.get(4)]).toEqual([1, 2, 2, 1]);
  });

  it('evens head counts 30, 28, 29 with one move, and stops at 50 moves', () => {
    const a = classesOf([30, 28, 29]);
    balanceHeadCounts(a.rows, 3, a.mapping, new Set());
    expect(sizes(a.mapping, 3)).toEqual([29, 29, 29]);
    const b = classesOf([200, 0]);
    balanceHeadCounts(b.rows, 2, b.mapping, new Set());
    expect(sizes(b.mapping, 2)).toEqual([150, 50]);
  });

  it('swaps one free boy and one free girl between the classes with most boys and most girls', () => {
    // Boys 8, 6, 7 and girls 6, 8, 7.
    const boys = [8, 6, 7];
    const { rows, mapping } = classesOf([14, 14, 14], (id, c) => {
      const index = id - 1 - (c - 1) * 14;
      return { gender: index < boys[c - 1] ? 'M' : 'F' };
    });
    balanceGenders(rows, 3, mapping, new Set());
    const count = (c: number, g: string) => rows.filter((r) => r.gender === g && mapping.get(r.id) === c).length;
    expect([1, 2, 3].map((c) => count(c, 'M'))).toEqual([7, 7, 7]);
    expect(mapping.get(1)).toBe(2); // the first free boy of class 1
    expect(mapping.get(15 + 6)).toBe(1); // the first girl of class 2
  });

  it('moves score means 80 and 70 to 76 and 74 with the widest same-profile pair', () => {
    // Two classes of 20: candidates 95 and 100 in H, 55 and 20 in L; the rest are linked.
    const rows: HybridStudent[] = [];
    const mapping: Placement = new Map();
    const add = (id: number, c: number, score: number, linked: boolean) => {
      rows.push(hrow(id, { scoreTotal: score, sameBanWith: linked ? id : null }));
      mapping.set(id, c);
    };
    add(1, 1, 95, false);
    add(2, 1, 100, false);
    for (let i = 0; i < 18; i++) add(10 + i, 1, i === 0 ? 79 : 78, true); // sum 1405
    add(3, 2, 55, false);
    add(4, 2, 20, false);
    for (let i = 0; i < 18; i++) add(40 + i, 2, i === 0 ? 67 : 74, true); // sum 1325
    balanceScoreAverages(rows, 2, mapping, new Set());
    const mean = (c: number) => {
      const s = rows.filter((r) => mapping.get(r.id) === c);
      return s.reduce((a, r) => a + r.scoreTotal!, 0) / s.length;
    };
    expect(mean(1)).toBeCloseTo(76, 9);
    expect(mean(2)).toBeCloseTo(74, 9);
    expect([mapping.get(2), mapping.get(4)]).toEqual([2, 1]);
  });

  it('trades the first high student with the first low student of the same profile and the lowest score', () => {
    // Class 1 holds 2 and 3 (90 each), class 2 holds 1, 4, 5, 6. Pairs 2-5, 2-6 and 3-4 all differ by 40:
    // 2 comes first among the high students, 5 before 6; 1 is a girl and 4 has another attribute kind.
    const rows = [
      hrow(1, { gender: 'F', scoreTotal: 40 }),
      hrow(2, { scoreTotal: 90 }),
      hrow(3, { scoreTotal: 90, equalDistributes: ['WELFARE'] }),
      hrow(4, { scoreTotal: 50, equalDistributes: ['WELFARE'] }),
      hrow(5, { scoreTotal: 50 }),
      hrow(6, { scoreTotal: 50 }),
    ];
    const mapping: Placement = new Map([[1, 2], [2, 1], [3, 1], [4, 2], [5, 2], [6, 2]]);
    balanceScoreAverages(rows, 2, mapping, new Set());
    // The next best trade (3 with 4) would widen the gap again, so it is not made.
    expect([...mapping]).toEqual([[1, 2], [2, 2], [3, 1], [4, 2], [5, 1], [6, 2]]);
  });

  it('leaves means alone when the best swap would widen the gap or the gap is below 0.5', () => {
    const rows = [hrow(1, { scoreTotal: 100 }), hrow(2, { scoreTotal: 60 }), hrow(3, { scoreTotal: 90 }), hrow(4, { scoreTotal: 50 })];
    const mapping: Placement = new Map([[1, 1], [2, 1], [3, 2], [4, 2]]);
    balanceScoreAverages(rows, 2, mapping, new Set());
    expect([...mapping.values()]).toEqual([1, 1, 2, 2]);
    const close = [hrow(1, { scoreTotal: 75.4 }), hrow(2, { scoreTotal: 75.0 })];
    const m2: Placement = new Map([[1, 1], [2, 2]]);
    balanceScoreAverages(close, 2, m2, new Set());
    expect([...m2.values()]).toEqual([1, 2]);
  });

  it('trades a same-class cluster of the fullest class for free students of the emptiest', () => {
    // Class 1 holds 6 with the cluster {2, 3}; class 2 holds 3 free students.
    const rows = [
      hrow(1),
      hrow(2, { sameBanWith: 3 }),
      hrow(3, { sameBanWith: 2 }),
      hrow(4),
      hrow(5),
      hrow(6),
      hrow(7),
      hrow(8, { equalDistributes: ['WELFARE'] }),
      hrow(9),
    ];
    const mapping: Placement = new Map([[1, 1], [2, 1], [3, 1], [4, 1], [5, 1], [6, 1], [8, 2], [7, 2], [9, 2]]);
    moveSameClassClusters(rows, 2, mapping, new Set());
    // The cluster goes to class 2; the first two free students there (placement order 7, 9) come to class 1.
    expect([2, 3].map((id) => mapping.get(id))).toEqual([2, 2]);
    expect([7, 9, 8].map((id) => mapping.get(id))).toEqual([1, 1, 2]);
    expect(sizes(mapping, 2)).toEqual([6, 3]);
  });

  it('never chooses protected students as free', () => {
    const { rows, mapping } = classesOf([5, 1]);
    repairAssignment(rows, { classCount: 2 }, mapping, [], new Set([1, 2, 3, 4, 5]));
    expect(sizes(mapping, 2)).toEqual([5, 1]);
  });
});
