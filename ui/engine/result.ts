// The stored result of a run (`resultJson`), its algorithm tags, the request
// that saves a run, and the readers of stored results.

import { defaultCaseConfig, type BanConfig } from './config';
import type { StudentToBan } from './classMap';
import { INPUT_PRINT_VERSION, type InputPrint } from './fingerprint';
import type { BanStat } from './hybrid';
import type { CaseCode, RunSaveRequest } from '../api/records';

export type { RunSaveRequest };

const HYBRID_ALGO_VERSION = 'v2-ts-hybrid-jqv-1';
const LEGACY_ALGO_VERSION = 'jqv-auto-legacy-1';

/** The algorithm tag of a run made with the given engine choice. */
function algoVersionOf(distributeType: unknown): string {
  return distributeType === 'HYBRID' ? HYBRID_ALGO_VERSION : LEGACY_ALGO_VERSION;
}

/** The result document of a run, keys in their stored order. */
export interface AssignmentResult {
  studentToBan: StudentToBan;
  banStats: BanStat[];
  warnings: string[];
  durationMillis: number;
  inputPrint: InputPrint;
  /** Only in an adjusted result whose base result had no input print. */
  baseRunAt?: string;
}

/** What `runAssignment` returns. */
export interface RunOutcome {
  config: BanConfig;
  result: AssignmentResult;
  mapping: StudentToBan;
}

/** The mapping with its keys in ascending numeric order. */
function sortedMapping(mapping: StudentToBan): StudentToBan {
  const out: StudentToBan = {};
  const ids = Object.keys(mapping)
    .map(Number)
    .sort((a, b) => a - b);
  for (const id of ids) out[String(id)] = mapping[String(id)];
  return out;
}

/** A result document with its keys in the stored order. */
function orderedResult(result: AssignmentResult, studentToBan = result.studentToBan): AssignmentResult {
  const out: AssignmentResult = {
    studentToBan: sortedMapping(studentToBan),
    banStats: result.banStats,
    warnings: result.warnings,
    durationMillis: result.durationMillis,
    inputPrint: result.inputPrint,
  };
  if (typeof result.baseRunAt === 'string') out.baseRunAt = result.baseRunAt;
  return out;
}

/** Compact JSON text of a configuration: the known keys in their order, then any others. */
export function configJsonText(config: BanConfig): string {
  const ordered: Record<string, unknown> = {};
  for (const key of Object.keys(defaultCaseConfig('A'))) {
    if (Object.prototype.hasOwnProperty.call(config, key)) ordered[key] = config[key];
  }
  for (const key of Object.keys(config)) {
    if (!Object.prototype.hasOwnProperty.call(ordered, key)) {
      Object.defineProperty(ordered, key, { value: config[key], writable: true, enumerable: true, configurable: true });
    }
  }
  return JSON.stringify(ordered);
}

export interface RunSaveInput {
  schoolYear: number;
  grade: number;
  schoolName: string | null;
  label: string | null;
  note: string | null;
  run: RunOutcome;
}

export function buildRunSaveRequest(input: RunSaveInput): RunSaveRequest {
  const { run } = input;
  const caseCode = run.config.caseCode;
  return {
    schoolYear: input.schoolYear,
    grade: input.grade,
    caseCode: typeof caseCode === 'string' ? (caseCode as CaseCode) : null,
    schoolName: input.schoolName,
    label: input.label,
    algoVersion: algoVersionOf(run.config.distributeType),
    configJson: configJsonText(run.config),
    resultJson: JSON.stringify(orderedResult(run.result, run.mapping)),
    studentIds: Object.keys(run.mapping)
      .map(Number)
      .sort((a, b) => a - b),
    classCount: run.config.classCount,
    note: input.note,
  };
}

function parseObject(text: string | null | undefined): Record<string, unknown> | null {
  try {
    const value: unknown = JSON.parse(text ?? '');
    return typeof value === 'object' && value !== null && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : null;
  } catch {
    return null;
  }
}

/** The stored student-to-class map; empty when missing or unreadable. */
export function readStudentToBan(resultJson: string | null | undefined): StudentToBan {
  const doc = parseObject(resultJson);
  const map = doc?.studentToBan;
  if (typeof map !== 'object' || map === null || Array.isArray(map)) return {};
  return map as StudentToBan;
}

/** The stored input print when it is of the current version, else null. */
export function readInputPrint(resultJson: string | null | undefined): InputPrint | null {
  const print = parseObject(resultJson)?.inputPrint;
  if (typeof print !== 'object' || print === null || Array.isArray(print)) return null;
  return (print as { v?: unknown }).v === INPUT_PRINT_VERSION ? (print as InputPrint) : null;
}

/** The stored base run time of an adjusted result, when it is a non-empty text. */
export function readBaseRunAt(resultJson: string | null | undefined): string | null {
  const at = parseObject(resultJson)?.baseRunAt;
  return typeof at === 'string' && at !== '' ? at : null;
}
