// Every kind of workbook the program writes prints on A4: each sheet, read
// back from the written bytes, names paper size 9.
import { describe, expect, test } from 'vitest';
import { exportCommentsWorkbook } from '../composer/page/reviewWorkbook';
import { defaultCaseConfig } from '../engine/config';
import { toEngineStudent } from '../engine/input';
import { makeStudent } from '../engine/testing/roster';
import { rosterListEntries } from '../sheets/blocks';
import { buildInputTemplate } from '../sheets/inputTemplate';
import { buildResultReport } from '../sheets/resultReport';
import { buildRosterTemplate } from '../sheets/rosterTemplate';
import { readBack } from '../sheets/testing/package';
import { noticeDefaults } from './current';
import { buildNoticeWorkbook } from './noticeWorkbook';

const students = [1, 2, 3].map((id) =>
  makeStudent({ id, grade: 3, prevClassNo: 1, prevClassOrder: id, name: `학생${id}`, gender: id % 2 ? 'M' : 'F' }),
);

const kinds: Array<[string, () => Promise<Uint8Array>]> = [
  ['roster template', () => buildRosterTemplate({ newGrade: 3, schoolName: '한빛초' })],
  [
    'homeroom input file',
    () =>
      buildInputTemplate({
        schoolName: '한빛초', schoolYear: 2027, newGrade: 3, classLabel: '1', dueNote: null, snapshot: true,
        roster: rosterListEntries(students.map((s) => ({ ...s, prevClassName: null }))),
        students: students.map((s) => ({
          id: s.id, prevClass: '1', prevClassOrder: s.prevClassOrder, name: s.name, gender: s.gender as 'M' | 'F', multiCulture: false,
          welfare: false, teacherChild: false, specialEdu: false, address: null, phone: null, twin: '', sameBan: '', diffBan: '',
          guideScore: 0, studyScore: 0, guideNote: null, studyNote: null, specialNote: null, transferType: null, memo: null,
        })),
      }),
  ],
  [
    'result report',
    () =>
      buildResultReport({
        records: students.map((s) => toEngineStudent(s, [])),
        mapping: { 1: 1, 2: 2, 3: 1 },
        config: defaultCaseConfig('A', 2),
        meta: { schoolName: '한빛초', schoolYear: 2027, grade: 3 },
      }),
  ],
  [
    'notice',
    () =>
      buildNoticeWorkbook({
        records: students.map((s) => ({ id: s.id, name: s.name, prevClass: 1, prevClassName: null, prevClassOrder: s.prevClassOrder, excluded: false })),
        schoolName: '한빛초', schoolYear: 2027, grade: 3, content: noticeDefaults,
        caseA: { config: defaultCaseConfig('A', 2), mapping: { 1: 1, 2: 2, 3: 1 } }, caseB: null,
      }),
  ],
  ['comment review file', () => exportCommentsWorkbook([{ no: 1, name: '학생1', text: '성실함.', check: '없음', detail: null }], 1500)],
];

describe('paper of every written workbook', () => {
  test.each(kinds)('%s: every sheet on A4', async (_kind, build) => {
    const wb = await readBack(await build());
    expect(wb.worksheets.length).toBeGreaterThan(0);
    for (const ws of wb.worksheets) expect(ws.pageSetup.paperSize, ws.name).toBe(9);
  });
});
