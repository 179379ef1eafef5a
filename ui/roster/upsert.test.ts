import { describe, expect, it } from 'vitest';

import { STUDENT_KEYS, STUDENT_UPSERT_KEYS, type Student } from '../api/types';
import { rowToStudentUpsert, toStudentUpsert, type RosterRowFields } from './upsert';

// A stored student as the host lists it, with every key set to a distinct value.
function stored(overrides: Partial<Student> = {}): Student {
  return {
    id: 41, schoolYear: 2027, grade: 3, prevClassNo: 2, prevClassOrder: 17, name: ' 박 둘 ', gender: 'M',
    scoreTotal: 87.25, birthDate: '20130405', address: '', phone: '010', prevSchool: '한빛초', engName: 'Park',
    engLevel: 'A', vietLevel: null, studentNo: '30217', prevClassName: '매화', twinIds: [12, 40],
    sameBanIds: [3, -1, 3], diffBanIds: [], guideScore: 2, guideNote: '교우', studyScore: 3, studyNote: null,
    specialEdu: true, specialNote: '보조', transferType: '정원외', multiCulture: true, otherFlag: false,
    welfare: true, teacherChild: false, notes: '비고', confirmed: true, excluded: false,
    createdAt: '2026-03-02 08:05:09', updatedAt: '2026-03-03 09:00:00', ...overrides,
  };
}

function row(overrides: Partial<RosterRowFields> = {}): RosterRowFields {
  return {
    prevClass: 5, prevClassName: null, prevClassOrder: 12, name: '김하나', gender: 'F', scoreTotal: 91.5,
    birth: '20130101', address: '주소', phone: null, prevSchool: null, engName: null, engLevel: 'B',
    vietLevel: null, studentNo: null, multiCulture: false, specialEdu: false, welfare: true, teacherChild: false,
    ...overrides,
  };
}

describe('toStudentUpsert', () => {
  it('copies exactly the 31 keys in their order, values unchanged', () => {
    const s = stored();
    const copy = toStudentUpsert(s);
    expect(Object.keys(copy)).toEqual([...STUDENT_UPSERT_KEYS]);
    for (const key of STUDENT_UPSERT_KEYS) expect(copy[key]).toBe(s[key]);
  });

  it('gives equal JSON texts for unchanged copies, whatever order the record arrived in', () => {
    const s = stored();
    const reordered = Object.fromEntries([...STUDENT_KEYS].reverse().map((k) => [k, s[k]])) as unknown as Student;
    expect(JSON.stringify(toStudentUpsert(reordered))).toBe(JSON.stringify(toStudentUpsert(s)));
    const changed = { ...toStudentUpsert(s), twinIds: [12] };
    expect(JSON.stringify(changed)).not.toBe(JSON.stringify(toStudentUpsert(s)));
  });

  it('keeps keys outside the record out of the copy', () => {
    const s = { ...stored(), extra: 1 } as Student;
    expect(Object.keys(toStudentUpsert(s))).not.toContain('extra');
    expect(Object.keys(toStudentUpsert(s))).not.toContain('id');
  });
});

describe('rowToStudentUpsert', () => {
  it('builds a new student without requests, levels or notes', () => {
    const u = rowToStudentUpsert(row());
    expect(Object.keys(u)).toEqual([...STUDENT_UPSERT_KEYS]);
    expect(u).toEqual({
      prevClassNo: 5, prevClassOrder: 12, name: '김하나', gender: 'F', scoreTotal: 91.5, birthDate: '20130101',
      address: '주소', phone: null, prevSchool: null, engName: null, engLevel: 'B', vietLevel: null,
      studentNo: null, prevClassName: null, twinIds: [], sameBanIds: [], diffBanIds: [], guideScore: 0,
      guideNote: null, studyScore: 0, studyNote: null, specialEdu: false, specialNote: null, transferType: null,
      multiCulture: false, otherFlag: false, welfare: true, teacherChild: false, notes: null, confirmed: false,
      excluded: false,
    });
  });

  it.each([
    [true, '특수교육'],
    [false, null],
  ])('specialEdu %s gives specialNote %s', (specialEdu, note) => {
    expect(rowToStudentUpsert(row({ specialEdu })).specialNote).toBe(note);
  });

  it('keeps a class label beside its number', () => {
    const u = rowToStudentUpsert(row({ prevClass: 8, prevClassName: '매화' }));
    expect([u.prevClassNo, u.prevClassName]).toEqual([8, '매화']);
  });
});
