// Hybrid placement: a complete greedy placement of the active regular students
// in three steps (fixed ranks, even spread of attribute kinds and groups, the
// rest by gender), repaired before the optimiser takes over; and the
// per-class statistics that every stored result carries.

import { hybridClassName, type CriterionField, type HybridConfig } from './config';
import type { StudentToBan } from './classMap';
import { checkEngineInput, equalDistributeOrder, type HybridStudent } from './input';
import { repairAssignment } from './repair';

/**
 * Student id -> class 1..k. Its iteration order is the placement order: the
 * order in which students first received a class (setting an existing key
 * again keeps its place). The repair passes depend on that order.
 */
export type Placement = Map<number, number>;

/** Per-class statistics of a result. */
export interface BanStat {
  banNumber: number;
  banName: string;
  totalCount: number;
  maleCount: number;
  femaleCount: number;
  avgScore: number | null;
  scoreStdDev: number | null;
  specialCounts: Record<string, number>;
}

type Comparable = string | number | null | undefined;

/** Absent values sort after present ones; numbers by value, texts by code units. */
export function compareNullsLast(a: Comparable, b: Comparable): number {
  const aMissing = a === null || a === undefined;
  const bMissing = b === null || b === undefined;
  if (aMissing && bMissing) return 0;
  if (aMissing) return 1;
  if (bMissing) return -1;
  if (a < b) return -1;
  if (a > b) return 1;
  return 0;
}

type Row = Pick<HybridStudent, 'id' | 'name' | 'prevClass' | 'scoreTotal' | 'birth'>;
export type RowComparator = (a: Row, b: Row) => number;

function criterionComparator(field: CriterionField | string): RowComparator {
  switch (field) {
    case 'SCORE_TOTAL':
      return (a, b) => compareNullsLast(a.scoreTotal, b.scoreTotal);
    case 'NAME':
      return (a, b) => compareNullsLast(a.name, b.name);
    case 'PREV_CLASS':
      return (a, b) => compareNullsLast(a.prevClass, b.prevClass);
    case 'BIRTH':
      return (a, b) => compareNullsLast(a.birth, b.birth) || a.id - b.id;
    default:
      return () => 0;
  }
}

/** The criteria in turn; DESC reverses a field's whole comparison. */
export function criteriaComparator(config: Pick<HybridConfig, 'criteria'>): RowComparator {
  const parts = (config.criteria ?? []).map((c) => {
    const cmp = criterionComparator(c.field);
    return c.direction === 'DESC' ? (a: Row, b: Row) => -cmp(a, b) : cmp;
  });
  return (a, b) => {
    for (const cmp of parts) {
      const r = cmp(a, b);
      if (r !== 0) return r;
    }
    return 0;
  };
}

/** Array.prototype.sort is stable, so ties keep the input (roster) order. */
function sortedBy<T extends Row>(rows: readonly T[], config: Pick<HybridConfig, 'criteria'>): T[] {
  return [...rows].sort(criteriaComparator(config));
}

const mod = (a: number, k: number) => ((a % k) + k) % k;

/**
 * Step 1: the top students of each previous class and gender go to classes by
 * the fixed rule. Returns the ids it placed (protected during repair).
 */
export function placeFixedRanks(
  active: readonly HybridStudent[],
  config: HybridConfig,
  mapping: Placement,
): Set<number> {
  const placed = new Set<number>();
  const rank = Number(config.fixed?.rank);
  if (!config.fixed || !(rank > 0)) return placed;
  const k = config.classCount;
  const byPrev = new Map<number, HybridStudent[]>();
  for (const row of active) {
    if (row.prevClass === null || row.prevClass === undefined) continue;
    let list = byPrev.get(row.prevClass);
    if (!list) byPrev.set(row.prevClass, (list = []));
    list.push(row);
  }
  const prevClasses = [...byPrev.keys()].sort((a, b) => a - b);
  prevClasses.forEach((prev, d) => {
    const students = byPrev.get(prev)!;
    for (const gender of ['M', 'F'] as const) {
      const rule = Number(gender === 'M' ? config.fixed.maleRule : config.fixed.femaleRule) || 0;
      const sorted = sortedBy(students.filter((s) => s.gender === gender), config);
      const count = rank >= 100 ? sorted.length : Math.floor(Math.min(rank, sorted.length));
      for (let g = 0; g < count; g++) {
        const s = sorted[g];
        mapping.set(s.id, mod(d + g + rule, k) + 1);
        placed.add(s.id);
      }
    }
  });
  return placed;
}

/**
 * Step 2: students with an attribute kind or a group, bucket by bucket, each
 * to the class with the fewest members of its bucket.
 */
export function placeEqualDistributed(
  rows: readonly HybridStudent[],
  config: HybridConfig,
  mapping: Placement,
): void {
  const k = config.classCount;
  const buckets = new Map<string, HybridStudent[]>();
  const join = (key: string, row: HybridStudent) => {
    let list = buckets.get(key);
    if (!list) buckets.set(key, (list = []));
    list.push(row);
  };
  const attributeCount = new Int32Array(k + 1);
  for (const row of rows) {
    for (const kind of row.equalDistributes) join(kind, row);
    for (const g of row.groupKeys ?? []) join('group:' + g, row);
    const c = mapping.get(row.id);
    if (c !== undefined) attributeCount[c]++;
  }
  const groupKeys = [...buckets.keys()]
    .filter((key) => key.startsWith('group:'))
    .map((key) => key.slice('group:'.length))
    .sort();
  const order = [...equalDistributeOrder, ...groupKeys.map((g) => 'group:' + g)];
  for (const key of order) {
    const members = buckets.get(key);
    if (!members) continue;
    const sorted = sortedBy(members, config);
    const bucketCount = new Int32Array(k + 1);
    for (const row of sorted) {
      const c = mapping.get(row.id);
      if (c !== undefined) bucketCount[c]++;
    }
    for (const row of sorted) {
      if (mapping.has(row.id)) continue;
      let best = 1;
      for (let c = 2; c <= k; c++) {
        if (
          bucketCount[c] < bucketCount[best] ||
          (bucketCount[c] === bucketCount[best] && attributeCount[c] < attributeCount[best])
        ) {
          best = c;
        }
      }
      mapping.set(row.id, best);
      bucketCount[best]++;
      attributeCount[best]++;
    }
  }
}

/** Step 3: everyone else, each to the class with the fewest of its gender placed in this step. */
export function placeRest(rows: readonly HybridStudent[], config: HybridConfig, mapping: Placement): void {
  const k = config.classCount;
  const total = new Int32Array(k + 1);
  for (const c of mapping.values()) if (c >= 1 && c <= k) total[c]++;
  const byGender = { M: new Int32Array(k + 1), F: new Int32Array(k + 1) };
  const sorted = sortedBy(
    rows.filter((r) => !mapping.has(r.id)),
    config,
  );
  for (const row of sorted) {
    const genderCount = row.gender === 'F' ? byGender.F : byGender.M;
    let best = 1;
    for (let c = 2; c <= k; c++) {
      if (genderCount[c] < genderCount[best] || (genderCount[c] === genderCount[best] && total[c] < total[best])) {
        best = c;
      }
    }
    mapping.set(row.id, best);
    genderCount[best]++;
    total[best]++;
  }
}

export interface HybridPlacementResult {
  studentToBan: StudentToBan;
  warnings: string[];
}

/** The whole hybrid placement: input check, the three steps, then the repair passes. */
export function runHybridPlacement(rows: readonly HybridStudent[], config: HybridConfig): HybridPlacementResult {
  checkEngineInput(rows, config);
  const active = rows.filter((r) => !r.excluded);
  const mapping: Placement = new Map();
  const warnings: string[] = [];
  const fixed = placeFixedRanks(active, config, mapping);
  const withKinds = active.filter((r) => r.equalDistributes.length > 0 || (r.groupKeys?.length ?? 0) > 0);
  const others = active.filter((r) => !(r.equalDistributes.length > 0 || (r.groupKeys?.length ?? 0) > 0));
  placeEqualDistributed(withKinds, config, mapping);
  placeRest(others, config, mapping);
  repairAssignment(active, config, mapping, warnings, fixed);
  return { studentToBan: placementToObject(mapping), warnings };
}

/** A placement as a student-to-class object (keys come out in ascending id order). */
function placementToObject(mapping: Placement): StudentToBan {
  const out: StudentToBan = {};
  for (const [id, c] of mapping) out[String(id)] = c;
  return out;
}

type ScoreRow = Pick<HybridStudent, 'scoreTotal'>;

const scoreOf = (row: ScoreRow): number | null =>
  typeof row.scoreTotal === 'number' && Number.isFinite(row.scoreTotal) ? row.scoreTotal : null;

/** Population standard deviation of the scores present; null below two scores. */
export function scoreStdDev(rows: readonly ScoreRow[]): number | null {
  const scores: number[] = [];
  for (const r of rows) {
    const s = scoreOf(r);
    if (s !== null) scores.push(s);
  }
  if (scores.length < 2) return null;
  const mean = scores.reduce((a, b) => a + b, 0) / scores.length;
  const variance = scores.reduce((a, s) => a + (s - mean) * (s - mean), 0) / scores.length;
  return Math.sqrt(variance);
}

function classOfIn(mapping: StudentToBan | ReadonlyMap<number, number>, id: number): number | undefined {
  if (mapping instanceof Map) return mapping.get(id);
  const key = String(id);
  return Object.prototype.hasOwnProperty.call(mapping, key) ? (mapping as StudentToBan)[key] : undefined;
}

/** Statistics of classes 1..k over the given rows that the mapping places. */
export function buildBanStats(
  rows: readonly Pick<HybridStudent, 'id' | 'gender' | 'scoreTotal' | 'equalDistributes'>[],
  k: number,
  mapping: StudentToBan | ReadonlyMap<number, number>,
  classNameType: string | null | undefined,
  customNames: readonly string[],
): BanStat[] {
  const members: (typeof rows)[number][][] = Array.from({ length: k + 1 }, () => []);
  for (const row of rows) {
    const c = classOfIn(mapping, row.id);
    if (c !== undefined && c >= 1 && c <= k) members[c].push(row);
  }
  const stats: BanStat[] = [];
  for (let c = 1; c <= k; c++) {
    const list = members[c];
    let male = 0;
    let female = 0;
    let sum = 0;
    let scored = 0;
    const specialCounts: Record<string, number> = {};
    for (const row of list) {
      if (row.gender === 'M') male++;
      else if (row.gender === 'F') female++;
      const s = scoreOf(row);
      if (s !== null) {
        sum += s;
        scored++;
      }
      for (const kind of row.equalDistributes) specialCounts[kind] = (specialCounts[kind] ?? 0) + 1;
    }
    stats.push({
      banNumber: c,
      banName: hybridClassName(c, classNameType, customNames),
      totalCount: list.length,
      maleCount: male,
      femaleCount: female,
      avgScore: scored > 0 ? sum / scored : null,
      scoreStdDev: scoreStdDev(list),
      specialCounts,
    });
  }
  return stats;
}
