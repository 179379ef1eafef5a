// The step-2 page's decisions: list cells and filters, confirming a
// selection, class progress, distribution and collection bookkeeping.
import { describe, expect, it } from 'vitest';
import type { Student } from '../api/types';
import { makeStudent } from '../engine/testing/roster';
import type { RosterImport, RosterRow } from '../sheets/import';
import type { AssignSummary } from './assign';
import {
  addCollectFiles,
  classProgress,
  collectedNothing,
  confirmSplit,
  distributionClasses,
  distributionFiles,
  duplicateClasses,
  fileClassText,
  incomingRequests,
  leftOutText,
  levelCell,
  nextStatus,
  specialCell,
  statusCell,
  statusFromQuery,
  step2Rows,
  studentListText,
  summaryLine,
  templateStudentOf,
  type CollectFile,
} from './confirmPage';

const s = (id: number, cls: number | null, order: number | null, name: string, over: Partial<Student> = {}) =>
  makeStudent({ id, prevClassNo: cls, prevClassOrder: order, name, confirmed: false, grade: 3, ...over });

describe('the list', () => {
  const roster = [
    s(1, 2, 2, '김하늘', { sameBanIds: [3], diffBanIds: [4], confirmed: true }),
    s(2, 1, 1, '이도윤', { guideScore: 2 }),
    s(3, 2, 1, '박서준', { sameBanIds: [1] }),
    s(4, 1, 2, '최유나'),
    s(5, null, null, '전입생', { specialEdu: true, specialNote: '특수교육' }),
    s(6, 9, 1, '정민호', { prevClassName: '매화', diffBanIds: [4, 99] }),
  ];

  it('filters by class, name and status, in class and order', () => {
    const rows = (cls: string, name: string, status: '' | 'UPLOAD' | 'CONFIRM') =>
      step2Rows(roster, { cls, name, status }).map((x) => x.id);
    expect(rows('', '', '')).toEqual([5, 2, 4, 3, 1, 6]);
    expect(rows(' 2 ', '', '')).toEqual([3, 1]);
    expect(rows('매화', '', '')).toEqual([6]);
    expect(rows('9', '', '')).toEqual([6]);
    expect(rows('', '하늘', '')).toEqual([1]);
    expect(rows('', '', 'UPLOAD')).toEqual([5, 2, 4, 3, 6]);
    expect(rows('', '', 'CONFIRM')).toEqual([1]);
    expect([statusFromQuery('UPLOAD'), statusFromQuery('CONFIRM'), statusFromQuery('x'), statusFromQuery(null)]).toEqual([
      'UPLOAD', 'CONFIRM', '', '',
    ]);
    expect([nextStatus(''), nextStatus('UPLOAD'), nextStatus('CONFIRM')]).toEqual(['UPLOAD', 'CONFIRM', '']);
  });

  it('shows incoming one-sided requests, statuses and levels', () => {
    const incoming = incomingRequests(roster);
    // 박서준 and 김하늘 name each other: nothing incoming. 김하늘 and 정민호 name 최유나 one-sidedly.
    expect(incoming.get(1)).toBeUndefined();
    expect(incoming.get(4)).toEqual({ same: [], diff: [1, 6] });
    const byId = new Map(roster.map((x) => [x.id, x]));
    expect(studentListText(incoming.get(4)!.diff, byId)).toBe('2-2:김하늘, 매화-1:정민호');
    expect(studentListText([99, 3], byId)).toBe('2-1:박서준');
    expect(statusCell(roster[0])).toEqual({ kind: 'confirmed', text: '확정' });
    expect(statusCell(roster[1])).toEqual({
      kind: 'noNotes', text: '참고사항 없음', title: '균등1 생활지도 참고사항을 채워야 확정됩니다 — 더블클릭',
    });
    expect(statusCell(roster[3])).toEqual({ kind: 'unconfirmed', text: '미확정' });
    expect([levelCell(0, 'x'), levelCell(3, null), levelCell(1, '교우관계')]).toEqual(['', '고', '저 · 교우관계']);
    expect([specialCell(roster[4]), specialCell({ specialEdu: true, specialNote: '보조인력' }), specialCell(roster[0])]).toEqual([
      '대상', '대상 · 보조인력', '',
    ]);
  });

  it('confirms only students whose notes are there, and names the others', () => {
    const sel = [
      s(1, 3, 1, '가'), s(2, 3, 2, '나', { guideScore: 1 }), s(3, 3, 3, '다'),
      s(4, 3, 4, '라', { specialEdu: true, specialNote: '특수교육' }), s(5, 3, 5, '마'),
    ];
    const { send, leftOut } = confirmSplit(sel);
    expect(send).toEqual([1, 3, 5]);
    expect(leftOut.map((x) => x.id)).toEqual([2, 4]);
    expect(leftOutText(leftOut)).toBe(
      '참고사항이 비어 확정하지 않은 학생 2명 — 더블클릭해 채운 뒤 확정하세요: 3-2 나(균등1 생활지도), 3-4 라(균등3 특수교육)',
    );
    const many = Array.from({ length: 7 }, (_, i) => s(10 + i, 1, i + 1, `학생${i}`, { studyScore: 2 }));
    expect(leftOutText(many)).toMatch(/^참고사항이 비어 확정하지 않은 학생 7명 — .*1-6 학생5\(균등2 학습지도\) 외$/);
  });

  it('measures each class', () => {
    const list = [s(1, 1, 1, 'a', { confirmed: true }), s(2, 1, 2, 'b', { confirmed: true }), s(3, 2, 1, 'c', { confirmed: true }), s(4, 2, 2, 'd'), s(5, 2, 3, 'e'), s(6, 3, 1, 'f')];
    expect(classProgress(list)).toEqual([
      { label: '1', confirmed: 2, total: 2, percent: 100, state: 'done' },
      { label: '2', confirmed: 1, total: 3, percent: 33, state: 'partial' },
      { label: '3', confirmed: 0, total: 1, percent: 0, state: 'none' },
    ]);
  });
});

describe('distribution', () => {
  const roster = [
    s(1, 1, 1, '가', { twinIds: [3], diffBanIds: [3], specialEdu: true, specialNote: '특수교육', notes: '축구부' }),
    s(2, 1, 2, '나', { gender: 'F' }),
    s(3, 2, 1, '다', { twinIds: [1] }),
    s(4, null, null, '전입'),
  ];
  it('makes one file per chosen class and none for students without a class', () => {
    const { classes, withoutClass } = distributionClasses(roster);
    expect([classes.map((c) => c.label), withoutClass]).toEqual([['1', '2'], 1]);
    expect(distributionFiles(roster, 3, new Set(['2'])).map((f) => [f.label, f.students.map((x) => x.id)])).toEqual([['2', [3]]]);
    // New entrants: one whole-grade file of every student with a class, whatever was chosen.
    expect(distributionFiles(roster, 1, new Set()).map((f) => [f.label, f.students.map((x) => x.id)])).toEqual([[null, [1, 2, 3]]]);
  });
  it('writes a student as the file shows it, the default special note as none', () => {
    expect(templateStudentOf(roster[0], roster)).toMatchObject({
      id: 1, prevClass: '1', gender: 'M', twin: '2-1 다', diffBan: '2-1 다', specialEdu: true, specialNote: null, memo: '축구부',
    });
    expect(templateStudentOf(roster[1], roster).gender).toBe('F');
  });
});

describe('collection', () => {
  const row = (cls: number, order: number, name: string, memo: string | null = null): RosterRow => ({
    sourceLine: 4, curGrade: 2, prevClass: cls, prevClassName: null, prevClassOrder: order, name, gender: 'F', scoreTotal: 100,
    birth: null, address: null, phone: null, prevSchool: null, engName: null, engLevel: null, vietLevel: null, studentNo: null,
    multiCulture: false, specialEdu: false, welfare: false, teacherChild: false, scoreBlank: false,
    assign: { twin: [], sameBan: [], diffBan: [], guideScore: 0, studyScore: 0, guideNote: null, studyNote: null, specialNote: null, memo, transferType: null },
  });
  const imp = (kind: 'teacher' | 'upload', rows: RosterRow[], errors: string[] = []): RosterImport => ({
    kind, classHint: null, newGrade: 3, scoreMode: '없음', columns: [], unknownHeaders: [], rows, errors, warnings: [],
    distSnapshot: null, distAt: null, distTokens: null,
  });
  const file = (name: string, parsed: RosterImport | null, error: string | null = null): CollectFile => ({ name, parsed, error, summary: null });

  it('finds classes handed in twice among the readable homeroom files only', () => {
    const files = [
      file('a.xlsx', imp('teacher', [row(3, 1, '가')])),
      file('b.xlsx', imp('teacher', [row(3, 2, '나'), row(4, 1, '다')])),
      file('c.xlsx', imp('upload', [row(4, 2, '라')])),
      file('d.xlsx', imp('teacher', [row(4, 3, '마')], ['2행: 오류'])),
      file('e.xlsx', null, '읽기 실패'),
    ];
    expect(duplicateClasses(files)).toEqual(['3']);
    expect(fileClassText(files[1].parsed!)).toBe('3반, 4반');
    // A file of a listed name replaces it where it stands.
    const again = addCollectFiles(files, [file('b.xlsx', imp('teacher', [row(5, 1, '바')]))]);
    expect(again.map((f) => f.name)).toEqual(['a.xlsx', 'b.xlsx', 'c.xlsx', 'd.xlsx', 'e.xlsx']);
    expect(duplicateClasses(again)).toEqual([]);
  });

  it('sums up an applied file and tells a collection that changed nothing', () => {
    const sum = (over: Partial<AssignSummary>): AssignSummary => ({
      rows: 5, applied: 5, confirmed: 0, unmatched: [], unresolved: [], changed: 0, needNotes: [], ...over,
    });
    expect(summaryLine(sum({ changed: 2, confirmed: 3 }))).toBe('반영 5명 (변경 2 · 확정 3)');
    expect(summaryLine(sum({ applied: 4, changed: 1, unmatched: ['x'], unresolved: ['y', 'z'], needNotes: ['w'] }))).toBe(
      '반영 4명 (변경 1) · 못 찾음 1 · 지목 오류 2 · 참고사항 없음(미확정) 1',
    );
    expect(collectedNothing([sum({}), sum({})])).toBe(true);
    expect(collectedNothing([sum({}), sum({ confirmed: 1 })])).toBe(false);
    expect(collectedNothing([])).toBe(false);
  });
});
