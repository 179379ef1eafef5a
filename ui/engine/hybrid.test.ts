import { describe, expect, it } from 'vitest';
import { criteriaFor, type HybridConfig } from './config';
import {
  buildBanStats,
  compareNullsLast,
  criteriaComparator,
  placeEqualDistributed,
  placeFixedRanks,
  placeRest,
  runHybridPlacement,
  type Placement,
} from './hybrid';
import type { HybridStudent } from './input';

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

function config(k: number, over: Partial<HybridConfig> = {}): HybridConfig {
  return {
    classCount: k,
    criteria: criteriaFor('GRADE'),
    classNameType: 'NUMBER',
    customClassNames: [],
    fixed: { rank: 1, maleRule: 0, femaleRule: 1 },
    ...over,
  };
}

describe('orderings', () => {
  it('puts absent values last, and first under DESC', () => {
    expect([3, null, 1, undefined, 2].sort(compareNullsLast)).toEqual([1, 2, 3, null, undefined]);
    const rows = [hrow(1, { scoreTotal: 50 }), hrow(2), hrow(3, { scoreTotal: 90 })];
    expect([...rows].sort(criteriaComparator(config(2))).map((r) => r.id)).toEqual([2, 3, 1]);
  });

  it('orders birth dates with the id as tie-break and keeps input order on full ties', () => {
    const cmp = criteriaComparator({ criteria: criteriaFor('BIRTHDAY') });
    const rows = [hrow(9, { birth: '20150301' }), hrow(4, { birth: '20150301' }), hrow(5, { birth: '20140101' })];
    expect([...rows].sort(cmp).map((r) => r.id)).toEqual([5, 4, 9]);
    const byName = criteriaComparator({ criteria: criteriaFor('NAME') });
    const same = [hrow(7, { name: '가' }), hrow(3, { name: '가' })];
    expect([...same].sort(byName).map((r) => r.id)).toEqual([7, 3]);
  });
});

describe('fixed ranks', () => {
  // Four previous classes, two boys and two girls each, scores falling with the id.
  const rows: HybridStudent[] = [];
  for (let prev = 1; prev <= 4; prev++) {
    for (let i = 0; i < 4; i++) {
      const id = prev * 10 + i;
      rows.push(hrow(id, { prevClass: prev, gender: i < 2 ? 'M' : 'F', scoreTotal: 100 - i }));
    }
  }

  it('sends the top students of each previous class to classes by the rule', () => {
    const mapping: Placement = new Map();
    const fixed = placeFixedRanks(rows, config(3, { fixed: { rank: 2, maleRule: 0, femaleRule: 1 } }), mapping);
    const classesOf = (ids: number[]) => ids.map((id) => mapping.get(id));
    expect(classesOf([10, 11])).toEqual([1, 2]);
    expect(classesOf([12, 13])).toEqual([2, 3]);
    expect(classesOf([40, 41])).toEqual([1, 2]);
    expect(classesOf([42, 43])).toEqual([2, 3]);
    expect(fixed.size).toBe(16);
  });

  it('rank 100 fixes everyone with a previous class; rank 0 fixes nobody', () => {
    const extra = [...rows, hrow(99, { prevClass: null })];
    const all: Placement = new Map();
    expect(placeFixedRanks(extra, config(3, { fixed: { rank: 100, maleRule: 0, femaleRule: 1 } }), all).size).toBe(16);
    expect(all.has(99)).toBe(false);
    const none: Placement = new Map();
    expect(placeFixedRanks(rows, config(3, { fixed: { rank: 0, maleRule: 0, femaleRule: 1 } }), none).size).toBe(0);
    expect(none.size).toBe(0);
  });

  it('under GRADE a student without a score is fixed first', () => {
    const mapping: Placement = new Map();
    const list = [hrow(1, { scoreTotal: 90 }), hrow(2, { scoreTotal: null }), hrow(3, { scoreTotal: 80 })];
    placeFixedRanks(list, config(3), mapping);
    expect([...mapping.keys()]).toEqual([2]);
  });
});

describe('attribute buckets and the rest', () => {
  it('places a student with two kinds in the first bucket and counts it in the second', () => {
    const mapping: Placement = new Map();
    const rows = [
      hrow(1, { equalDistributes: ['MULTI_CULTURE', 'BEHAVIOR'] }),
      hrow(2, { equalDistributes: ['BEHAVIOR'] }),
      hrow(3, { equalDistributes: ['BEHAVIOR'] }),
    ];
    placeEqualDistributed(rows, config(3), mapping);
    // 1 goes to class 1 for MULTI_CULTURE; BEHAVIOR then sees class 1 taken.
    expect([...mapping.entries()]).toEqual([
      [1, 1],
      [2, 2],
      [3, 3],
    ]);
  });

  it('handles the bucket of group 10 before that of group 9', () => {
    const mapping: Placement = new Map([[50, 1]]);
    const rows = [hrow(1, { groupKeys: ['9'] }), hrow(2, { groupKeys: ['10'] })];
    placeEqualDistributed(rows, config(2), mapping);
    expect([...mapping.keys()]).toEqual([50, 2, 1]);
  });

  it('ignores the genders placed before the last step', () => {
    // Only boys fixed in class 1: the first girl goes to the class with fewest students.
    const mapping: Placement = new Map([
      [1, 1],
      [2, 1],
    ]);
    placeRest([hrow(3, { gender: 'F' }), hrow(4, { gender: 'M' })], config(2), mapping);
    expect(mapping.get(3)).toBe(2);
    expect(mapping.get(4)).toBe(2);
  });

  it('gives every active student a class and leaves excluded rows out', () => {
    const rows = Array.from({ length: 30 }, (_, i) =>
      hrow(i + 1, {
        prevClass: (i % 3) + 1,
        gender: i % 2 ? 'F' : 'M',
        scoreTotal: 50 + i,
        excluded: i === 29,
        equalDistributes: i % 7 === 0 ? ['WELFARE'] : [],
      }),
    );
    const { studentToBan, warnings } = runHybridPlacement(rows, config(3));
    expect(Object.keys(studentToBan)).toHaveLength(29);
    expect(studentToBan['30']).toBeUndefined();
    expect(warnings).toEqual([]);
  });

  it('refuses unusable input', () => {
    expect(() => runHybridPlacement([], config(2))).toThrow('학생 목록이 비어있습니다');
    expect(() => runHybridPlacement([hrow(1)], config(2))).toThrow('학생 수(1) 가 반 개수(2) 보다 적습니다');
  });
});

describe('class statistics', () => {
  it('counts each class, with null averages for empty and single-score classes', () => {
    const rows = [
      hrow(1, { gender: 'M', scoreTotal: 80, equalDistributes: ['WELFARE'] }),
      hrow(2, { gender: 'F', scoreTotal: 60, equalDistributes: ['BEHAVIOR', 'WELFARE'] }),
      hrow(3, { gender: 'F', scoreTotal: null }),
      hrow(4, { gender: 'M', scoreTotal: 75 }),
    ];
    const stats = buildBanStats(rows, 3, { '1': 1, '2': 1, '3': 1, '4': 2 }, 'KOREAN', []);
    expect(stats[0]).toEqual({
      banNumber: 1,
      banName: '가반',
      totalCount: 3,
      maleCount: 1,
      femaleCount: 2,
      avgScore: 70,
      scoreStdDev: 10,
      specialCounts: { WELFARE: 2, BEHAVIOR: 1 },
    });
    expect(Object.keys(stats[0].specialCounts)).toEqual(['WELFARE', 'BEHAVIOR']);
    expect(stats[1]).toMatchObject({ totalCount: 1, avgScore: 75, scoreStdDev: null });
    expect(stats[2]).toMatchObject({ banName: '다반', totalCount: 0, avgScore: null, scoreStdDev: null, specialCounts: {} });
  });
});
