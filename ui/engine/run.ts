// The run driver: one case from roster to result document. Makes the engine
// rows, runs the engine the configuration names, places the non-regular
// students, and adds the class statistics and the input fingerprints.

import { isAutoGroup } from '../api/groupKinds';
import type { BanGroup, Student } from '../api/types';
import { MAX_CLASS_COUNT, toHybridConfig, type BanConfig } from './config';
import type { StudentToBan } from './classMap';
import { buildInputPrint } from './fingerprint';
import { buildBanStats, runHybridPlacement } from './hybrid';
import { AssignmentInputError, buildEngineInput, toEngineStudents, type EngineStudent } from './input';
import { runLegacyAssignment } from './legacy/run';
import { placeNonRegular } from './nonregular';
import { optimizeAssignment } from './optimiser';
import type { AssignmentResult, RunOutcome } from './result';

/** What the automatic (legacy) engine returns to the driver. */
export interface LegacyOutcome {
  /** Decimal id -> class, non-regular students placed. */
  mapping: StudentToBan;
  warnings: string[];
}

export type LegacyRunner = (rows: EngineStudent[], groups: readonly BanGroup[], config: BanConfig) => LegacyOutcome;

const CLASS_COUNT_MESSAGE = '배정 학급수는 1~30 사이의 정수여야 합니다';

/** Ids of the groups users made (every group that is not an automatic one). */
export function userGroupIdsOf(groups: readonly BanGroup[]): number[] {
  return groups.filter((g) => !isAutoGroup(g.groupCode)).map((g) => g.id);
}

const now = () => (typeof performance !== 'undefined' ? performance.now() : Date.now());

/**
 * Runs one case. Throws `AssignmentInputError` for unusable input (a class
 * count outside 1..30, an empty roster, fewer active students than classes).
 */
export function runAssignment(
  students: readonly Student[],
  groups: readonly BanGroup[],
  config: BanConfig,
  legacy: LegacyRunner = runLegacyAssignment,
): RunOutcome {
  const k = config.classCount;
  if (typeof k !== 'number' || !Number.isInteger(k) || k < 1 || k > MAX_CLASS_COUNT) {
    throw new AssignmentInputError(CLASS_COUNT_MESSAGE);
  }
  const rows = toEngineStudents(students, groups);
  const hybridRows = buildEngineInput(rows);
  const activeRows = hybridRows.filter((r) => !r.excluded);
  const hybridConfig = toHybridConfig(config);

  if (config.distributeType !== 'HYBRID') {
    const started = now();
    const outcome = legacy(rows, groups, config);
    const banStats = buildBanStats(activeRows, k, outcome.mapping, config.classNameType, hybridConfig.customClassNames);
    const result: AssignmentResult = {
      studentToBan: outcome.mapping,
      banStats,
      warnings: outcome.warnings,
      durationMillis: Math.round(now() - started),
      inputPrint: buildInputPrint(students, groups, config),
    };
    return { config, result, mapping: outcome.mapping };
  }

  const started = now();
  const placed = runHybridPlacement(hybridRows, hybridConfig);
  const optimised: StudentToBan = { ...placed.studentToBan };
  optimizeAssignment(rows, optimised, {
    classCount: k,
    userGroupIds: userGroupIdsOf(groups),
    basis: config.criterion === 'BIRTHDAY' ? 'BIRTH' : 'SCORE',
    address: config.criterion === 'ADDRESS',
  });
  const banStats = buildBanStats(activeRows, k, optimised, config.classNameType, hybridConfig.customClassNames);
  const durationMillis = Math.round(now() - started);
  const mapping = placeNonRegular(rows, optimised, k);
  const result: AssignmentResult = {
    studentToBan: mapping,
    banStats,
    warnings: placed.warnings,
    durationMillis,
    inputPrint: buildInputPrint(students, groups, config),
  };
  return { config, result, mapping };
}
