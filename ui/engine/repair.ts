// Repair passes over a greedy placement: six short, bounded passes that join
// same-class chains, separate different-class pairs and even out head counts,
// same-class clusters, genders and score averages. They change the placement
// in place and report what they cannot repair as warnings.

import type { HybridConfig } from './config';
import type { HybridStudent } from './input';

/** Student id -> class, iterated in placement order (see `Placement` in hybrid.ts). */
type Placement = Map<number, number>;

type Row = Pick<
  HybridStudent,
  'id' | 'name' | 'gender' | 'scoreTotal' | 'equalDistributes' | 'sameBanWith' | 'diffBanFrom'
>;

const HEAD_COUNT_MOVE_LIMIT = 50;
const CLUSTER_SWAP_LIMIT = 30;
const GENDER_SWAP_LIMIT = 50;
const AVERAGE_SWAP_LIMIT = 100;

/** Not protected, no links and no attribute kind. */
function isFree(row: Row, protectedIds: ReadonlySet<number>): boolean {
  return (
    !protectedIds.has(row.id) &&
    row.sameBanWith === null &&
    row.diffBanFrom === null &&
    row.equalDistributes.length === 0
  );
}

/** Not protected and no links (attribute kinds allowed). */
function isLinkFree(row: Row, protectedIds: ReadonlySet<number>): boolean {
  return !protectedIds.has(row.id) && row.sameBanWith === null && row.diffBanFrom === null;
}

function classSizes(mapping: Placement, k: number): Int32Array {
  const sizes = new Int32Array(k + 1);
  for (const c of mapping.values()) if (c >= 1 && c <= k) sizes[c]++;
  return sizes;
}

/** Fullest and emptiest of classes 1..k, lowest numbers on ties. */
function extremes(sizes: Int32Array, k: number): [number, number] {
  let full = 1;
  let empty = 1;
  for (let c = 2; c <= k; c++) {
    if (sizes[c] > sizes[full]) full = c;
    if (sizes[c] < sizes[empty]) empty = c;
  }
  return [full, empty];
}

/** Pass 1: every same-class chain into the lowest class any member holds. */
export function joinSameClassChains(rows: readonly Row[], mapping: Placement): void {
  const links = new Map<number, number>();
  const order: number[] = [];
  for (const row of rows) {
    if (row.sameBanWith !== null) {
      links.set(row.id, row.sameBanWith);
      order.push(row.id);
    }
  }
  const handled = new Set<number>();
  for (const start of order) {
    if (handled.has(start)) continue;
    const chain: number[] = [];
    const inChain = new Set<number>();
    let cur: number | undefined = start;
    while (cur !== undefined && !inChain.has(cur)) {
      chain.push(cur);
      inChain.add(cur);
      cur = links.get(cur);
    }
    let target = Infinity;
    for (const id of chain) {
      handled.add(id);
      const c = mapping.get(id);
      if (c !== undefined && c < target) target = c;
    }
    if (target === Infinity) continue;
    for (const id of chain) mapping.set(id, target);
  }
}

/** How many students each class that holds one has. */
function holderCounts(mapping: Placement): Map<number, number> {
  const sizes = new Map<number, number>();
  for (const v of mapping.values()) sizes.set(v, (sizes.get(v) ?? 0) + 1);
  return sizes;
}

function leastFilledOther(sizes: ReadonlyMap<number, number>, c: number): number | null {
  let best: number | null = null;
  let bestSize = 0;
  for (const [cls, size] of sizes) {
    if (cls === c) continue;
    if (best === null || size < bestSize || (size === bestSize && cls < best)) {
      best = cls;
      bestSize = size;
    }
  }
  return best;
}

/** Pass 2: a different-class pair sharing a class: the student trades places with a free student. */
export function separateDiffClassPairs(
  rows: readonly Row[],
  mapping: Placement,
  warnings: string[],
  protectedIds: ReadonlySet<number>,
): void {
  // A trade keeps the size of every class, so the sizes are counted once.
  const sizes = holderCounts(mapping);
  const free = rows.map((r) => isFree(r, protectedIds));
  for (const row of rows) {
    const partner = row.diffBanFrom;
    if (partner === null) continue;
    const c = mapping.get(row.id);
    if (c === undefined || mapping.get(partner) !== c) continue;
    const target = leastFilledOther(sizes, c);
    if (target === null) {
      warnings.push(`diffBan 분리 실패: 학생 ${row.id}(${row.name}) ↔ 학생 ${partner} (대체 반 없음)`);
      continue;
    }
    let swap: Row | null = null;
    for (let i = 0; i < rows.length; i++) {
      const r = rows[i];
      if (free[i] && r.id !== row.id && r.id !== partner && mapping.get(r.id) === target) {
        swap = r;
        break;
      }
    }
    if (!swap) {
      warnings.push(`diffBan 분리 실패: 학생 ${row.id}(${row.name}) ↔ 학생 ${partner} (swap 대상 없음)`);
      continue;
    }
    mapping.set(row.id, target);
    mapping.set(swap.id, c);
  }
}

/** Pass 3: free students move from the fullest class to the emptiest. */
export function balanceHeadCounts(
  rows: readonly Row[],
  k: number,
  mapping: Placement,
  protectedIds: ReadonlySet<number>,
): void {
  const byId = new Map(rows.map((r) => [r.id, r] as const));
  // Moves keep the placement order, so ids, classes and freedom are kept in arrays beside it.
  const ids = [...mapping.keys()];
  const classes = [...mapping.values()];
  const free = ids.map((id) => {
    const row = byId.get(id);
    return row !== undefined && isFree(row, protectedIds);
  });
  const sizes = classSizes(mapping, k);
  for (let moves = 0; moves < HEAD_COUNT_MOVE_LIMIT; moves++) {
    const [full, empty] = extremes(sizes, k);
    if (sizes[full] - sizes[empty] <= 1) return;
    let chosen = -1;
    for (let i = 0; i < ids.length; i++) {
      if (classes[i] === full && free[i]) {
        chosen = i;
        break;
      }
    }
    if (chosen < 0) return;
    mapping.set(ids[chosen], empty);
    classes[chosen] = empty;
    sizes[full]--;
    sizes[empty]++;
  }
}

/** Students joined along their same-class links, in the order of their first member in row order. */
function sameClassClusters(rows: readonly Row[]): number[][] {
  const parent = new Map<number, number>();
  const find = (id: number): number => {
    let root = id;
    while (parent.get(root) !== root) root = parent.get(root)!;
    while (id !== root) {
      const next = parent.get(id)!;
      parent.set(id, root);
      id = next;
    }
    return root;
  };
  const ensure = (id: number) => {
    if (!parent.has(id)) parent.set(id, id);
  };
  for (const row of rows) {
    if (row.sameBanWith === null) continue;
    ensure(row.id);
    ensure(row.sameBanWith);
    const a = find(row.id);
    const b = find(row.sameBanWith);
    if (a !== b) parent.set(b, a);
  }
  const clusters = new Map<number, number[]>();
  for (const row of rows) {
    if (!parent.has(row.id)) continue;
    const root = find(row.id);
    let list = clusters.get(root);
    if (!list) clusters.set(root, (list = []));
    list.push(row.id);
  }
  return [...clusters.values()];
}

/** Pass 4: clusters wholly in the fullest class trade places with free students of the emptiest. */
export function moveSameClassClusters(
  rows: readonly Row[],
  k: number,
  mapping: Placement,
  protectedIds: ReadonlySet<number>,
): void {
  const byId = new Map(rows.map((r) => [r.id, r] as const));
  const clusters = sameClassClusters(rows).filter((c) => c.length >= 2);
  for (let swaps = 0; swaps < CLUSTER_SWAP_LIMIT; swaps++) {
    const sizes = classSizes(mapping, k);
    const [full, empty] = extremes(sizes, k);
    if (sizes[full] - sizes[empty] <= 1) return;
    const cluster = clusters.find((members) => members.every((id) => mapping.get(id) === full));
    if (!cluster) return;
    const free: number[] = [];
    for (const [id, c] of mapping) {
      if (free.length === cluster.length) break;
      if (c !== empty) continue;
      const row = byId.get(id);
      if (row && isFree(row, protectedIds)) free.push(id);
    }
    if (free.length < cluster.length) return;
    for (const id of cluster) mapping.set(id, empty);
    for (const id of free) mapping.set(id, full);
  }
}

/** Pass 5: a free boy of the class with most boys trades with a free girl of the class with most girls. */
export function balanceGenders(
  rows: readonly Row[],
  k: number,
  mapping: Placement,
  protectedIds: ReadonlySet<number>,
): void {
  for (let swaps = 0; swaps < GENDER_SWAP_LIMIT; swaps++) {
    const boys = new Int32Array(k + 1);
    const girls = new Int32Array(k + 1);
    for (const row of rows) {
      const c = mapping.get(row.id);
      if (c === undefined || c < 1 || c > k) continue;
      if (row.gender === 'M') boys[c]++;
      else girls[c]++;
    }
    let b = 1;
    let g = 1;
    for (let c = 2; c <= k; c++) {
      if (boys[c] > boys[b]) b = c;
      if (girls[c] > girls[g]) g = c;
    }
    if (b === g) return;
    if (boys[b] - boys[g] <= 1 && girls[g] - girls[b] <= 1) return;
    const boy = rows.find((r) => r.gender === 'M' && mapping.get(r.id) === b && isFree(r, protectedIds));
    const girl = rows.find((r) => r.gender !== 'M' && mapping.get(r.id) === g && isFree(r, protectedIds));
    if (!boy || !girl) return;
    mapping.set(boy.id, g);
    mapping.set(girl.id, b);
  }
}

const scoreOf = (row: Row): number | null =>
  typeof row.scoreTotal === 'number' && Number.isFinite(row.scoreTotal) ? row.scoreTotal : null;

/** Pass 6: swaps between the classes with the highest and lowest score mean. */
export function balanceScoreAverages(
  rows: readonly Row[],
  k: number,
  mapping: Placement,
  protectedIds: ReadonlySet<number>,
): void {
  const n = rows.length;
  // Per row, fixed for the whole pass: its score (0 when absent) and, for a
  // link-free row with a score, its profile (gender and attribute kinds;
  // only rows of one profile trade places); -1 for every other row.
  const score = new Float64Array(n);
  const profile = new Int32Array(n).fill(-1);
  const profiles = new Map<string, number>();
  for (let i = 0; i < n; i++) {
    const row = rows[i];
    const s = scoreOf(row);
    score[i] = s ?? 0;
    if (s === null || !isLinkFree(row, protectedIds)) continue;
    const key = row.gender + '\u0000' + row.equalDistributes.join(',');
    let p = profiles.get(key);
    if (p === undefined) profiles.set(key, (p = profiles.size));
    profile[i] = p;
  }
  const P = profiles.size;
  // The class of each row (0 when outside 1..k), kept beside the mapping;
  // rows of one id are chained so a trade updates all of them.
  const cls = new Int32Array(n);
  const firstOfId = new Int32Array(n);
  const nextOfId = new Int32Array(n).fill(-1);
  const lastOfId = new Map<number, number>();
  for (let i = 0; i < n; i++) {
    const id = rows[i].id;
    const c = mapping.get(id);
    cls[i] = c === undefined || c < 1 || c > k ? 0 : c;
    const last = lastOfId.get(id);
    if (last === undefined) firstOfId[i] = i;
    else {
      nextOfId[last] = i;
      firstOfId[i] = firstOfId[last];
    }
    lastOfId.set(id, i);
  }
  const setClass = (i: number, c: number) => {
    mapping.set(rows[i].id, c);
    for (let j = firstOfId[i]; j >= 0; j = nextOfId[j]) cls[j] = c;
  };
  // Per profile: the lowest score among the candidates of the low class, and those candidates in row order.
  const lowest = new Float64Array(P);
  const lowStart = new Int32Array(P + 1);
  const lowFill = new Int32Array(P);
  const lowList = new Int32Array(n);
  for (let swaps = 0; swaps < AVERAGE_SWAP_LIMIT; swaps++) {
    const sum = new Float64Array(k + 1);
    const count = new Int32Array(k + 1);
    for (let i = 0; i < n; i++) {
      const c = cls[i];
      if (c === 0) continue;
      sum[c] += score[i];
      count[c]++;
    }
    const mean = (c: number) => (count[c] > 0 ? sum[c] / count[c] : 0);
    let h = 1;
    let l = 1;
    for (let c = 2; c <= k; c++) {
      if (mean(c) > mean(h)) h = c;
      if (mean(c) < mean(l)) l = c;
    }
    const gap = mean(h) - mean(l);
    if (h === l || gap < 0.5) return;
    // The best pair is the first (high row, then low row, in row order) with
    // the largest score difference within one profile. For a high row a, the
    // differences fall as the low score rises, so the largest is the one to
    // the lowest score, and the first low row reaching it is the one taken.
    lowest.fill(Infinity);
    lowStart.fill(0);
    for (let i = 0; i < n; i++) {
      const p = profile[i];
      if (p < 0 || cls[i] !== l) continue;
      lowStart[p + 1]++;
      if (score[i] < lowest[p]) lowest[p] = score[i];
    }
    for (let p = 0; p < P; p++) lowStart[p + 1] += lowStart[p];
    lowFill.set(lowStart.subarray(0, P));
    for (let i = 0; i < n; i++) {
      const p = profile[i];
      if (p >= 0 && cls[i] === l) lowList[lowFill[p]++] = i;
    }
    let bestA = -1;
    let bestB = -1;
    let bestDiff = 0;
    for (let a = 0; a < n; a++) {
      const p = profile[a];
      if (p < 0 || cls[a] !== h || lowStart[p] === lowStart[p + 1]) continue;
      const sa = score[a];
      const diff = sa - lowest[p];
      if (!(diff > bestDiff)) continue;
      for (let x = lowStart[p], e = lowStart[p + 1]; x < e; x++) {
        const b = lowList[x];
        if (sa - score[b] === diff) {
          bestB = b;
          break;
        }
      }
      bestA = a;
      bestDiff = diff;
    }
    if (bestA < 0) return;
    const sa = score[bestA];
    const sb = score[bestB];
    const newH = (mean(h) * count[h] - sa + sb) / count[h];
    const newL = (mean(l) * count[l] - sb + sa) / count[l];
    if (Math.abs(newH - newL) >= gap) return;
    setClass(bestA, l);
    setClass(bestB, h);
  }
}

/**
 * The six repair passes in order. Only `classCount` of the configuration is
 * read; protected ids are never chosen as free or link-free students.
 */
export function repairAssignment(
  rows: readonly Row[],
  config: Pick<HybridConfig, 'classCount'>,
  mapping: Placement,
  warnings: string[],
  protectedIds: ReadonlySet<number> = new Set(),
): void {
  const k = config.classCount;
  joinSameClassChains(rows, mapping);
  separateDiffClassPairs(rows, mapping, warnings, protectedIds);
  balanceHeadCounts(rows, k, mapping, protectedIds);
  moveSameClassClusters(rows, k, mapping, protectedIds);
  balanceGenders(rows, k, mapping, protectedIds);
  balanceScoreAverages(rows, k, mapping, protectedIds);
}
