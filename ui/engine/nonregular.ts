// Finishing steps on a student-to-class map: classes for transferring and
// over-quota students, and swaps of unconstrained students that spread each
// previous class evenly over the new classes.

import { classOf, isRegular, type StudentToBan } from './config';
import type { EngineStudent } from './input';

const wsFree = (name: string | null | undefined) => (name ?? '').replace(/\s+/g, '');

const inRange = (c: number | null, k: number): c is number =>
  c !== null && Number.isInteger(c) && c >= 1 && c <= k;

type NonRegularRow = Pick<
  EngineStudent,
  'id' | 'name' | 'transferType' | 'sameBanIds' | 'diffBanIds' | 'groupIds'
>;

/**
 * Gives a class to every transferring or over-quota student without one.
 * Returns a copy of the mapping; the given one is not changed.
 */
export function placeNonRegular(rows: readonly NonRegularRow[], mapping: StudentToBan, k: number): StudentToBan {
  const out: StudentToBan = { ...mapping };
  const size = new Int32Array(k + 1);
  const nonRegular = new Int32Array(k + 1);
  // Per name and per group: how many placed holders each class has.
  const byName = new Map<string, Int32Array>();
  const byGroup = new Map<number, Int32Array>();
  const record = (table: Map<string | number, Int32Array>, key: string | number, c: number) => {
    let counts = table.get(key);
    if (!counts) table.set(key, (counts = new Int32Array(k + 1)));
    counts[c]++;
  };
  for (const row of rows) {
    const c = classOf(out, row.id);
    if (!inRange(c, k)) continue;
    size[c]++;
    if (!isRegular(row)) nonRegular[c]++;
    record(byName as Map<string | number, Int32Array>, wsFree(row.name), c);
    for (const g of row.groupIds ?? []) record(byGroup as Map<string | number, Int32Array>, g, c);
  }

  const samePartners = new Map<number, Set<number>>();
  const diffPartners = new Map<number, Set<number>>();
  const link = (table: Map<number, Set<number>>, a: number, b: number) => {
    if (a === b) return;
    let sa = table.get(a);
    if (!sa) table.set(a, (sa = new Set()));
    sa.add(b);
    let sb = table.get(b);
    if (!sb) table.set(b, (sb = new Set()));
    sb.add(a);
  };
  for (const row of rows) {
    for (const other of row.sameBanIds ?? []) link(samePartners, row.id, other);
    for (const other of row.diffBanIds ?? []) link(diffPartners, row.id, other);
  }

  const toPlace = rows
    .filter((r) => !isRegular(r) && classOf(out, r.id) === null)
    .sort((a, b) => a.id - b.id);
  const seen = new Set<number>();
  for (const row of toPlace) {
    if (seen.has(row.id)) continue;
    seen.add(row.id);
    let min = Infinity;
    for (let c = 1; c <= k; c++) if (size[c] < min) min = size[c];
    const diffClasses = new Set<number>();
    for (const p of diffPartners.get(row.id) ?? []) {
      const c = classOf(out, p);
      if (inRange(c, k)) diffClasses.add(c);
    }
    const sameClasses = new Set<number>();
    for (const p of samePartners.get(row.id) ?? []) {
      const c = classOf(out, p);
      if (inRange(c, k)) sameClasses.add(c);
    }
    const names = byName.get(wsFree(row.name));
    const groupCounts = (row.groupIds ?? []).map((g) => byGroup.get(g)).filter((x) => x !== undefined);
    let best = -1;
    let bestKey: number[] = [];
    for (let c = 1; c <= k; c++) {
      const key = [
        size[c] > min + 1 ? 1 : 0,
        diffClasses.has(c) ? 1 : 0,
        sameClasses.size > 0 && !sameClasses.has(c) ? 1 : 0,
        names && names[c] > 0 ? 1 : 0,
        groupCounts.some((counts) => counts[c] > 0) ? 1 : 0,
        size[c],
        nonRegular[c],
      ];
      if (best < 0 || lexLess(key, bestKey)) {
        best = c;
        bestKey = key;
      }
    }
    if (best < 0) break; // k < 1: nowhere to place anyone
    out[String(row.id)] = best;
    size[best]++;
    nonRegular[best]++;
    record(byName as Map<string | number, Int32Array>, wsFree(row.name), best);
    for (const g of row.groupIds ?? []) record(byGroup as Map<string | number, Int32Array>, g, best);
  }
  return out;
}

function lexLess(a: readonly number[], b: readonly number[]): boolean {
  for (let i = 0; i < a.length; i++) {
    if (a[i] !== b[i]) return a[i] < b[i];
  }
  return false;
}

export interface SpreadOptions {
  classCount: number;
  pinned?: Iterable<number>;
  maxSwaps?: number;
}

type SpreadRow = Pick<
  EngineStudent,
  | 'id' | 'name' | 'gender' | 'prevClass' | 'transferType' | 'sameBanIds' | 'diffBanIds' | 'groupIds'
  | 'guideScore' | 'studyScore' | 'specialEdu'
>;

const GAIN_EPSILON = 1e-9;

/** Sum over previous and new classes of (count - share)^2, over the placed regular students with a previous class. */
export function prevClassSpreadCost(rows: readonly SpreadRow[], mapping: StudentToBan, k: number): number {
  const counts = new Map<number, Float64Array>();
  for (const row of rows) {
    const c = classOf(mapping, row.id);
    if (!isRegular(row) || !inRange(c, k) || row.prevClass === null || row.prevClass === undefined) continue;
    let per = counts.get(row.prevClass);
    if (!per) counts.set(row.prevClass, (per = new Float64Array(k + 1)));
    per[c]++;
    per[0]++;
  }
  let cost = 0;
  for (const per of counts.values()) {
    const share = per[0] / k;
    for (let c = 1; c <= k; c++) cost += (per[c] - share) * (per[c] - share);
  }
  return cost;
}

/**
 * Swaps free regular students of one gender and attribute pattern between
 * classes while that spreads the previous classes more evenly. Changes the
 * mapping in place and returns the number of swaps.
 */
export function balancePrevClassSpread(
  rows: readonly SpreadRow[],
  mapping: StudentToBan,
  options: SpreadOptions,
): number {
  const k = options.classCount;
  const maxSwaps = options.maxSwaps ?? 500;
  const pinned = new Set(options.pinned ?? []);
  const considered = rows.filter((r) => {
    const c = classOf(mapping, r.id);
    return isRegular(r) && inRange(c, k) && r.prevClass !== null && r.prevClass !== undefined;
  });
  if (considered.length === 0 || k < 2) return 0;

  const namesakes = new Map<string, number[]>();
  for (const r of considered) {
    const key = wsFree(r.name);
    let list = namesakes.get(key);
    if (!list) namesakes.set(key, (list = []));
    list.push(r.id);
  }
  const named = new Set<number>();
  for (const r of rows) {
    for (const id of r.sameBanIds ?? []) named.add(id);
    for (const id of r.diffBanIds ?? []) named.add(id);
  }
  const isFree = (r: SpreadRow) =>
    !pinned.has(r.id) &&
    !named.has(r.id) &&
    (r.sameBanIds ?? []).length === 0 &&
    (r.diffBanIds ?? []).length === 0 &&
    (r.groupIds ?? []).length === 0;

  const count = new Map<number, Float64Array>();
  for (const r of considered) {
    let per = count.get(r.prevClass!);
    if (!per) count.set(r.prevClass!, (per = new Float64Array(k + 1)));
    per[classOf(mapping, r.id)!]++;
    per[0]++;
  }
  const share = (p: number) => count.get(p)![0] / k;

  const pattern = (r: SpreadRow) =>
    `${r.gender}${r.guideScore > 0 ? 1 : 0}${r.studyScore > 0 ? 1 : 0}${r.specialEdu ? 1 : 0}`;
  const bucketKey = (c: number, profile: string) => c + '|' + profile;
  const buckets = new Map<string, SpreadRow[]>();
  for (const r of considered) {
    if (!isFree(r)) continue;
    const key = bucketKey(classOf(mapping, r.id)!, pattern(r));
    let list = buckets.get(key);
    if (!list) buckets.set(key, (list = []));
    list.push(r);
  }
  const bucketList = [...buckets.entries()].map(([key, list]) => ({
    cls: Number(key.slice(0, key.indexOf('|'))),
    profile: key.slice(key.indexOf('|') + 1),
    list,
  }));

  const namesakeIn = (r: SpreadRow, c: number, except: number) => {
    for (const id of namesakes.get(wsFree(r.name)) ?? []) {
      if (id !== r.id && id !== except && classOf(mapping, id) === c) return true;
    }
    return false;
  };
  const sq = (x: number) => x * x;

  let swaps = 0;
  while (swaps < maxSwaps) {
    let bestGain = GAIN_EPSILON;
    let best: { a: SpreadRow; b: SpreadRow; x: number; y: number } | null = null;
    for (const bucket of bucketList) {
      const x = bucket.cls;
      for (const a of bucket.list) {
        const p = a.prevClass!;
        const perP = count.get(p)!;
        const sp = share(p);
        for (let y = 1; y <= k; y++) {
          if (y === x) continue;
          const other = buckets.get(bucketKey(y, bucket.profile));
          if (!other) continue;
          for (const b of other) {
            const q = b.prevClass!;
            if (q === p) continue;
            if (namesakeIn(a, y, b.id) || namesakeIn(b, x, a.id)) continue;
            const perQ = count.get(q)!;
            const sqq = share(q);
            const before =
              sq(perP[x] - sp) + sq(perP[y] - sp) + sq(perQ[x] - sqq) + sq(perQ[y] - sqq);
            const after =
              sq(perP[x] - 1 - sp) + sq(perP[y] + 1 - sp) + sq(perQ[x] + 1 - sqq) + sq(perQ[y] - 1 - sqq);
            const gain = before - after;
            if (gain > bestGain) {
              bestGain = gain;
              best = { a, b, x, y };
            }
          }
        }
      }
    }
    if (!best) break;
    const { a, b, x, y } = best;
    mapping[String(a.id)] = y;
    mapping[String(b.id)] = x;
    const perP = count.get(a.prevClass!)!;
    const perQ = count.get(b.prevClass!)!;
    perP[x]--;
    perP[y]++;
    perQ[y]--;
    perQ[x]++;
    const profile = pattern(a);
    const fromX = buckets.get(bucketKey(x, profile))!;
    const fromY = buckets.get(bucketKey(y, profile))!;
    fromX.splice(fromX.indexOf(a), 1);
    fromY.splice(fromY.indexOf(b), 1);
    fromY.push(a);
    fromX.push(b);
    swaps++;
  }
  return swaps;
}
