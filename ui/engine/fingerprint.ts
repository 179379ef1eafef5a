// Input fingerprints of a run: short hashes of each student, of the group list
// and of the placement-relevant configuration keys, so that later pages can
// tell which inputs changed since the run.

import type { BanGroup, Student } from '../api/types';
import type { BanConfig } from './config';

/** Version of the fingerprint scheme; prints of any other version count as absent. */
export const INPUT_PRINT_VERSION = 2;

export interface InputPrint {
  v: number;
  /** Decimal student id -> the student's print, for every student of the roster. */
  students: Record<string, string>;
  groups: string;
  config: string;
}

const FNV_OFFSET = 2166136261;
const FNV_PRIME = 16777619;

/** 32-bit FNV-1a over the UTF-16 code units of a text, written in base 36. */
export function fnv1a36(text: string): string {
  // Kept as a 32-bit integer throughout (the same bits as the offset).
  let h = FNV_OFFSET | 0;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, FNV_PRIME);
  }
  return (h >>> 0).toString(36);
}

/** A value of a print: scalars and arrays of them. */
export type PrintValue = string | number | boolean | null | undefined | readonly PrintValue[];

/** Characters that JSON text escapes (lone surrogates aside). */
const ESCAPED = /["\\\u0000-\u001f]/;

function quoteString(s: string): string {
  if (!ESCAPED.test(s)) return '"' + s + '"';
  let out = '"';
  for (let i = 0; i < s.length; i++) {
    const c = s.charCodeAt(i);
    if (c === 0x22) out += '\\"';
    else if (c === 0x5c) out += '\\\\';
    else if (c < 0x20) {
      switch (c) {
        case 0x08: out += '\\b'; break;
        case 0x0c: out += '\\f'; break;
        case 0x0a: out += '\\n'; break;
        case 0x0d: out += '\\r'; break;
        case 0x09: out += '\\t'; break;
        default: out += '\\u00' + c.toString(16).padStart(2, '0');
      }
    } else {
      // Lone surrogates stay as they are (JSON.stringify would escape them).
      out += s[i];
    }
  }
  return out + '"';
}

/**
 * Compact JSON text of a print value. Differs from JSON.stringify only in
 * leaving lone surrogates unescaped, so a print never depends on the engine's
 * JSON implementation.
 */
export function printJson(value: PrintValue): string {
  if (value === null || value === undefined) return 'null';
  if (typeof value === 'string') return quoteString(value);
  if (typeof value === 'number') return Number.isFinite(value) ? String(value) : 'null';
  if (typeof value === 'boolean') return value ? 'true' : 'false';
  let out = '[';
  // A hole prints as nothing, as in Array.prototype.join.
  for (let i = 0; i < value.length; i++) out += (i > 0 ? ',' : '') + (i in value ? printJson(value[i]) : '');
  return out + ']';
}

const sortedIds = (ids: readonly number[] | null | undefined): readonly number[] =>
  !ids ? [] : ids.length < 2 ? ids : [...ids].sort((a, b) => a - b);

/** The print of one student; birth date and address count only under the criteria that read them. */
export function studentPrint(student: Student, criterion: string): string {
  const values: PrintValue[] = [
    (student.name ?? '').replace(/\s/g, ''),
    student.gender,
    student.prevClassNo,
    student.prevClassName,
    student.prevClassOrder,
    student.scoreTotal,
    criterion === 'BIRTHDAY' || criterion === 'ADDRESS' ? student.birthDate : null,
    criterion === 'ADDRESS' ? student.address : null,
    sortedIds(student.twinIds),
    sortedIds(student.sameBanIds),
    sortedIds(student.diffBanIds),
    student.guideScore,
    student.studyScore,
    student.specialEdu,
    student.multiCulture,
    student.welfare,
    student.teacherChild,
    student.otherFlag,
    student.transferType,
    student.excluded,
    student.engLevel,
    student.vietLevel,
  ];
  return fnv1a36(printJson(values));
}

const koreanCollator = new Intl.Collator('ko', { numeric: true });

/** The print of the group list: [code, sorted members] pairs ordered by code. */
export function groupsPrint(groups: readonly Pick<BanGroup, 'groupCode' | 'memberIds'>[]): string {
  const pairs = groups
    .map((g) => [g.groupCode, sortedIds(g.memberIds)] as [string, number[]])
    .sort((a, b) => koreanCollator.compare(a[0], b[0]));
  return fnv1a36(printJson(pairs));
}

/** The print of the configuration keys that placement reads. */
export function configPrint(config: BanConfig): string {
  const pick = (v: unknown): PrintValue =>
    typeof v === 'string' || typeof v === 'number' || typeof v === 'boolean' ? v : null;
  return fnv1a36(
    printJson([
      pick(config.classCount),
      pick(config.criterion),
      pick(config.fixedRank),
      pick(config.maleRankRule),
      pick(config.femaleRankRule),
      pick(config.distributeType),
    ]),
  );
}

export function buildInputPrint(
  students: readonly Student[],
  groups: readonly BanGroup[],
  config: BanConfig,
): InputPrint {
  const printed: Record<string, string> = {};
  for (const s of students) printed[String(s.id)] = studentPrint(s, config.criterion);
  return { v: INPUT_PRINT_VERSION, students: printed, groups: groupsPrint(groups), config: configPrint(config) };
}
