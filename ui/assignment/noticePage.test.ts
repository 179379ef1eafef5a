import { describe, expect, test } from 'vitest';
import { defaultCaseConfig } from '../engine/config';
import { entry, run, student } from './current.fixtures';
import { noticeDefaults, noticesFresh, noticeTextsOf } from './current';
import { noticeKvKeys } from '../api/kvKeys';
import {
  noticeContentChanged,
  noticeContentEntries,
  noticeDownloadButton,
  noticeDownloadSignature,
  noticeMarkEntries,
  previewStudentOf,
  unplacedSummary,
} from './noticePage';

describe('wording entries', () => {
  test('seven keys under the scope prefix, content7 left out, read back as they were written', () => {
    const content = { ...noticeDefaults, content4: '첫 줄\n둘째 줄' };
    const entries = noticeContentEntries(2027, 3, content);
    expect(entries.map((e) => e.key)).toEqual([
      'ui.notice.2027.3.content1', 'ui.notice.2027.3.content2', 'ui.notice.2027.3.content3', 'ui.notice.2027.3.content4',
      'ui.notice.2027.3.content5', 'ui.notice.2027.3.content6', 'ui.notice.2027.3.content8',
    ]);
    expect(noticeTextsOf(entries, noticeKvKeys.texts(2027, 3))).toEqual(content);
    expect(noticeContentChanged(content, noticeDefaults)).toBe(true);
    expect(noticeContentChanged({ ...content }, content)).toBe(false);
  });
});

describe('download button', () => {
  test.each([
    { name: 'ready with a result', s: { busy: false, hasResult: true, hasRun: true, ready: true }, label: '⬇ 통지표 다운로드', disabled: false, title: undefined },
    { name: 'building', s: { busy: true, hasResult: true, hasRun: true, ready: true }, label: '만드는 중…', disabled: true, title: undefined },
    { name: 'result still loading', s: { busy: false, hasResult: false, hasRun: true, ready: false }, label: '결과 읽는 중…', disabled: true, title: '결과를 읽는 중입니다' },
    { name: 'case B still loading', s: { busy: false, hasResult: true, hasRun: true, ready: false }, label: '결과 읽는 중…', disabled: true, title: '결과를 읽는 중입니다' },
    { name: 'no run', s: { busy: false, hasResult: false, hasRun: false, ready: true }, label: '⬇ 통지표 다운로드', disabled: true, title: undefined },
  ])('$name', ({ s, label, disabled, title }) => {
    expect(noticeDownloadButton(s)).toEqual({ label, disabled, ...(title ? { title } : {}) });
  });
});

describe('unplaced students and the preview student', () => {
  const rec = (id: number, prevClass: number | null, excluded = false) => ({
    id, name: `학생${id}`, prevClass, prevClassName: null, prevClassOrder: id, excluded,
  });
  const records = [rec(1, null), ...[2, 3, 4, 5, 6, 7, 8, 9].map((id) => rec(id, 1)), rec(10, 1, true)];
  const caseA = { config: defaultCaseConfig('A', 4), mapping: { 2: 1 } };

  test.each([
    { name: 'case A only', caseB: null, expected: { count: 7, cases: 'A', names: '학생3, 학생4, 학생5, 학생6, 학생7, 학생8 외 1명' } },
    {
      name: 'two lines',
      caseB: { config: defaultCaseConfig('B', 5), mapping: { 3: 1, 4: 1, 5: 1, 6: 1, 7: 1, 8: 1, 9: 1 } },
      expected: { count: 8, cases: 'A·B', names: '학생2, 학생3, 학생4, 학생5, 학생6, 학생7 외 2명' },
    },
  ])('$name', ({ caseB, expected }) => {
    expect(unplacedSummary({ records, caseA, caseB })).toEqual(expected);
  });

  test('nobody left out: no summary; the preview takes the first student with a previous class', () => {
    expect(unplacedSummary({ records: [rec(2, 1), rec(1, null)], caseA, caseB: null })).toBeNull();
    expect(previewStudentOf(records)?.id).toBe(2);
    expect(previewStudentOf([rec(1, null)])).toBeNull();
  });
});

describe('download marks', () => {
  const roster = [student(1, { prevClassNo: 1 }), student(2, { prevClassNo: 2 })];
  const entries = { A: entry('A', { classCount: 3 }), B: entry('B', { classCount: 4 }) };
  const prefix = noticeKvKeys.texts(2027, 3);
  const edited = { ...noticeDefaults, content4: '새 문구\n둘째 줄' };

  function stepDone(runA: ReturnType<typeof run>, runB: ReturnType<typeof run> | null, marks: { key: string; value: string }[], stored = noticeContentEntries(2027, 3, edited)) {
    return noticesFresh(runA, runB, entries, roster, {
      schoolName: '한빛초',
      texts: stored,
      textsPrefix: prefix,
      storedSignature: marks[1].value,
      storedAt: marks[0].value,
    });
  }

  test.each([
    { name: 'case A alone', runB: null },
    { name: 'case B with its own class count', runB: run(21, { caseCode: 'B', classCount: 4 }) },
    { name: 'case B with the same class count', runB: run(21, { caseCode: 'B', classCount: 3 }) },
  ])('the step counts as done with the marks of a download: $name', ({ runB }) => {
    const runA = run(20);
    const signature = noticeDownloadSignature({ runA, runB, entries, schoolName: '한빛초', content: edited, students: roster });
    const marks = noticeMarkEntries(2027, 3, new Date(Date.UTC(2026, 11, 18, 1, 2, 3, 45)), signature);
    expect(marks).toEqual([
      { key: 'ui.noticeAt.2027.3', value: '2026-12-18T01:02:03.045Z' },
      { key: 'ui.noticeRuns.2027.3', value: signature },
    ]);
    expect(signature.startsWith(runB && runB.classCount === 4 ? '20,21|가/나/다,가/나/다/라#' : '20|가/나/다#')).toBe(true);
    expect(stepDone(runA, runB, marks)).toBe(true);
    // A new run, or a change of the stored wording, makes the notices stale.
    expect(stepDone(run(22), runB, marks)).toBe(false);
    expect(stepDone(runA, runB, marks, noticeContentEntries(2027, 3, noticeDefaults))).toBe(false);
  });
});
