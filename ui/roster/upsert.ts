// Building the `StudentUpsert` records that the roster routines send to the
// host: a copy of a stored student, or a new student from an imported row.
//
// Both write exactly the 31 keys of `StudentUpsert` in their fixed order, so
// that the JSON text of an unchanged copy equals that of a fresh one: callers
// compare the two texts and send `students_update` only when they differ.

import type { Student, StudentUpsert } from '../api/types';

/** The 31 keys of the stored student, in order, values unchanged; nothing else. */
export function toStudentUpsert(s: Student): StudentUpsert {
  return {
    prevClassNo: s.prevClassNo,
    prevClassOrder: s.prevClassOrder,
    name: s.name,
    gender: s.gender,
    scoreTotal: s.scoreTotal,
    birthDate: s.birthDate,
    address: s.address,
    phone: s.phone,
    prevSchool: s.prevSchool,
    engName: s.engName,
    engLevel: s.engLevel,
    vietLevel: s.vietLevel,
    studentNo: s.studentNo,
    prevClassName: s.prevClassName,
    twinIds: s.twinIds,
    sameBanIds: s.sameBanIds,
    diffBanIds: s.diffBanIds,
    guideScore: s.guideScore,
    guideNote: s.guideNote,
    studyScore: s.studyScore,
    studyNote: s.studyNote,
    specialEdu: s.specialEdu,
    specialNote: s.specialNote,
    transferType: s.transferType,
    multiCulture: s.multiCulture,
    otherFlag: s.otherFlag,
    welfare: s.welfare,
    teacherChild: s.teacherChild,
    notes: s.notes,
    confirmed: s.confirmed,
    excluded: s.excluded,
  };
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
  return {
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
    twinIds: [],
    sameBanIds: [],
    diffBanIds: [],
    guideScore: 0,
    guideNote: null,
    studyScore: 0,
    studyNote: null,
    specialEdu: row.specialEdu,
    specialNote: row.specialEdu ? SPECIAL_EDU_DEFAULT_NOTE : null,
    transferType: null,
    multiCulture: row.multiCulture,
    otherFlag: false,
    welfare: row.welfare,
    teacherChild: row.teacherChild,
    notes: null,
    confirmed: false,
    excluded: false,
  };
}
