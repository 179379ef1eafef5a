// Run driver of the automatic engine: runs the engine twice (plainly, then
// keeping students with the same given name apart), finishes each result with
// the hybrid engine's repair passes, optimiser and non-regular placement, and
// keeps the better one by the optimiser's cost.

import { isAutoGroup } from '../../api/groupKinds';
import type { BanGroup } from '../../api/types';
import { MAX_CLASS_COUNT, toHybridConfig, type BanConfig } from '../config';
import { isRegular } from '../students';
import type { StudentToBan } from '../classMap';
import { SQ_EPSILON, type CostVector } from '../cost';
import { AssignmentInputError, buildEngineInput, type EngineStudent } from '../input';
import { balancePrevClassSpread, placeNonRegular } from '../nonregular';
import { optimizeAssignment } from '../optimiser';
import { repairAssignment } from '../repair';
import { LegacyEngine, type LegacyEngineResult } from './engine';
import type { LegacyEngineConfig } from './state';
import { toLegacyGroups, toLegacyStudents, uploadNoOf } from './students';

const LEGACY_CLASS_COUNT_MESSAGE = '배정 학급수는 1~30 사이의 정수여야 합니다';

export interface LegacyRunResult {
  /** Decimal id -> class, non-regular students placed. */
  mapping: StudentToBan;
  warnings: string[];
}

/** True when cost vector a is strictly better than b; the last term of a counts beyond 1e-9 only. */
export function costLess(a: readonly number[], b: readonly number[]): boolean {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i++) {
    const tolerance = i === a.length - 1 ? SQ_EPSILON : 0;
    if (a[i] < b[i] - tolerance) return true;
    if (a[i] > b[i] + tolerance) return false;
  }
  return false;
}

/** Largest minus smallest class size over classes 1..k. */
function headSpread(mapping: ReadonlyMap<number, number>, k: number): number {
  const sizes = new Array<number>(k + 1).fill(0);
  for (const c of mapping.values()) if (c >= 1 && c <= k) sizes[c]++;
  const used = sizes.slice(1);
  return Math.max(...used) - Math.min(...used);
}

/**
 * Repairs requests and head counts of an engine result with the hybrid
 * engine's passes; keeps the repair only when it does not widen the spread
 * of class sizes, and then evens out the previous classes.
 */
export function repairLegacyResult(
  engineStudents: readonly EngineStudent[],
  mapping: StudentToBan,
  config: BanConfig,
  warnings: string[],
  protectedIds: ReadonlySet<number>,
): void {
  const k = config.classCount;
  const active = buildEngineInput(engineStudents).filter((r) => !r.excluded);
  // The repair passes work in placement order; an engine result has none of
  // its own, so the students enter the map in row (roster) order.
  const current = new Map<number, number>();
  for (const r of active) {
    const c = mapping[String(r.id)];
    if (c !== undefined) current.set(r.id, c);
  }
  if (current.size === 0) return;
  const s0 = headSpread(current, k);
  const hybridConfig = toHybridConfig(config);

  let chosen = new Map(current);
  repairAssignment(active, hybridConfig, chosen, warnings, protectedIds);
  let spread = headSpread(chosen, k);
  if (spread > 1) {
    const second = new Map(current);
    repairAssignment(active, hybridConfig, second, warnings, new Set());
    const secondSpread = headSpread(second, k);
    if (secondSpread < spread) {
      chosen = second;
      spread = secondSpread;
    }
  }
  if (spread > s0) return;
  for (const [id, c] of chosen) mapping[String(id)] = c;
  balancePrevClassSpread(engineStudents, mapping, { classCount: k, pinned: protectedIds });
}

interface Finished {
  mapping: StudentToBan;
  warnings: string[];
  cost: CostVector;
}

function finish(
  engineStudents: readonly EngineStudent[],
  groups: readonly BanGroup[],
  config: BanConfig,
  result: LegacyEngineResult,
): Finished {
  const k = config.classCount;
  const present = engineStudents.filter((s) => !s.excluded);

  // 1. The engine's classes.
  const mapping: StudentToBan = {};
  for (const s of present) {
    const c = result.banByUploadNo.get(uploadNoOf(s));
    if (c !== undefined) mapping[String(s.id)] = c;
  }
  const warnings = [...result.log];

  // 2. Temporary places for regular students the engine left out.
  const counts = new Array<number>(k + 1).fill(0);
  for (const s of present) {
    const c = mapping[String(s.id)];
    if (isRegular(s) && c !== undefined && c >= 1 && c <= k) counts[c]++;
  }
  for (const s of present) {
    if (!isRegular(s) || mapping[String(s.id)] !== undefined) continue;
    let best = 1;
    for (let c = 2; c <= k; c++) if (counts[c] < counts[best]) best = c;
    counts[best]++;
    mapping[String(s.id)] = best;
    warnings.push(`엔진이 반을 못 준 학생 ${uploadNoOf(s)} 을(를) ${best}반에 임시 배정 후 보정`);
  }

  // 3-4. Repair, with the fixed students protected.
  const fixedNos = new Set(result.fixedNos);
  const protectedIds = new Set(present.filter((s) => fixedNos.has(uploadNoOf(s))).map((s) => s.id));
  const beforeRepair = { ...mapping };
  repairLegacyResult(engineStudents, mapping, config, warnings, protectedIds);

  // 5. Fixed students the repair left in place stay pinned with their rank.
  const pinned: number[] = [];
  const pinnedRank = new Map<number, number>();
  for (const s of present) {
    if (!protectedIds.has(s.id) || mapping[String(s.id)] !== beforeRepair[String(s.id)]) continue;
    pinned.push(s.id);
    const rank = result.fixedRanks.get(uploadNoOf(s));
    if (rank !== undefined) pinnedRank.set(s.id, rank);
  }

  // 6. Polish.
  const optimised = optimizeAssignment([...engineStudents], mapping, {
    classCount: k,
    pinned,
    pinnedRank,
    protectTopRank: config.criterion === 'GRADE',
    userGroupIds: groups.filter((g) => !isAutoGroup(g.groupCode)).map((g) => g.id),
    basis: config.criterion === 'BIRTHDAY' ? 'BIRTH' : 'SCORE',
    address: config.criterion === 'ADDRESS',
  });

  // 7. Transferring and over-quota students get their classes afresh.
  for (const s of engineStudents) if (!isRegular(s)) delete mapping[String(s.id)];
  const final = placeNonRegular(engineStudents, mapping, k);

  // 8. Anything the engine left out that still has no class.
  const firstByUploadNo = new Map<string, EngineStudent>();
  for (const s of present) if (!firstByUploadNo.has(uploadNoOf(s))) firstByUploadNo.set(uploadNoOf(s), s);
  const missing = result.unassigned.filter((no) => {
    const s = firstByUploadNo.get(no);
    return s === undefined || final[String(s.id)] === undefined;
  });
  if (missing.length > 0) warnings.push(`미배정 ${missing.length}명: ${missing.join(', ')}`);

  return { mapping: final, warnings, cost: optimised.after };
}

/** A hand-edited document may hold anything: a whole number, else the default. */
function wholeOr(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? Math.trunc(value) : fallback;
}

/**
 * Forms the classes of one case with the automatic engine. Synchronous and
 * pure; throws `AssignmentInputError` only for a class count outside 1..30.
 */
export function runLegacyAssignment(
  engineStudents: readonly EngineStudent[],
  groups: readonly BanGroup[],
  config: BanConfig,
): LegacyRunResult {
  const k = config.classCount;
  if (typeof k !== 'number' || !Number.isInteger(k) || k < 1 || k > MAX_CLASS_COUNT) {
    throw new AssignmentInputError(LEGACY_CLASS_COUNT_MESSAGE);
  }
  const rows = toLegacyStudents(engineStudents);
  const legacyGroups = toLegacyGroups(engineStudents, groups);
  const engineConfig: LegacyEngineConfig = {
    classCount: k,
    criterion: config.criterion,
    fixedRank: wholeOr(config.fixedRank, 1),
    maleRankRule: wholeOr(config.maleRankRule, 0),
    femaleRankRule: wholeOr(config.femaleRankRule, 1),
  };
  const a = new LegacyEngine(rows, legacyGroups, engineConfig).run();
  const b = new LegacyEngine(rows, legacyGroups, { ...engineConfig, softNameSplit: true }).run();
  const finishedA = finish(engineStudents, groups, config, a);
  // Finishing is deterministic: when run B placed exactly as run A did, its
  // finished result and cost are A's, and A wins the tie.
  if (sameEngineResult(a, b)) return { mapping: finishedA.mapping, warnings: finishedA.warnings };
  const finishedB = finish(engineStudents, groups, config, b);
  const winner = costLess(finishedB.cost, finishedA.cost) ? finishedB : finishedA;
  return { mapping: winner.mapping, warnings: winner.warnings };
}

function sameMap<K, V>(a: ReadonlyMap<K, V>, b: ReadonlyMap<K, V>): boolean {
  if (a.size !== b.size) return false;
  for (const [key, value] of a) if (b.get(key) !== value || !b.has(key)) return false;
  return true;
}

const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((v, i) => v === b[i]);

function sameEngineResult(a: LegacyEngineResult, b: LegacyEngineResult): boolean {
  return (
    sameMap(a.banByUploadNo, b.banByUploadNo) &&
    sameMap(a.fixedRanks, b.fixedRanks) &&
    sameList(a.log, b.log) &&
    sameList(a.unassigned, b.unassigned) &&
    sameList(a.fixedNos, b.fixedNos)
  );
}
