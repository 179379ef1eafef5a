import { describe, expect, it } from 'vitest';
import type { Student } from '../api/types';
import type { StudentToBan } from './classMap';
import { toEngineStudent, type EngineStudent } from './input';
import { balancePrevClassSpread, placeNonRegular, prevClassSpreadCost } from './nonregular';
import { makeGroup, makeStudent } from './testing/roster';

function rows(specs: [number, Partial<Student>][], groups = [] as ReturnType<typeof makeGroup>[]): EngineStudent[] {
  return specs.map(([id, over]) => toEngineStudent(makeStudent({ id, name: `학생${id}`, ...over }), groups));
}

/** Regular students filling classes to the given sizes, ids from 1000. */
function filler(sizes: number[]): { specs: [number, Partial<Student>][]; mapping: StudentToBan } {
  const specs: [number, Partial<Student>][] = [];
  const mapping: StudentToBan = {};
  let id = 1000;
  sizes.forEach((size, i) => {
    for (let n = 0; n < size; n++, id++) {
      specs.push([id, {}]);
      mapping[String(id)] = i + 1;
    }
  });
  return { specs, mapping };
}

describe('placeNonRegular', () => {
  it('keeps classes more than one above the smallest out of the choice', () => {
    // Sizes 25, 27, 26: classes 1 and 3 pass the first part of the key, class 2 does not.
    const { specs, mapping } = filler([25, 27, 26]);
    const all = rows([...specs, [1, { transferType: '전출예정', sameBanIds: [1026] }]]);
    // Its same-request partner (1026) sits in class 2, which is too full.
    const out = placeNonRegular(all, mapping, 3);
    expect(out['1']).toBe(1);
    expect(mapping['1']).toBeUndefined();
  });

  it('follows a same-request partner unless that class holds a different-request partner', () => {
    const { specs, mapping } = filler([5, 5, 5]);
    const toPartner = placeNonRegular(rows([...specs, [1, { transferType: '전출', sameBanIds: [1011] }]]), mapping, 3);
    expect(toPartner['1']).toBe(3);
    const blocked = placeNonRegular(
      rows([...specs, [1, { transferType: '전출', sameBanIds: [1011], diffBanIds: [1012] }]]),
      mapping,
      3,
    );
    expect(blocked['1']).toBe(1);
  });

  it('avoids namesakes unless every other class is worse earlier in the key', () => {
    const { specs, mapping } = filler([5, 5]);
    specs[0][1] = { name: '김민준' }; // class 1
    specs[5][1] = { name: '김 민준' }; // class 2
    const out = placeNonRegular(rows([...specs, [1, { transferType: '정원외', name: '김민준' }]]), mapping, 2);
    expect(out['1']).toBe(1); // both classes hold a namesake: size, then the lowest number
    specs[5][1] = {};
    const out2 = placeNonRegular(rows([...specs, [1, { transferType: '정원외', name: '김민준' }]]), mapping, 2);
    expect(out2['1']).toBe(2);
  });

  it('places in id order, each seeing those placed before it, excluded ones too', () => {
    const { specs, mapping } = filler([3, 3]);
    const out = placeNonRegular(
      rows([...specs, [9, { transferType: '전출' }], [4, { transferType: '정원외', excluded: true }], [5, { excluded: true }]]),
      mapping,
      2,
    );
    expect([out['4'], out['9']]).toEqual([1, 2]);
    expect(out['5']).toBeUndefined();
  });
});

describe('balancePrevClassSpread', () => {
  it('swaps free students of one profile so previous classes spread evenly', () => {
    // Previous class 1 all in new class 1, previous class 2 all in new class 2.
    const specs: [number, Partial<Student>][] = [];
    const mapping: StudentToBan = {};
    for (let i = 1; i <= 8; i++) {
      specs.push([i, { prevClassNo: i <= 4 ? 1 : 2, gender: 'M' }]);
      mapping[String(i)] = i <= 4 ? 1 : 2;
    }
    const all = rows(specs);
    const before = prevClassSpreadCost(all, mapping, 2);
    const swaps = balancePrevClassSpread(all, mapping, { classCount: 2 });
    expect(swaps).toBe(2);
    expect(prevClassSpreadCost(all, mapping, 2)).toBeLessThan(before);
    expect(prevClassSpreadCost(all, mapping, 2)).toBe(0);
  });

  it('never swaps constrained, pinned or mismatched students, and stops at maxSwaps', () => {
    const specs: [number, Partial<Student>][] = [
      [1, { prevClassNo: 1, gender: 'M', sameBanIds: [9] }],
      [2, { prevClassNo: 1, gender: 'M' }], // named by 3
      [3, { prevClassNo: 2, gender: 'M', diffBanIds: [2] }],
      [4, { prevClassNo: 2, gender: 'F' }],
      [5, { prevClassNo: 1, gender: 'M', guideScore: 1 }],
      [6, { prevClassNo: 2, gender: 'M' }], // pinned
      [7, { prevClassNo: 1, gender: 'M' }], // in a group
      [8, { prevClassNo: 2, gender: 'F' }],
    ];
    const group = makeGroup(1, '운동부', [7]);
    const all = rows(specs, [group]);
    const mapping: StudentToBan = { '1': 1, '2': 1, '3': 2, '4': 1, '5': 1, '6': 2, '7': 1, '8': 1 };
    const copy = { ...mapping };
    expect(balancePrevClassSpread(all, mapping, { classCount: 2, pinned: [6] })).toBe(0);
    expect(mapping).toEqual(copy);

    const many: [number, Partial<Student>][] = [];
    const m2: StudentToBan = {};
    for (let i = 1; i <= 20; i++) {
      many.push([i, { prevClassNo: i <= 10 ? 1 : 2, gender: 'F' }]);
      m2[String(i)] = i <= 10 ? 1 : 2;
    }
    expect(balancePrevClassSpread(rows(many), m2, { classCount: 2, maxSwaps: 1 })).toBe(1);
  });
});
