// Records exchanged with the host. Key order matters: it is the order in which
// the host writes them, and copies of a student for writing take exactly the
// keys of `STUDENT_UPSERT_KEYS` in that order so that JSON texts of copies
// compare equal.

/** A list of student ids (twins, requests, group members, run snapshots). */
export type IdList = number[];

/** Transfer status of a student; null means not applicable. */
export type TransferType = '전출예정' | '전출' | '정원외' | '기타';

export const TRANSFER_TYPES: readonly TransferType[] = ['전출예정', '전출', '정원외', '기타'];

/** A student as listed by the host (36 keys, always all present). */
export interface Student {
  id: number;
  schoolYear: number;
  grade: number;
  prevClassNo: number | null;
  prevClassOrder: number | null;
  name: string;
  gender: string; // "M" or "F"
  scoreTotal: number | null;
  birthDate: string | null;
  address: string | null;
  phone: string | null;
  prevSchool: string | null;
  engName: string | null;
  engLevel: string | null;
  vietLevel: string | null;
  studentNo: string | null;
  prevClassName: string | null;
  twinIds: IdList;
  sameBanIds: IdList;
  diffBanIds: IdList;
  guideScore: number;
  guideNote: string | null;
  studyScore: number;
  studyNote: string | null;
  specialEdu: boolean;
  specialNote: string | null;
  transferType: string | null;
  multiCulture: boolean;
  otherFlag: boolean;
  welfare: boolean;
  teacherChild: boolean;
  notes: string | null;
  confirmed: boolean;
  excluded: boolean;
  createdAt: string;
  updatedAt: string;
}

/**
 * The 31 keys of `StudentUpsert`: the listed record without the id, school
 * year, grade and both times, in the order they are always listed.
 */
export const STUDENT_UPSERT_KEYS = [
  'prevClassNo', 'prevClassOrder', 'name', 'gender', 'scoreTotal', 'birthDate',
  'address', 'phone', 'prevSchool', 'engName', 'engLevel', 'vietLevel', 'studentNo',
  'prevClassName', 'twinIds', 'sameBanIds', 'diffBanIds', 'guideScore', 'guideNote',
  'studyScore', 'studyNote', 'specialEdu', 'specialNote', 'transferType',
  'multiCulture', 'otherFlag', 'welfare', 'teacherChild', 'notes', 'confirmed',
  'excluded',
] as const satisfies readonly (keyof Student)[];

type StudentUpsertKey = (typeof STUDENT_UPSERT_KEYS)[number];

/** A student as sent for adding, updating and replacing (31 keys). */
export type StudentUpsert = Pick<Student, StudentUpsertKey>;

/**
 * The empty value of every field but the name and gender: no previous class
 * or information, no requests, levels 0 without notes, flags off, no transfer
 * or notes, unconfirmed, not excluded.
 */
export const EMPTY_STUDENT_FIELDS: Readonly<Omit<StudentUpsert, 'name' | 'gender'>> = {
  prevClassNo: null, prevClassOrder: null, scoreTotal: null, birthDate: null, address: null, phone: null,
  prevSchool: null, engName: null, engLevel: null, vietLevel: null, studentNo: null, prevClassName: null,
  twinIds: [], sameBanIds: [], diffBanIds: [], guideScore: 0, guideNote: null, studyScore: 0, studyNote: null,
  specialEdu: false, specialNote: null, transferType: null, multiCulture: false, otherFlag: false, welfare: false,
  teacherChild: false, notes: null, confirmed: false, excluded: false,
};

/** The 36 keys of `Student`, in the host's order. */
export const STUDENT_KEYS = [
  'id', 'schoolYear', 'grade', ...STUDENT_UPSERT_KEYS, 'createdAt', 'updatedAt',
] as const satisfies readonly (keyof Student)[];

// Every key of `Student` is listed (the lists cannot silently fall behind the interface).
type Unlisted = Exclude<keyof Student, (typeof STUDENT_KEYS)[number]>;
const everyStudentKeyListed: [Unlisted] extends [never] ? true : Unlisted = true;
void everyStudentKeyListed;

/** A non-overlap or attribute group as listed by the host. */
export interface BanGroup {
  id: number;
  schoolYear: number;
  grade: number;
  groupCode: string;
  description: string | null;
  memberIds: IdList;
  updatedAt: string;
}

/** A group as sent for creating and updating. */
export interface BanGroupUpsert {
  groupCode: string;
  description: string | null;
  memberIds: IdList;
}

/**
 * A whole roster upload, written by the host in one transaction. New students
 * have no ids yet: each is named by its `ref`, which may stand in any id list
 * of the plan and becomes the student's new id there. References are distinct
 * and are never the id of a stored student.
 */
export interface UploadPlan {
  updates: Array<{ id: number; student: StudentUpsert }>;
  deletions: number[];
  additions: Array<{ ref: number; student: StudentUpsert }>;
  groupDeletions: number[];
  groupUpdates: Array<{ id: number; group: BanGroupUpsert }>;
  groupCreations: BanGroupUpsert[];
  entries: Array<{ key: string; value: string }>;
}
