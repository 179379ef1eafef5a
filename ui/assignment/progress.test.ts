import { describe, expect, it } from 'vitest';
import type { RunSummary } from '../api/records';
import { noticeContentPrint, noticeRunsSignature, noticeTextsOf } from './current';
import { noticeKvKeys } from '../api/kvKeys';
import { entry, run, student } from './current.fixtures';
import { defaultCaseConfig } from '../engine/config';
import { progressOf, type ProgressInput } from './progress';

const base: ProgressInput = {
  schoolYear: 2027,
  grade: 3,
  schoolName: '한빛초',
  students: undefined,
  groupCount: 0,
  runs: undefined,
  banconfigs: undefined,
  noticeTexts: undefined,
  noticeAt: undefined,
  noticeRuns: undefined,
};

const roster = [student(1), student(2), student(3)];
const runA = run(10, { createdAt: '2026-12-01 10:00:00' });
const signatureOf = (a: RunSummary, grade = 3) =>
  noticeRunsSignature(
    a,
    null,
    { A: defaultCaseConfig('A', 3), B: null },
    noticeContentPrint('한빛초', noticeTextsOf([], noticeKvKeys.texts(2027, grade)), roster),
  );
const sigEntry = (value: string) => [{ key: noticeKvKeys.runs(2027, 3), value }];

describe('step progress', () => {
  const cases: [string, Partial<ProgressInput>, string][] = [
    // statuses of steps 1..7, in order
    ['nothing loaded', {}, 'todo todo optional todo todo optional todo'],
    ['nothing loaded, grade 1', { grade: 1 }, 'todo todo optional todo todo optional optional'],
    ['unconfirmed students', { students: [student(1), student(2, { confirmed: false })] }, 'done todo optional todo todo optional todo'],
    ['all confirmed with a group', { students: roster, groupCount: 1 }, 'done done done todo todo optional todo'],
    ['run of case B only', { students: roster, runs: [run(4, { caseCode: 'B' })] }, 'done done optional done done optional todo'],
    ['archived run does not count', { students: roster, runs: [run(4, { status: 'ARCHIVED' })] }, 'done done optional todo todo optional todo'],
    ['run without a case does not count', { students: roster, runs: [run(4, { caseCode: null })] }, 'done done optional todo todo optional todo'],
    ['adjusted current run', { students: roster, runs: [run(4), run(5, { label: 'A 조정' })] }, 'done done optional done done done todo'],
    ['adjusted run archived', { students: roster, runs: [run(4), run(5, { label: '조정', status: 'ARCHIVED' })] }, 'done done optional done done optional todo'],
    ['grade 1 with steps 1-5 done', { grade: 1, students: roster, runs: [runA] }, 'done done optional done done optional optional'],
    [
      'notices saved with the current signature',
      { students: roster, runs: [runA], banconfigs: [entry('A', { classCount: 3 })], noticeRuns: sigEntry(signatureOf(runA)) },
      'done done optional done done optional done',
    ],
    [
      'class renamed after the notices (same class count)',
      {
        students: roster,
        runs: [runA],
        banconfigs: [entry('A', { classCount: 3, classNameType: 'CUSTOM', customClassNames: '해,달,별' })],
        noticeRuns: sigEntry(signatureOf(runA)),
      },
      'done done optional done done optional todo',
    ],
    [
      'school name changed after the notices',
      {
        schoolName: '새빛초',
        students: roster,
        runs: [runA],
        banconfigs: [entry('A', { classCount: 3 })],
        noticeRuns: sigEntry(signatureOf(runA)),
      },
      'done done optional done done optional todo',
    ],
    [
      'signature stored but no run of A',
      { students: roster, runs: [run(4, { caseCode: 'B' })], noticeRuns: sigEntry(signatureOf(runA)) },
      'done done optional done done optional todo',
    ],
    [
      'only the notice time stored, after the run',
      { students: roster, runs: [runA], noticeAt: [{ key: 'k', value: new Date(2026, 11, 2).toISOString() }] },
      'done done optional done done optional done',
    ],
    [
      'only the notice time stored, a newer run of A',
      {
        students: roster,
        runs: [runA, run(11, { createdAt: '2026-12-03 10:00:00' })],
        noticeAt: [{ key: 'k', value: new Date(2026, 11, 2).toISOString() }],
      },
      'done done optional done done optional todo',
    ],
    [
      'a stored signature wins over a fresh time',
      {
        students: roster,
        runs: [runA],
        noticeRuns: sigEntry('999|'),
        noticeAt: [{ key: 'k', value: new Date(2026, 11, 2).toISOString() }],
      },
      'done done optional done done optional todo',
    ],
  ];
  it.each(cases)('%s', (_name, over, want) => {
    const p = progressOf({ ...base, ...over });
    expect([1, 2, 3, 4, 5, 6, 7].map((n) => p.step[n as 1]).join(' ')).toBe(want);
  });

  it('reports the current runs and counts', () => {
    const p = progressOf({ ...base, students: [student(1), student(2, { confirmed: false })], runs: [run(3), run(4, { caseCode: 'B' })] });
    expect(p.runA?.id).toBe(3);
    expect(p.runB?.id).toBe(4);
    expect(p.total).toBe(2);
    expect(p.unconfirmed).toBe(1);
  });
});
