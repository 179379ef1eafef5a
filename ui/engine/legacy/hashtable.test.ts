import { describe, expect, it } from 'vitest';
import {
  LegacyHashSet,
  LegacyHashtable,
  allValuesEqual,
  curBanKey,
  minPrevClassCount,
  minValueEntry,
  minValueKeys,
  minValueKeysAmong,
  pickCurBanSwap,
  pickCurBanSwapAll,
  stringHashCode,
} from './hashtable';

function counter(values: Record<number, number>): LegacyHashtable<number, number> {
  const t = new LegacyHashtable<number, number>();
  for (const [k, v] of Object.entries(values)) t.put(Number(k), v);
  return t;
}

/** A previous-class counter of classes 1..k and previous classes 1..p, put class by class. */
function curBanCounter(k: number, p: number, value: (c: number, q: number) => number): LegacyHashtable<string, number> {
  const t = new LegacyHashtable<string, number>();
  for (let c = 1; c <= k; c++) for (let q = 1; q <= p; q++) t.put(curBanKey(c, String(q)), value(c, q));
  return t;
}

describe('stringHashCode', () => {
  it.each([
    ['', 0],
    ['abc', 96354],
    ['1@1', 49 * 961 + 64 * 31 + 49],
    // Wraps to a signed 32-bit integer.
    ['polygenelubricants', -2147483648],
    ['김민준', 0xae40 * 961 + 0xbbfc * 31 + 0xc900],
  ])('hashes %j to %i', (text, hash) => {
    expect(stringHashCode(text)).toBe(hash | 0);
  });
});

describe('LegacyHashtable', () => {
  it('grows once at the ninth key, to capacity 23, and walks 9..1', () => {
    const t = new LegacyHashtable<number, number>();
    for (let k = 1; k <= 8; k++) t.put(k, k * 10);
    expect(t.capacity).toBe(11);
    t.put(9, 90);
    expect(t.capacity).toBe(23);
    expect(t.keys()).toEqual([9, 8, 7, 6, 5, 4, 3, 2, 1]);
    expect(t.values()).toEqual([90, 80, 70, 60, 50, 40, 30, 20, 10]);
    expect(t.size).toBe(9);
  });

  it('grows 11, 23, 47, 95, 191', () => {
    const t = new LegacyHashtable<number, number>();
    const seen: number[] = [t.capacity];
    for (let k = 0; k < 143; k++) {
      t.put(k, k);
      if (t.capacity !== seen[seen.length - 1]) seen.push(t.capacity);
    }
    expect(seen).toEqual([11, 23, 47, 95, 191]);
  });

  it('replaces the value of a present key in place', () => {
    const t = counter({ 1: 0, 2: 0, 3: 0 });
    t.put(2, 7);
    expect(t.entries()).toEqual([
      [3, 0],
      [2, 7],
      [1, 0],
    ]);
    expect(t.size).toBe(3);
  });

  it('walks the counter keys of 4 classes and 3 previous classes class by class, previous classes descending', () => {
    const t = curBanCounter(4, 3, () => 0);
    expect(t.capacity).toBe(23);
    expect(t.keys()).toEqual(['1@3', '1@2', '1@1', '2@3', '2@2', '2@1', '3@3', '3@2', '3@1', '4@3', '4@2', '4@1']);
  });

  it('walks k..1 again after clear, whatever capacity it reached', () => {
    const t = new LegacyHashtable<number, number>();
    for (let k = 1; k <= 40; k++) t.put(k, k);
    t.clear();
    expect(t.size).toBe(0);
    for (let k = 1; k <= 5; k++) t.put(k, 0);
    expect(t.keys()).toEqual([5, 4, 3, 2, 1]);
  });

  it('keeps a number and a text of the same value apart', () => {
    const t = new LegacyHashtable<number | string, string>();
    t.put(3, 'number');
    t.put('3', 'text');
    expect(t.get(3)).toBe('number');
    expect(t.get('3')).toBe('text');
    expect(t.containsKey(4)).toBe(false);
    expect(t.getOrDefault(4, 'none')).toBe('none');
    expect(t.size).toBe(2);
  });
});

describe('LegacyHashSet', () => {
  it('holds 12 texts in 16 buckets and doubles at the 13th', () => {
    const s = new LegacyHashSet();
    for (let i = 1; i <= 12; i++) s.add(String(i));
    expect(s.bucketCount).toBe(16);
    s.add('12');
    expect(s.size).toBe(12);
    s.add('13');
    expect(s.bucketCount).toBe(32);
    expect(s.size).toBe(13);
    expect(s.has('7')).toBe(true);
    expect(s.has('14')).toBe(false);
  });

  it('walks its buckets from the first up', () => {
    const s = new LegacyHashSet();
    // "10" hashes to 1567 (bucket 15 of 16), "2" to 50 (bucket 2), "1" to 49 (bucket 1).
    for (const t of ['10', '2', '1']) s.add(t);
    expect(s.values()).toEqual(['1', '2', '10']);
  });
});

describe('reductions', () => {
  it('takes the highest class among equal counts', () => {
    const t = counter({ 1: 5, 2: 4, 3: 4 });
    expect(minValueEntry(t)).toEqual([3, 4]);
    expect(minValueKeys(t)).toEqual([3, 2]);
    expect(minValueEntry(new LegacyHashtable<number, number>())).toBeNull();
  });

  it('narrows a key list in its own order, a missing key counting as the sentinel', () => {
    const t = counter({ 1: 2, 2: 1, 3: 1, 4: 0 });
    expect(minValueKeysAmong(t, [2, 3, 1])).toEqual([2, 3]);
    expect(minValueKeysAmong(t, [9, 1])).toEqual([1]);
    expect(minValueKeysAmong(t, [])).toEqual([]);
  });

  it('reads the smallest count of one previous class over the classes', () => {
    const t = curBanCounter(3, 2, (c, q) => c * 10 + q);
    expect(minPrevClassCount(t, '2', 3)).toBe(12);
    expect(minPrevClassCount(t, '7', 3)).toBe(2147483647);
  });

  it('tells whether all values are equal', () => {
    expect(allValuesEqual(counter({ 1: 2, 2: 2 }))).toBe(true);
    expect(allValuesEqual(counter({ 1: 2, 2: 3 }))).toBe(false);
    expect(allValuesEqual(new LegacyHashtable<number, number>())).toBe(true);
  });
});

describe('pickCurBanSwap', () => {
  it('returns nothing when no previous class differs by 2 or more between two classes', () => {
    expect(pickCurBanSwap(curBanCounter(3, 3, (c, q) => (c === q ? 2 : 1)), 'M')).toEqual({});
  });

  it('returns nothing when the other class holds no other previous class twice', () => {
    // Previous class 1: 3 in class 1, 0 in class 2; class 2 holds 1 of previous class 2.
    const t = curBanCounter(2, 2, (c, q) => (c === 1 && q === 1 ? 3 : c === 2 && q === 2 ? 1 : 0));
    expect(pickCurBanSwap(t, 'M')).toEqual({});
  });

  it('pairs the largest surplus with the best way back', () => {
    // Class 1 holds previous class 1 four times, class 2 once; class 2 holds previous class 2 three times.
    const values: Record<string, number> = { '1@1': 4, '1@2': 1, '2@1': 1, '2@2': 3 };
    const t = curBanCounter(2, 2, (c, q) => values[`${c}@${q}`]);
    expect(pickCurBanSwap(t, 'F')).toEqual({
      MaxKey1: '1@1',
      MinKey1: '2@1',
      MaxKey2: '2@2',
      MinKey2: '1@2',
      Gender1: 'F',
      Gender2: 'F',
    });
  });

  it('on both genders picks the gender with the larger difference and relaxes the threshold to 1', () => {
    const all: Record<string, number> = { '1@1': 4, '1@2': 1, '2@1': 1, '2@2': 2 };
    const male: Record<string, number> = { '1@1': 1, '1@2': 0, '2@1': 1, '2@2': 1 };
    const female: Record<string, number> = { '1@1': 3, '1@2': 1, '2@1': 0, '2@2': 1 };
    const pick = pickCurBanSwapAll(
      curBanCounter(2, 2, (c, q) => all[`${c}@${q}`]),
      curBanCounter(2, 2, (c, q) => male[`${c}@${q}`]),
      curBanCounter(2, 2, (c, q) => female[`${c}@${q}`]),
    );
    // The girls differ more (3 against 0); "2@2" holds one girl only, found with t = 1.
    expect(pick).toEqual({ MaxKey1: '1@1', MinKey1: '2@1', MaxKey2: '2@2', MinKey2: '1@2', Gender1: 'M', Gender2: 'M' });
  });
});
