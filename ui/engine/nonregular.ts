// Finishing steps on a student-to-class map: classes for transferring and
// over-quota students, and swaps of unconstrained students that spread each
// previous class evenly over the new classes.

import { classOf, type StudentToBan } from './classMap';
import { isRegular } from './students';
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
  const toPlace = rows
    .filter((r) => !isRegular(r) && classOf(out, r.id) === null)
    .sort((a, b) => a.id - b.id);
  if (toPlace.length === 0) return out;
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
  const K1 = k + 1;

  // The class of each considered id, kept beside the mapping (one slot per id).
  const slotOf = new Map<number, number>();
  const slotCls: number[] = [];
  for (const r of considered) {
    if (slotOf.has(r.id)) continue;
    slotOf.set(r.id, slotCls.length);
    slotCls.push(classOf(mapping, r.id)!);
  }
  const cls = Int32Array.from(slotCls);
  const slot = considered.map((r) => slotOf.get(r.id)!);

  // Namesakes of each considered row: the slots of the other ids with its white-space-free name.
  const names = considered.map((r) => wsFree(r.name));
  const byName = new Map<string, number[]>();
  considered.forEach((_, x) => {
    let list = byName.get(names[x]);
    if (!list) byName.set(names[x], (list = []));
    list.push(x);
  });
  const namesakeSlots = considered.map((r, x) => {
    const list = byName.get(names[x])!;
    return list.length > 1 ? list.filter((y) => considered[y].id !== r.id).map((y) => slot[y]) : null;
  });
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

  // Counts per previous class (numbered in order of first appearance) and new class;
  // column 0 holds the previous class's total, which swaps never change.
  const prevIndex = new Map<number, number>();
  const prevOf = new Int32Array(considered.length);
  considered.forEach((r, x) => {
    let p = prevIndex.get(r.prevClass!);
    if (p === undefined) prevIndex.set(r.prevClass!, (p = prevIndex.size));
    prevOf[x] = p;
  });
  const P = prevIndex.size;
  const count = new Float64Array(P * K1);
  considered.forEach((_, x) => {
    count[prevOf[x] * K1 + cls[slot[x]]]++;
    count[prevOf[x] * K1]++;
  });
  const share = new Float64Array(P);
  for (let p = 0; p < P; p++) share[p] = count[p * K1] / k;

  const pattern = (r: SpreadRow) =>
    `${r.gender}${r.guideScore > 0 ? 1 : 0}${r.studyScore > 0 ? 1 : 0}${r.specialEdu ? 1 : 0}`;
  // Buckets of free rows by class and pattern, in order of creation; rows by their index.
  const profileIndex = new Map<string, number>();
  const bucketOf = new Map<number, number[]>();
  const bucketList: { cls: number; profile: number; list: number[] }[] = [];
  const profileOf = new Int32Array(considered.length);
  considered.forEach((r, x) => {
    if (!isFree(r)) return;
    const text = pattern(r);
    let profile = profileIndex.get(text);
    if (profile === undefined) profileIndex.set(text, (profile = profileIndex.size));
    profileOf[x] = profile;
    const c = cls[slot[x]];
    const key = profile * K1 + c;
    let list = bucketOf.get(key);
    if (!list) {
      bucketOf.set(key, (list = []));
      bucketList.push({ cls: c, profile, list });
    }
    list.push(x);
  });
  const buckets: (number[] | undefined)[] = [];
  for (const [key, list] of bucketOf) buckets[key] = list;

  const slotId = new Float64Array(cls.length);
  for (const [id, s] of slotOf) slotId[s] = id;
  /** Whether a namesake of row x other than the given id sits in class c. */
  const namesakeIn = (x: number, c: number, exceptId: number) => {
    const list = namesakeSlots[x];
    if (list === null) return false;
    for (const s of list) if (cls[s] === c && slotId[s] !== exceptId) return true;
    return false;
  };
  const sq = (v: number) => v * v;

  // The largest rise of one previous class from class x to class y, over all
  // previous classes; with it a swap's gain has an exact upper bound.
  const rise = new Float64Array(K1 * K1);
  let swaps = 0;
  while (swaps < maxSwaps) {
    rise.fill(-Infinity);
    for (let p = 0; p < P; p++) {
      const base = p * K1;
      for (let x = 1; x <= k; x++) {
        const cx = count[base + x];
        for (let y = 1; y <= k; y++) {
          const v = count[base + y] - cx;
          if (v > rise[x * K1 + y]) rise[x * K1 + y] = v;
        }
      }
    }
    let bestGain = GAIN_EPSILON;
    let bestA = -1;
    let bestB = -1;
    let bestX = 0;
    let bestY = 0;
    for (const bucket of bucketList) {
      const x = bucket.cls;
      const profileBase = bucket.profile * K1;
      for (const a of bucket.list) {
        const p = prevOf[a];
        const baseP = p * K1;
        const sp = share[p];
        for (let y = 1; y <= k; y++) {
          if (y === x) continue;
          const other = buckets[profileBase + y];
          if (!other) continue;
          // The gain equals 2 (count(p, x) - count(p, y)) + 2 (count(q, y) - count(q, x)) - 4
          // up to rounding far below 0.5; pairs that cannot reach the best are skipped.
          const fromP = 2 * (count[baseP + x] - count[baseP + y]) - 4;
          if (fromP + 2 * rise[x * K1 + y] < bestGain - 0.5) continue;
          for (const b of other) {
            const q = prevOf[b];
            if (q === p) continue;
            const baseQ = q * K1;
            if (fromP + 2 * (count[baseQ + y] - count[baseQ + x]) < bestGain - 0.5) continue;
            const sqq = share[q];
            const px = count[baseP + x];
            const py = count[baseP + y];
            const qx = count[baseQ + x];
            const qy = count[baseQ + y];
            const before = sq(px - sp) + sq(py - sp) + sq(qx - sqq) + sq(qy - sqq);
            const after = sq(px - 1 - sp) + sq(py + 1 - sp) + sq(qx + 1 - sqq) + sq(qy - 1 - sqq);
            const gain = before - after;
            if (gain > bestGain && !namesakeIn(a, y, considered[b].id) && !namesakeIn(b, x, considered[a].id)) {
              bestGain = gain;
              bestA = a;
              bestB = b;
              bestX = x;
              bestY = y;
            }
          }
        }
      }
    }
    if (bestA < 0) break;
    const a = bestA;
    const b = bestB;
    const x = bestX;
    const y = bestY;
    mapping[String(considered[a].id)] = y;
    mapping[String(considered[b].id)] = x;
    cls[slot[a]] = y;
    cls[slot[b]] = x;
    count[prevOf[a] * K1 + x]--;
    count[prevOf[a] * K1 + y]++;
    count[prevOf[b] * K1 + y]--;
    count[prevOf[b] * K1 + x]++;
    const profileBase = profileOf[a] * K1;
    const fromX = buckets[profileBase + x]!;
    const fromY = buckets[profileBase + y]!;
    fromX.splice(fromX.indexOf(a), 1);
    fromY.splice(fromY.indexOf(b), 1);
    fromY.push(a);
    fromX.push(b);
    swaps++;
  }
  return swaps;
}
