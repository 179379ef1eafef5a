// Small records for the tests of the current-result and progress rules.
import type { BanConfigEntry, RunSummary } from '../api/records';
import type { Student } from '../api/types';
import { makeStudent } from '../engine/testing/roster';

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
  return makeStudent({
    id,
    prevClassOrder: id,
    name: `학생${id}`,
    gender: id % 2 ? 'M' : 'F',
    createdAt: '2026-11-01 09:00:00',
    updatedAt: '2026-11-01 09:00:00',
    ...over,
  });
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
