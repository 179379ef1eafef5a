// Small records for the tests of the current-result and progress rules.
import type { BanConfigEntry, RunSummary } from '../api/records';
import type { Student } from '../api/types';

export function run(id: number, over: Partial<RunSummary> = {}): RunSummary {
  return {
    id,
    schoolYear: 2027,
    grade: 3,
    caseCode: 'A',
    schoolName: null,
    label: null,
    status: 'DRAFT',
    studentCount: 0,
    classCount: 3,
    note: null,
    createdBy: null,
    createdAt: '2026-12-01 10:00:00',
    confirmedAt: null,
    archivedAt: null,
    ...over,
  };
}

export function student(id: number, over: Partial<Student> = {}): Student {
  return {
    id,
    schoolYear: 2027,
    grade: 3,
    prevClassNo: 1,
    prevClassOrder: id,
    name: `학생${id}`,
    gender: id % 2 ? 'M' : 'F',
    scoreTotal: null,
    birthDate: null,
    address: null,
    phone: null,
    prevSchool: null,
    engName: null,
    engLevel: null,
    vietLevel: null,
    studentNo: null,
    prevClassName: null,
    twinIds: [],
    sameBanIds: [],
    diffBanIds: [],
    guideScore: 0,
    guideNote: null,
    studyScore: 0,
    studyNote: null,
    specialEdu: false,
    specialNote: null,
    transferType: null,
    multiCulture: false,
    otherFlag: false,
    welfare: false,
    teacherChild: false,
    notes: null,
    confirmed: true,
    excluded: false,
    createdAt: '2026-11-01 09:00:00',
    updatedAt: '2026-11-01 09:00:00',
    ...over,
  };
}

export function entry(caseCode: 'A' | 'B', config: object): BanConfigEntry {
  return {
    id: caseCode === 'A' ? 1 : 2,
    schoolYear: 2027,
    grade: 3,
    caseCode,
    configJson: JSON.stringify(config),
    executedAt: null,
    updatedAt: '2026-11-01 09:00:00',
  };
}
