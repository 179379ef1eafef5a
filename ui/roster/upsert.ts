// Building the `StudentUpsert` records that the roster routines send to the
// host: a copy of a stored student, or a new student (from an imported row
// or entered by hand).
//
// Both write exactly the 31 keys of `StudentUpsert` in their fixed order, so
// that the JSON text of an unchanged copy equals that of a fresh one: callers
// compare the two texts and send `students_update` only when they differ.

import { EMPTY_STUDENT_FIELDS, STUDENT_UPSERT_KEYS, type Student, type StudentUpsert } from '../api/types';

/** The 31 keys of the stored student, in order, values unchanged; nothing else. */
export function toStudentUpsert(s: Student): StudentUpsert {
  const out: Partial<Record<keyof StudentUpsert, unknown>> = {};
  for (const key of STUDENT_UPSERT_KEYS) out[key] = s[key];
  return out as StudentUpsert;
}

/**
 * A new student with the given fields, every other field empty: no previous
 * class or information, no requests, levels 0 without notes, no flags, no
 * transfer, unconfirmed and not excluded. Keys in their fixed order.
 */
export function newStudentUpsert(fields: Pick<StudentUpsert, 'name' | 'gender'> & Partial<StudentUpsert>): StudentUpsert {
  const empty: Partial<StudentUpsert> = EMPTY_STUDENT_FIELDS;
  const record: Partial<Record<keyof StudentUpsert, unknown>> = {};
  for (const key of STUDENT_UPSERT_KEYS) {
    const given = fields[key];
    // Each new record gets its own lists.
    record[key] = given !== undefined ? given : Array.isArray(empty[key]) ? [] : empty[key];
  }
  return record as StudentUpsert;
}

/** The fields of an imported roster row that make a new student. */
export interface RosterRowFields {
  prevClass: number | null;
  prevClassName: string | null;
  prevClassOrder: number | null;
  name: string;
  gender: string;
  scoreTotal: number | null;
  /** yyyymmdd, or null. */
  birth: string | null;
  address: string | null;
  phone: string | null;
  prevSchool: string | null;
  engName: string | null;
  engLevel: string | null;
  vietLevel: string | null;
  studentNo: string | null;
  multiCulture: boolean;
  specialEdu: boolean;
  welfare: boolean;
  teacherChild: boolean;
}

/** The note a special-education student gets when it comes from a roster. */
export const SPECIAL_EDU_DEFAULT_NOTE = '특수교육';

/**
 * A new student from one imported roster row: its identity and information
 * columns, no requests, no levels, unconfirmed; the only note is the default
 * special-education note.
 */
export function rowToStudentUpsert(row: RosterRowFields): StudentUpsert {
  return newStudentUpsert({
    prevClassNo: row.prevClass,
    prevClassOrder: row.prevClassOrder,
    name: row.name,
    gender: row.gender,
    scoreTotal: row.scoreTotal,
    birthDate: row.birth,
    address: row.address,
    phone: row.phone,
    prevSchool: row.prevSchool,
    engName: row.engName,
    engLevel: row.engLevel,
    vietLevel: row.vietLevel,
    studentNo: row.studentNo,
    prevClassName: row.prevClassName,
    specialEdu: row.specialEdu,
    specialNote: row.specialEdu ? SPECIAL_EDU_DEFAULT_NOTE : null,
    multiCulture: row.multiCulture,
    welfare: row.welfare,
    teacherChild: row.teacherChild,
  });
}
