import { beforeAll, describe, expect, test } from 'vitest';
import type { Student } from '../api/types';
import { defaultCaseConfig, type BanConfig } from '../engine/config';
import type { StudentToBan } from '../engine/classMap';
import { toEngineStudent, type EngineStudent } from '../engine/input';
import { makeStudent } from '../engine/testing/roster';
import type { Workbook, Worksheet } from './excel';
import { studentCellText } from './parsers';
import { quotedSheetRef, requotePrintNames } from './printNames';
import {
  buildResultReport,
  classListNumbers,
  remarksText,
  resultReportFileName,
  type ResultReportInput,
} from './resultReport';
import { entryText, readBack } from './testing/package';

const record = (over: Partial<Student>): EngineStudent => toEngineStudent(makeStudent(over), []);
const DATE = new Date(2026, 11, 18);

/**
 * A grade-4 roster of two previous classes placed into three classes:
 * 4 transfers out, 5 is over quota, 9 is excluded and unplaced, 3 asks for a
 * student who is gone (99), 10 and 11 are twins.
 */
function grade4(): { records: EngineStudent[]; mapping: StudentToBan } {
  const s = (id: number, prev: number, order: number, name: string, gender: 'M' | 'F', score: number, over: Partial<Student> = {}) =>
    record({ id, prevClassNo: prev, prevClassOrder: order, name, gender, scoreTotal: score, grade: 4, ...over });
  const records = [
    s(1, 1, 1, '김가온', 'M', 90, { birthDate: '20170105', studentNo: '40101' }),
    s(2, 1, 2, '이나래', 'F', 80, { birthDate: '2017.02.03' }),
    s(3, 1, 3, '박다온', 'M', 70, { guideScore: 3, guideNote: '교우관계', sameBanIds: [4, 99] }),
    s(4, 1, 4, '최라온', 'F', 60, { transferType: '전출예정' }),
    s(5, 1, 5, '정마루', 'M', 85, { transferType: '정원외' }),
    s(6, 2, 1, '강바다', 'F', 75, { specialEdu: true, specialNote: '특수교육', multiCulture: true }),
    s(7, 2, 2, '조사랑', 'M', 65, { diffBanIds: [1] }),
    s(8, 2, 3, '윤아라', 'F', 95, { studyScore: 2, studyNote: ' 기초학력 ', notes: '상담 필요' }),
    s(9, 2, 4, '장자람', 'M', 55, { excluded: true }),
    s(10, 2, 5, '임하늘', 'F', 50, { twinIds: [11] }),
    s(11, 2, 6, '임하람', 'F', 45, { twinIds: [10] }),
  ];
  // Roster order is not the report's order: the report sorts by previous class and number.
  records.reverse();
  const mapping: StudentToBan = { 1: 1, 3: 1, 4: 1, 10: 1, 2: 2, 5: 2, 7: 2, 11: 2, 6: 3, 8: 3 };
  return { records, mapping };
}

const config = (over: Partial<BanConfig> = {}): BanConfig => ({ ...defaultCaseConfig('A', 3), ...over });

const values = (ws: Worksheet, row: number): unknown[] => {
  const out: unknown[] = [];
  for (let col = 1; col <= ws.columnCount; col++) {
    const cell = ws.getCell(row, col);
    // Cells inside a merge read their master's value: show them empty.
    const v = cell.isMerged && cell.master !== cell ? null : cell.value;
    out.push(v === null || v === undefined ? '' : typeof v === 'number' ? v : studentCellText(v));
  }
  return out;
};
const widths = (ws: Worksheet) => ws.columns.map((c) => c.width);
const merges = (ws: Worksheet) => (ws.model as unknown as { merges: string[] }).merges.slice().sort();
const sheet = (wb: Workbook, name: string) => {
  const ws = wb.getWorksheet(name);
  if (!ws) throw new Error(`no sheet ${name}; have ${wb.worksheets.map((w) => w.name).join(' | ')}`);
  return ws;
};

test('file name', () => {
  expect(resultReportFileName(2027, 4, 'B')).toBe('반배정결과보고서_2027_4학년_CASEB.xlsx');
});

describe('remarks', () => {
  const base = { guideScore: 0, studyScore: 0 };
  test.each<[string, Partial<Student>, string]>([
    ['nothing', base, ''],
    ['levels with notes', { guideScore: 3, guideNote: '교우관계', studyScore: 1, studyNote: '  ' }, '생활지도 고(3점)(교우관계), 학습지도 저(1점)'],
    ['a note equal to its part is not repeated', { specialEdu: true, specialNote: ' 특수교육 ' }, '특수교육'],
    ['other level in digits', { guideScore: 5 }, '생활지도 5'],
    [
      'every part in order',
      { notes: ' 메모 ', transferType: '정원외', teacherChild: true, welfare: true, multiCulture: true, specialEdu: true, specialNote: '언어', studyScore: 2 },
      '학습지도 중(2점), 특수교육(언어), 다문화, 교육복지, 교원자녀, 정원외, 메모',
    ],
  ])('%s', (_name, over, text) => {
    expect(remarksText(record(over))).toBe(text);
  });
});

describe('class list numbers', () => {
  test('regular students by the numbering order, then the others by name after the largest number', () => {
    const { records, mapping } = grade4();
    const numbers = classListNumbers(records, mapping, config());
    const of = (ids: number[]) => ids.map((id) => numbers.get(id));
    // Class 1: 김가온, 박다온, 임하늘 by name, then 최라온 (transferring).
    expect(of([1, 3, 10, 4])).toEqual([1, 2, 3, 4]);
    // Class 2: 이나래, 임하람, 조사랑, then the over-quota 정마루.
    expect(of([2, 11, 7, 5])).toEqual([1, 2, 3, 4]);
    expect(numbers.has(9)).toBe(false);
  });

  test('a class with only non-regular students numbers them from 1 in Korean order', () => {
    const records = [
      record({ id: 1, name: '하윤', transferType: '전출' }),
      record({ id: 2, name: '가은', transferType: '정원외' }),
    ];
    const numbers = classListNumbers(records, { 1: 1, 2: 1 }, config({ classCount: 1 }));
    expect([numbers.get(2), numbers.get(1)]).toEqual([1, 2]);
  });
});

describe('grade-4 report', () => {
  let bytes: Uint8Array;
  let wb: Workbook;
  const input = (): ResultReportInput => ({
    ...grade4(),
    config: config(),
    meta: { schoolName: '한빛초', schoolYear: 2027, grade: 4, date: DATE },
  });

  beforeAll(async () => {
    bytes = await buildResultReport(input());
    wb = await readBack(bytes);
  });

  test('sheets in order, creator', () => {
    expect(wb.worksheets.map((ws) => ws.name)).toEqual([
      '(제출자료-가) 2026 재적현황',
      '(제출자료-나) 반배정집계표',
      '(제출자료-다) 2027 학급배정 기초자료 (전체)',
      '(다) 기초자료 (3-1)',
      '(다) 기초자료 (3-2)',
      '(라) 학생명부 (4-가)',
      '(라) 학생명부 (4-나)',
      '(라) 학생명부 (4-다)',
      '(나이스업로드) 반배정확정자료',
    ]);
    expect(wb.creator).toBe('Corvilex');
  });

  test('titles, school line and title-block merges', () => {
    const titles: Array<[string, string, number]> = [
      ['(제출자료-가) 2026 재적현황', '2026학년도 3학년 재적현황', 9],
      ['(제출자료-나) 반배정집계표', '2027학년도 4학년 반배정집계표 (CASE A)', 15],
      ['(제출자료-다) 2027 학급배정 기초자료 (전체)', '2027학년도 4학년 학급배정 기초자료 (전체)', 11],
      ['(다) 기초자료 (3-2)', '2027학년도 4학년 학급배정 기초자료 (3학년 2반)', 11],
      ['(라) 학생명부 (4-가)', '2027학년도 4학년 가반 학생명부', 8],
    ];
    for (const [name, title, n] of titles) {
      const ws = sheet(wb, name);
      expect(ws.getCell('A1').value).toBe(title);
      expect(ws.getCell('A1').font).toMatchObject({ name: '맑은 고딕', bold: true, size: 18 });
      expect(ws.getCell('A2').value).toBe('한빛초   2026.12.18');
      expect(ws.getCell('A2').alignment).toMatchObject({ horizontal: 'right' });
      expect(ws.getRow(1).height).toBe(32);
      const last = String.fromCharCode(64 + n);
      expect(merges(ws)).toEqual(expect.arrayContaining([`A1:${last}1`, `A2:${last}2`]));
    }
    expect(sheet(wb, '(나이스업로드) 반배정확정자료').getCell('A1').value).toBe('현재학년');
  });

  test('every sheet prints on A4 landscape, one page wide (a class list one page tall), with footer, title rows and frozen rows', () => {
    const titleRows = [5, 5, 4, 4, 4, 5, 5, 5, 1];
    wb.worksheets.forEach((ws, i) => {
      expect(ws.pageSetup, ws.name).toMatchObject({
        paperSize: 9,
        orientation: 'landscape',
        fitToPage: true,
        fitToWidth: 1,
        fitToHeight: ws.name.startsWith('(라)') ? 1 : 0,
        horizontalCentered: true,
        margins: { left: 0.3, right: 0.3, top: 0.5, bottom: 0.5, header: 0.2, footer: 0.2 },
        printTitlesRow: `1:${titleRows[i]}`,
      });
      expect(ws.headerFooter.oddFooter).toBe('&C&P / &N');
      expect(ws.views[0]).toMatchObject({ state: 'frozen', ySplit: titleRows[i] });
    });
  });

  test('가: enrolment per previous class, every record counted', () => {
    const ws = sheet(wb, '(제출자료-가) 2026 재적현황');
    expect(values(ws, 4)).toEqual(['학년', '반', '재적현황', '', '', '전출예정', '', '정원외관리\n(미인정유학)', '비고']);
    expect(values(ws, 5)).toEqual(['', '', '남', '여', '계', '남', '여', '', '']);
    expect(merges(ws)).toEqual(['A1:I1', 'A2:I2', 'A4:A5', 'A8:B8', 'B4:B5', 'C4:E4', 'F4:G4', 'H4:H5', 'I4:I5']);
    expect(values(ws, 6)).toEqual(['3학년', '1', 3, 2, 5, 0, 1, 1, '정마루(정원외), 최라온(전출예정)']);
    expect(values(ws, 7)).toEqual(['3학년', '2', 2, 4, 6, 0, 0, 0, '']);
    expect(values(ws, 8)).toEqual(['총계', '', 5, 6, 11, 0, 1, 1, '']);
    expect(ws.getCell('I6').alignment).toMatchObject({ horizontal: 'left' });
    expect(ws.getCell('A8').fill).toMatchObject({ fgColor: { argb: 'FFC0C0C0' } });
    // Empty cells keep their borders.
    expect(ws.getCell('I7').border).toMatchObject({ top: { style: 'thin' }, bottom: { style: 'thin' } });
    expect([ws.getRow(4).height, ws.getRow(6).height, ws.getRow(8).height]).toEqual([26, 22, 22]);
    expect(widths(ws)).toEqual([8, 8, 8, 8, 8, 8, 8, 14, 40]);
  });

  test('나: class summary with transfers, points and the average of the class averages', () => {
    const ws = sheet(wb, '(제출자료-나) 반배정집계표');
    expect(merges(ws)).toEqual(
      expect.arrayContaining(['C4:E4', 'F4:G4', 'I4:K4', 'A4:A5', 'B4:B5', 'H4:H5', 'L4:L5', 'M4:M5', 'N4:N5', 'O4:O5', 'A9:B9']),
    );
    expect(values(ws, 4)[11]).toBe('균등1 생활지도\n(점수)');
    expect(values(ws, 6)).toEqual(['4학년', '가', 2, 2, 4, 0, 1, 0, 2, 1, 3, 3, 0, 0, '전출·정원외: 최라온']);
    expect(values(ws, 7)).toEqual(['4학년', '나', 2, 2, 4, 0, 0, 1, 1, 2, 3, 0, 0, 0, '전출·정원외: 정마루']);
    expect(values(ws, 8)).toEqual(['4학년', '다', 0, 2, 2, 0, 0, 0, 0, 2, 2, 0, 2, 1, '']);
    // Class averages 70, 63.3 and 85 → 72.8.
    expect(values(ws, 9)).toEqual(['총계', '', 4, 6, 10, 0, 1, 1, 3, 5, 8, 3, 2, 1, '전출후 평균 72.8']);
    expect(widths(ws)).toEqual([8, 8, 6, 6, 6, 6, 6, 12, 6, 6, 6, 10, 10, 10, 40]);
  });

  test('다: one row per student in previous-class order, shown columns only', () => {
    const ws = sheet(wb, '(제출자료-다) 2027 학급배정 기초자료 (전체)');
    expect(values(ws, 4)).toEqual(['학년반', '번호', '성명', '성별', '배정반', '성적', '생년월일', '쌍생아', '같은반요청', '다른반요청', '참고사항']);
    expect(values(ws, 5)).toEqual(['3학년-1', 1, '김가온', '남', '가', 90, '2017.01.05', '', '', '', '']);
    expect(values(ws, 6)).toEqual(['3학년-1', 2, '이나래', '여', '나', 80, '2017.02.03', '', '', '', '']);
    expect(values(ws, 7)).toEqual(['3학년-1', 3, '박다온', '남', '가', 70, '', '', '최라온, #99', '', '생활지도 고(3점)(교우관계)']);
    expect(values(ws, 13)).toEqual(['3학년-2', 4, '장자람', '남', '미배정', 55, '', '', '', '', '']);
    expect(values(ws, 14).slice(7)).toEqual(['임하람', '', '', '']);
    expect(values(ws, 12)[10]).toBe('학습지도 중(2점)(기초학력), 상담 필요');
    expect(ws.rowCount).toBe(15);
    expect(widths(ws)).toEqual([10, 6, 10, 6, 8, 8, 12, 12, 14, 14, 30]);
    expect(ws.getCell('K7').alignment).toMatchObject({ horizontal: 'left' });
    expect(ws.getCell('E7').alignment).toMatchObject({ horizontal: 'center' });

    const one = sheet(wb, '(다) 기초자료 (3-1)');
    expect(one.rowCount).toBe(9);
    expect(values(one, 9)[2]).toBe('정마루');
  });

  test('라: class list numbered regular students first, the transferring student after them', () => {
    const ws = sheet(wb, '(라) 학생명부 (4-가)');
    expect(ws.getCell('A4').value).toBe(`재적 : 3명(남2 , 여1)${' '.repeat(8)}(4)학년 (가)반  담임:${' '.repeat(17)}(인)`);
    expect(merges(ws)).toEqual(['A1:H1', 'A2:H2', 'A4:H4']);
    expect(values(ws, 5)).toEqual(['번호', '성명', '성별', '생년월일', '현재 학년반', '현재 번호', '성적', '참고사항']);
    expect([6, 7, 8, 9].map((r) => values(ws, r).slice(0, 3))).toEqual([
      [1, '김가온', '남'],
      [2, '박다온', '남'],
      [3, '임하늘', '여'],
      [4, '최라온', '여'],
    ]);
    expect(values(ws, 9).slice(4)).toEqual(['3학년-1', 4, 60, '전출예정']);
    expect(widths(ws)).toEqual([6, 10, 6, 12, 12, 11, 8, 36]);
    expect(sheet(wb, '(라) 학생명부 (4-나)').getCell('A4').value).toMatch(/^재적 : 3명\(남1 , 여2\)/);
  });

  test('나이스: one row per student, numbers only for regular students, unplaced left empty', () => {
    const ws = sheet(wb, '(나이스업로드) 반배정확정자료');
    expect(values(ws, 1)).toEqual(['현재학년', '현재반', '현재번호', '성명', '성별', '배정학년', '배정반', '배정번호', '학번']);
    expect(values(ws, 2)).toEqual([3, '1', 1, '김가온', '남', 4, '가', 1, '40101']);
    expect(values(ws, 5)).toEqual([3, '1', 4, '최라온', '여', 4, '가', '', '']);
    expect(values(ws, 6)).toEqual([3, '1', 5, '정마루', '남', 4, '나', '', '']);
    expect(values(ws, 10)).toEqual([3, '2', 4, '장자람', '남', 4, '', '', '']);
    expect(ws.rowCount).toBe(12);
    expect(widths(ws)).toEqual([10, 10, 10, 10, 6, 10, 8, 10, 12]);
  });

  test('class-name type NUMBER and no scores', async () => {
    const wb2 = await readBack(
      await buildResultReport({ ...input(), config: config({ classNameType: 'NUMBER' }), scoreUsed: false }),
    );
    expect(wb2.worksheets.map((ws) => ws.name).slice(5, 8)).toEqual([
      '(라) 학생명부 (4-1)',
      '(라) 학생명부 (4-2)',
      '(라) 학생명부 (4-3)',
    ]);
    const all = sheet(wb2, '(제출자료-다) 2027 학급배정 기초자료 (전체)');
    expect(values(all, 4)).not.toContain('성적');
    expect(values(all, 6)[4]).toBe('2반');
    expect(values(sheet(wb2, '(나이스업로드) 반배정확정자료'), 3)[6]).toBe('2');
    expect(values(sheet(wb2, '(라) 학생명부 (4-2)'), 5)).not.toContain('성적');
    expect(values(sheet(wb2, '(제출자료-나) 반배정집계표'), 9)[14]).toBe('');
  });
});

describe('grade-1 report', () => {
  let wb: Workbook;

  beforeAll(async () => {
    const s = (id: number, label: string, order: number, name: string, gender: 'M' | 'F', over: Partial<Student> = {}) =>
      record({ id, prevClassNo: null, prevClassName: label, prevClassOrder: order, name, gender, grade: 1, ...over });
    const records = [
      s(1, '햇살유치원', 1, '김하나', 'M', { phone: '010-1234-5678', birthDate: '20200301' }),
      s(2, '햇살유치원', 2, '이두리', 'F', { notes: '알레르기' }),
      s(3, '달빛유치원', 1, '박세찬', 'M'),
      s(4, '달빛유치원', 2, '최네모', 'F', { transferType: '전출' }),
    ];
    const bytes = await buildResultReport({
      records,
      mapping: { 1: 1, 2: 2, 3: 2, 4: 1 },
      config: config({ classCount: 2 }),
      meta: { schoolName: '', schoolYear: 2027, grade: 1, date: DATE },
    });
    wb = await readBack(bytes);
  });

  test('no enrolment sheet and no per-class basic data', () => {
    expect(wb.worksheets.map((ws) => ws.name)).toEqual([
      '(제출자료-나) 반배정집계표',
      '(제출자료-다) 2027 학급배정 기초자료 (전체)',
      '(라) 학생명부 (1-가)',
      '(라) 학생명부 (1-나)',
      '(나이스업로드) 반배정확정자료',
    ]);
    expect(sheet(wb, '(제출자료-나) 반배정집계표').getCell('A2').value).toBe('   2026.12.18');
  });

  test('basic data: the class label alone, 16 wide', () => {
    const ws = sheet(wb, '(제출자료-다) 2027 학급배정 기초자료 (전체)');
    expect(values(ws, 4)).toEqual(['학년반', '번호', '성명', '성별', '배정반', '생년월일', '연락처', '참고사항']);
    expect(values(ws, 5).slice(0, 3)).toEqual(['햇살유치원', 1, '김하나']);
    expect(ws.getColumn(1).width).toBe(16);
  });

  test('class lists without current class and score; remarks fill 115 units', () => {
    const ws = sheet(wb, '(라) 학생명부 (1-가)');
    expect(values(ws, 5)).toEqual(['번호', '성명', '성별', '생년월일', '연락처', '참고사항']);
    // 6 + 10 + 6 + 12 + 14 = 48 → remarks 67.
    expect(widths(ws)).toEqual([6, 10, 6, 12, 14, 67]);
    expect(values(ws, 6)).toEqual([1, '김하나', '남', '2020.03.01', '010-1234-5678', '']);
    expect(values(ws, 7)).toEqual([2, '최네모', '여', '', '', '전출']);
    expect(ws.getCell('A4').value).toMatch(/^재적 : 1명\(남1 , 여0\)/);
  });

  test('나이스 sheet: 0 and 신입생', () => {
    const ws = sheet(wb, '(나이스업로드) 반배정확정자료');
    // Without previous class numbers the order within the kindergarten decides.
    expect(values(ws, 2)).toEqual([0, '신입생', 1, '김하나', '남', 1, '가', 1, '']);
    expect(values(ws, 3)).toEqual([0, '신입생', 1, '박세찬', '남', 1, '나', 1, '']);
    expect(values(ws, 4)).toEqual([0, '신입생', 2, '이두리', '여', 1, '나', 2, '']);
    expect(values(ws, 5)).toEqual([0, '신입생', 2, '최네모', '여', 1, '가', '', '']);
  });
});

describe('sheet names from class labels and custom names', () => {
  let bytes: Uint8Array;
  let wb: Workbook;

  beforeAll(async () => {
    const records = [
      record({ id: 1, prevClassNo: 1, prevClassName: "매화'", prevClassOrder: 1, name: '가', grade: 4 }),
      record({ id: 2, prevClassNo: 2, prevClassName: "매화'", prevClassOrder: 1, name: '나', grade: 4 }),
      record({ id: 3, prevClassNo: 3, prevClassName: '3', prevClassOrder: 1, name: '다', grade: 4 }),
    ];
    bytes = await buildResultReport({
      records,
      mapping: { 1: 1, 2: 2, 3: 3 },
      config: config({ classNameType: 'CUSTOM', customClassNames: "Star, STAR, 봄'반" }),
      meta: { schoolName: '한빛초', schoolYear: 2027, grade: 4, date: DATE },
    });
    wb = await readBack(bytes);
  });

  test('names unique without regard to case, same labels numbered', () => {
    expect(wb.worksheets.map((ws) => ws.name).slice(3)).toEqual([
      "(다) 기초자료 (3-매화')",
      "(다) 기초자료 (3-매화')~2",
      '(다) 기초자료 (3-3)',
      '(라) 학생명부 (4-Star)',
      '(라) 학생명부 (4-STAR)~2',
      "(라) 학생명부 (4-봄'반)",
      '(나이스업로드) 반배정확정자료',
    ]);
  });

  test('print titles of sheets with an apostrophe double it', async () => {
    const xml = (await entryText(bytes, 'xl/workbook.xml')) as string;
    const names = [...xml.matchAll(/<definedName name="_xlnm\.Print_Titles" localSheetId="(\d+)">([^<]*)<\/definedName>/g)].map(
      (m) => [Number(m[1]), m[2].replace(/&apos;/g, "'")],
    );
    expect(names).toHaveLength(wb.worksheets.length);
    expect(names).toContainEqual([3, "'(다) 기초자료 (3-매화'')'!$1:$4"]);
    expect(names).toContainEqual([8, "'(라) 학생명부 (4-봄''반)'!$1:$5"]);
    expect(names).toContainEqual([6, "'(라) 학생명부 (4-Star)'!$1:$5"]);
    expect(sheet(wb, "(라) 학생명부 (4-봄'반)").pageSetup.printTitlesRow).toBe('1:5');
  });
});

describe('print-name quoting', () => {
  const part = (names: string[], defined: string) =>
    `<workbook><sheets>${names.map((n, i) => `<sheet name="${n}" sheetId="${i + 1}" r:id="rId${i + 1}"/>`).join('')}</sheets>` +
    `<definedNames>${defined}</definedNames></workbook>`;

  test.each([
    [
      'apostrophe doubled',
      ['a', 'b&apos;c'],
      `<definedName name="_xlnm.Print_Titles" localSheetId="1">'b'c'!$1:$5</definedName>`,
      `<definedName name="_xlnm.Print_Titles" localSheetId="1">'b''c'!$1:$5</definedName>`,
    ],
    [
      'columns and rows, print area, escaped ampersand',
      ["x'&amp;y"],
      `<definedName name="_xlnm.Print_Area" localSheetId="0">'x'&amp;y'!$A$1:$C$9</definedName>` +
        `<definedName name="_xlnm.Print_Titles" localSheetId="0">'x'&amp;y'!$A:$B,'x'&amp;y'!$1:$2</definedName>`,
      `<definedName name="_xlnm.Print_Area" localSheetId="0">'x''&amp;y'!$A$1:$C$9</definedName>` +
        `<definedName name="_xlnm.Print_Titles" localSheetId="0">'x''&amp;y'!$A:$B,'x''&amp;y'!$1:$2</definedName>`,
    ],
    [
      'names without an apostrophe and other names untouched',
      ['plain', "it's"],
      `<definedName name="_xlnm.Print_Titles" localSheetId="0">'plain'!$1:$5</definedName><definedName name="Mine">'it's'!$A$1</definedName>`,
      `<definedName name="_xlnm.Print_Titles" localSheetId="0">'plain'!$1:$5</definedName><definedName name="Mine">'it's'!$A$1</definedName>`,
    ],
  ])('%s', (_name, sheets, before, after) => {
    expect(requotePrintNames(part(sheets, before))).toBe(part(sheets, after));
    // Running it twice changes nothing more.
    expect(requotePrintNames(requotePrintNames(part(sheets, before)))).toBe(part(sheets, after));
  });

  test('quoted reference', () => {
    expect(quotedSheetRef("a'b")).toBe("'a''b'!");
  });
});
