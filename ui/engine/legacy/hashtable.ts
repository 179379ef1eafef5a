// The automatic engine's own containers. The engine takes many decisions by
// walking them ("the first class with the fewest ..."), so their iteration
// order is part of its behaviour: a chained table that grows 11, 23, 47, ...
// and walks its buckets from the last one down, and a power-of-two hash set
// that walks from the first bucket up. Neither may be replaced by a Map.

/** 31-based string hash over UTF-16 code units, wrapped to a signed 32-bit integer. */
export function stringHashCode(s: string): number {
  let h = 0;
  for (let i = 0; i < s.length; i++) h = (Math.imul(31, h) + s.charCodeAt(i)) | 0;
  return h;
}

export type LegacyKey = number | string;

/** A number hashes to itself (as a signed 32-bit integer), a text with `stringHashCode`. */
function keyHash(key: LegacyKey): number {
  return typeof key === 'number' ? key | 0 : stringHashCode(key);
}

interface Entry<K, V> {
  hash: number;
  key: K;
  value: V;
  next: Entry<K, V> | null;
}

const LOAD_FACTOR = 0.75;

/**
 * Chained hash table: new entries go to the head of their chain, growth is
 * 2n + 1 with the old buckets re-linked from the last down, and every walk
 * visits the buckets from the last index down to 0, each chain head to tail.
 * Keys are equal only when type and value are: 3 and "3" are different keys.
 */
export class LegacyHashtable<K extends LegacyKey, V> {
  private table: (Entry<K, V> | null)[];
  private count = 0;
  private threshold: number;
  /** Changes whenever a key enters, the table grows or it is cleared: the walk order is kept while it stays. */
  layout = 0;

  constructor(initialCapacity = 11) {
    this.table = new Array<Entry<K, V> | null>(initialCapacity).fill(null);
    this.threshold = Math.floor(initialCapacity * LOAD_FACTOR);
  }

  get capacity(): number {
    return this.table.length;
  }

  get size(): number {
    return this.count;
  }

  private indexOf(hash: number): number {
    return (hash & 0x7fffffff) % this.table.length;
  }

  private find(key: K): Entry<K, V> | null {
    const hash = keyHash(key);
    for (let e = this.table[this.indexOf(hash)]; e !== null; e = e.next) {
      if (e.hash === hash && e.key === key) return e;
    }
    return null;
  }

  get(key: K): V | undefined {
    return this.find(key)?.value;
  }

  getOrDefault(key: K, fallback: V): V {
    const e = this.find(key);
    return e === null ? fallback : e.value;
  }

  /**
   * The cell holding a key's value, or null when the key is absent. Writing
   * its value changes the table's value in place; the cell stays the key's
   * while the table is not cleared.
   */
  cell(key: K): { value: V } | null {
    return this.find(key);
  }

  containsKey(key: K): boolean {
    return this.find(key) !== null;
  }

  /** Adds to the number held under a key, which enters (as `put` links it) with 0 when absent. */
  add(this: LegacyHashtable<K, number>, key: K, by: number): void {
    const existing = this.find(key);
    if (existing !== null) existing.value += by;
    else this.put(key, 0 + by);
  }

  /** Replaces the value of a present key in place; links a new key at the head of its chain. */
  put(key: K, value: V): void {
    const existing = this.find(key);
    if (existing !== null) {
      existing.value = value;
      return;
    }
    if (this.count >= this.threshold) this.rehash();
    this.layout++;
    const hash = keyHash(key);
    const index = this.indexOf(hash);
    this.table[index] = { hash, key, value, next: this.table[index] };
    this.count++;
  }

  private rehash(): void {
    const old = this.table;
    const capacity = old.length * 2 + 1;
    this.table = new Array<Entry<K, V> | null>(capacity).fill(null);
    this.threshold = Math.floor(capacity * LOAD_FACTOR);
    for (let i = old.length - 1; i >= 0; i--) {
      let e = old[i];
      while (e !== null) {
        const next = e.next;
        const index = this.indexOf(e.hash);
        e.next = this.table[index];
        this.table[index] = e;
        e = next;
      }
    }
  }

  /** Empties every bucket; capacity and threshold stay. */
  clear(): void {
    this.layout++;
    this.table.fill(null);
    this.count = 0;
  }

  /** [key, value] pairs in walk order. */
  entries(): [K, V][] {
    const out: [K, V][] = [];
    for (let i = this.table.length - 1; i >= 0; i--) {
      for (let e = this.table[i]; e !== null; e = e.next) out.push([e.key, e.value]);
    }
    return out;
  }

  keys(): K[] {
    const out: K[] = [];
    for (let i = this.table.length - 1; i >= 0; i--) {
      for (let e = this.table[i]; e !== null; e = e.next) out.push(e.key);
    }
    return out;
  }

  values(): V[] {
    const out: V[] = [];
    for (let i = this.table.length - 1; i >= 0; i--) {
      for (let e = this.table[i]; e !== null; e = e.next) out.push(e.value);
    }
    return out;
  }
}

/**
 * Hash set of texts over 16, 32, 64, ... buckets: a text is appended to the
 * end of its bucket, the set doubles when it holds more than 3/4 of its bucket
 * count, and values are walked from the first bucket up.
 */
export class LegacyHashSet {
  private buckets: string[][];
  private count = 0;
  private threshold: number;

  constructor() {
    this.buckets = Array.from({ length: 16 }, () => []);
    this.threshold = Math.floor(16 * LOAD_FACTOR);
  }

  get bucketCount(): number {
    return this.buckets.length;
  }

  get size(): number {
    return this.count;
  }

  private static spread(text: string): number {
    const h = stringHashCode(text);
    return (h ^ (h >>> 16)) | 0;
  }

  private bucketOf(text: string): string[] {
    return this.buckets[LegacyHashSet.spread(text) & (this.buckets.length - 1)];
  }

  has(text: string): boolean {
    return this.bucketOf(text).includes(text);
  }

  add(text: string): void {
    const bucket = this.bucketOf(text);
    if (bucket.includes(text)) return;
    bucket.push(text);
    this.count++;
    if (this.count > this.threshold) this.resize();
  }

  private resize(): void {
    const old = this.buckets;
    const n = old.length * 2;
    this.buckets = Array.from({ length: n }, () => []);
    this.threshold = Math.floor(n * LOAD_FACTOR);
    for (const bucket of old) for (const text of bucket) this.bucketOf(text).push(text);
  }

  values(): string[] {
    return this.buckets.flat();
  }
}

/** Larger than any count the engine keeps. */
const COUNT_SENTINEL = 2147483647;

type CountTable<K extends LegacyKey> = LegacyHashtable<K, number>;

/** All keys holding the smallest value, in walk order. */
export function minValueKeys<K extends LegacyKey>(table: CountTable<K>): K[] {
  const entries = table.entries();
  let min = COUNT_SENTINEL;
  for (const [, v] of entries) if (v < min) min = v;
  return entries.filter(([, v]) => v === min).map(([k]) => k);
}

/** Of the given keys (a missing key counts as the sentinel), those holding the smallest value, in list order. */
export function minValueKeysAmong<K extends LegacyKey>(table: CountTable<K>, keys: readonly K[]): K[] {
  const values = keys.map((k) => table.getOrDefault(k, COUNT_SENTINEL));
  let min = COUNT_SENTINEL;
  for (const v of values) if (v < min) min = v;
  return keys.filter((_, i) => values[i] === min);
}

/** Counter key of a class and a previous-class text. */
export function curBanKey(cls: number | string, curBan: string): string {
  return `${cls}@${curBan}`;
}

/** Smallest value among the present keys "<class>@<prevClass>" of classes 1..k; the sentinel when none is present. */
export function minPrevClassCount(table: CountTable<string>, prevClass: string, k: number): number {
  let min = COUNT_SENTINEL;
  for (let c = 1; c <= k; c++) {
    const v = table.get(curBanKey(c, prevClass));
    if (v !== undefined && v < min) min = v;
  }
  return min;
}

/** The entry with the smallest value, the first in walk order on ties; null for an empty table. */
export function minValueEntry<K extends LegacyKey>(table: CountTable<K>): [K, number] | null {
  let best: [K, number] | null = null;
  for (const entry of table.entries()) if (best === null || entry[1] < best[1]) best = entry;
  return best;
}

/** True when the values hold at most one distinct value. */
export function allValuesEqual<K extends LegacyKey>(table: CountTable<K>): boolean {
  return new Set(table.values()).size <= 1;
}

/** The chosen pair of counter keys for one previous-class swap; empty when there is nothing to swap. */
export interface CurBanSwap {
  MaxKey1?: string;
  MinKey1?: string;
  MaxKey2?: string;
  MinKey2?: string;
  Gender1?: string;
  Gender2?: string;
}

interface CounterKey {
  key: string;
  cls: string;
  prev: string;
  count: number;
  cell: { value: number };
}

interface CounterKeys {
  layout: number;
  list: CounterKey[];
  /** The keys of each previous class, in walk order. */
  byPrev: Map<string, CounterKey[]>;
}

/** The split keys of each counter, kept while its walk order stays; their counts are refreshed on each use. */
const splitKeys = new WeakMap<CountTable<string>, CounterKeys>();

/** The counter's keys in walk order, split into their class and previous-class halves, with their counts. */
function counterKeys(counts: CountTable<string>): CounterKeys {
  let keys = splitKeys.get(counts);
  if (keys === undefined || keys.layout !== counts.layout) {
    const list = counts.keys().map((key) => {
      const at = key.indexOf('@');
      return { key, cls: key.slice(0, at), prev: key.slice(at + 1), count: 0, cell: counts.cell(key)! };
    });
    // Only keys of the same previous class pair up; grouping keeps the walk order within each group.
    const byPrev = new Map<string, CounterKey[]>();
    for (const key of list) {
      const group = byPrev.get(key.prev);
      if (group) group.push(key);
      else byPrev.set(key.prev, [key]);
    }
    keys = { layout: counts.layout, list, byPrev };
    splitKeys.set(counts, keys);
  }
  for (const key of keys.list) key.count = key.cell.value;
  return keys;
}

/** First pair (A, B): one previous class, two classes, the largest count difference of at least 2. */
function firstPair({ list, byPrev }: CounterKeys): [CounterKey, CounterKey] | null {
  let best: [CounterKey, CounterKey] | null = null;
  let bestDiff = 1;
  for (const a of list) {
    for (const b of byPrev.get(a.prev)!) {
      if (a.cls === b.cls) continue;
      const diff = a.count - b.count;
      if (diff > bestDiff) {
        bestDiff = diff;
        best = [a, b];
      }
    }
  }
  return best;
}

/**
 * Second pair (C, D): C in class c2 with another previous class p2, D in class
 * c1 with p2; the largest count difference (no lower bound) among the C that
 * `accept` lets through.
 */
function secondPair(
  list: readonly CounterKey[],
  a: CounterKey,
  b: CounterKey,
  accept: (c: CounterKey) => boolean,
): [CounterKey, CounterKey] | null {
  // Each class and previous class has one key, so D is found by its key.
  const inClassA = new Map<string, CounterKey>();
  for (const d of list) if (d.cls === a.cls && !inClassA.has(d.prev)) inClassA.set(d.prev, d);
  let best: [CounterKey, CounterKey] | null = null;
  let bestDiff = -Infinity;
  for (const c of list) {
    if (c.cls !== b.cls || c.prev === a.prev || !accept(c)) continue;
    const d = inClassA.get(c.prev);
    if (d === undefined) continue;
    const diff = c.count - d.count;
    if (diff > bestDiff) {
      bestDiff = diff;
      best = [c, d];
    }
  }
  return best;
}

/** The swap that evens one previous class between two classes, on the counter of one gender. */
export function pickCurBanSwap(counts: CountTable<string>, gender: string): CurBanSwap {
  const keys = counterKeys(counts);
  const list = keys.list;
  const first = firstPair(keys);
  if (first === null) return {};
  const second = secondPair(list, first[0], first[1], (c) => c.count >= 2);
  if (second === null) return {};
  return {
    MaxKey1: first[0].key,
    MinKey1: first[1].key,
    MaxKey2: second[0].key,
    MinKey2: second[1].key,
    Gender1: gender,
    Gender2: gender,
  };
}

/** The swap that evens one previous class between two classes, on the counter of both genders. */
export function pickCurBanSwapAll(
  allCounts: CountTable<string>,
  maleCounts: CountTable<string>,
  femaleCounts: CountTable<string>,
): CurBanSwap {
  const keys = counterKeys(allCounts);
  const list = keys.list;
  const first = firstPair(keys);
  if (first === null) return {};
  const [a, b] = first;
  const male = (key: string) => maleCounts.getOrDefault(key, 0);
  const female = (key: string) => femaleCounts.getOrDefault(key, 0);
  const dm = male(a.key) - male(b.key);
  const df = female(a.key) - female(b.key);
  const search = dm > df ? 'M' : df > dm ? 'F' : 'SAME';
  let second: [CounterKey, CounterKey] | null = null;
  for (const t of [2, 1]) {
    second = secondPair(list, a, b, (c) =>
      search === 'M' ? male(c.key) >= t : search === 'F' ? female(c.key) >= t : male(c.key) >= t || female(c.key) >= t,
    );
    if (second !== null) break;
  }
  if (second === null) return {};
  const [c, d] = second;
  const gender = male(c.key) - male(d.key) > female(c.key) - female(d.key) ? 'M' : 'F';
  return { MaxKey1: a.key, MinKey1: b.key, MaxKey2: c.key, MinKey2: d.key, Gender1: gender, Gender2: gender };
}
