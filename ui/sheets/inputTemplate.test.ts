import { beforeAll, describe, expect, test } from 'vitest';
import type { Workbook, Worksheet } from './excel';
import { rosterListEntries, type RosterListEntry } from './blocks';
import {
  buildInputTemplate,
  inputColumns,
  inputTemplateFileName,
  type InputTemplateOptions,
  type TemplateStudent,
} from './inputTemplate';
import { parseLevel, parseRelationList, parseTransfer, parseYesNo, studentCellText } from './parsers';
import { joinSnapshotColumn } from './snapshot';
import { conditionalFormats, entryText, packageEntries, readBack, sheetXml, validationModel } from './testing/package';

const roster: RosterListEntry[] = rosterListEntries([
  { id: 11, prevClassNo: 3, prevClassName: null, prevClassOrder: 1, name: '김하늘', gender: 'F' },
  { id: 12, prevClassNo: 3, prevClassName: null, prevClassOrder: 2, name: '이도윤', gender: 'M' },
  { id: 13, prevClassNo: 3, prevClassName: null, prevClassOrder: 3, name: '정서연', gender: 'F' },
  { id: 21, prevClassNo: 2, prevClassName: null, prevClassOrder: 13, name: '박승우', gender: 'M' },
  { id: 22, prevClassNo: 2, prevClassName: null, prevClassOrder: 14, name: '강 지아', gender: 'F' },
]);

const student = (over: Partial<TemplateStudent>): TemplateStudent => ({
  id: null, prevClass: '3', prevClassOrder: null, name: '', gender: 'M',
  multiCulture: false, welfare: false, teacherChild: false, specialEdu: false,
  address: null, phone: null, twin: '', sameBan: '', diffBan: '',
  guideScore: 0, studyScore: 0, guideNote: null, studyNote: null, specialNote: null,
  transferType: null, memo: null, ...over,
});

const classThree: TemplateStudent[] = [
  student({
    id: 11, prevClassOrder: 1, name: '김하늘', gender: 'F', multiCulture: true, specialEdu: true,
    sameBan: '2-13 박승우', diffBan: '2-14 강 지아, 옆반 친구', guideScore: 2, guideNote: ' 교우관계 ',
    transferType: '기타', memo: '학부모 상담',
  }),
  student({ id: 12, prevClassOrder: 2, name: '이도윤', studyScore: 3, studyNote: '기초학력', transferType: '전출' }),
  student({ id: 13, prevClassOrder: 3, name: '정서연', gender: 'F', twin: '3-2 이도윤', transferType: '정원외' }),
];

const classOptions: InputTemplateOptions = {
  schoolName: '한빛초',
  schoolYear: 2026,
  newGrade: 4,
  classLabel: '3',
  roster,
  dueNote: '12월 20일까지',
  snapshot: true,
  students: classThree,
};

function cellText(ws: Worksheet, ref: string): string | null {
  return studentCellText(ws.getCell(ref).value);
}

function headerKeys(ws: Worksheet): string[] {
  const out: string[] = [];
  for (let c = 1; c <= ws.columnCount; c++) out.push(cellText(ws, `${String.fromCharCode(64 + c)}2`) ?? '');
  return out;
}

describe('file names', () => {
  test.each([
    ['한빛초', 2026, 4, '3', '한빛초_2026_신4학년_반배정입력_현3반.xlsx'],
    [null, 2026, 4, '3', '2026_신4학년_반배정입력_현3반.xlsx'],
    ['한빛초', 2026, 4, null, '한빛초_2026_신4학년_반배정입력_전체.xlsx'],
    ['한빛/초:본교', 2027, 1, '매화?', '한빛_초_본교_2027_신1학년_반배정입력_현매화_반.xlsx'],
  ])('%s %s 신%s %s', (school, year, grade, cls, name) => {
    expect(inputTemplateFileName(school, year, grade, cls)).toBe(name);
  });
});

describe('input columns', () => {
  test('default, with address and phone, and without information columns', () => {
    expect(inputColumns().map((c) => c.key)).toEqual([
      'prevClass', 'prevOrder', 'name', 'gender', 'multiCulture', 'welfare', 'teacherChild', 'twin', 'sameBan',
      'diffBan', 'guide', 'guideNote', 'study', 'studyNote', 'specialEdu', 'specialNote', 'transfer', 'memo',
    ]);
    expect(inputColumns(['phone', 'address']).map((c) => c.key).slice(0, 7)).toEqual([
      'prevClass', 'prevOrder', 'name', 'gender', 'address', 'phone', 'twin',
    ]);
    const none = inputColumns([]);
    expect(none.findIndex((c) => c.key === 'specialEdu') + 1).toBe(none.findIndex((c) => c.key === 'specialNote'));
    const twin = none.find((c) => c.key === 'twin')!;
    expect(twin.width).toBe(16);
    expect(twin.note.endsWith(' — ▼ 목록(학년 전체, 이름 가나다순)에서 한 명')).toBe(true);
    expect(none.find((c) => c.key === 'memo')).toMatchObject({ header: '비고 (결과보고서에 인쇄)', width: 22 });
  });
});

describe('homeroom input file of one class', () => {
  let bytes: Uint8Array;
  let wb: Workbook;
  let ws: Worksheet;
  beforeAll(async () => {
    bytes = await buildInputTemplate(classOptions);
    wb = await readBack(bytes);
    ws = wb.getWorksheet('3반 입력')!;
  });

  test('sheets, order and states', () => {
    expect(wb.worksheets.map((s) => [s.name, s.state])).toEqual([
      ['3반 입력', 'visible'],
      ['학년 전체 명단', 'visible'],
      ['작성 안내', 'visible'],
      ['_corvilex', 'veryHidden'],
    ]);
    expect(wb.creator).toBe('Corvilex');
  });

  test('row 1 marks the file as handed out for the class', () => {
    expect(cellText(ws, 'A1')).toBe('진급학년');
    expect(ws.getCell('B1').value).toBe(4);
    expect(ws.getCell('B1').font).toMatchObject({ bold: true, size: 12, color: { argb: 'FFC00000' } });
    expect(cellText(ws, 'C1')).toBe('담임 입력 파일 · 3반');
    expect(cellText(ws, 'F1')).toMatch(/^한빛초 2026학년도 · 현 3반 → 신 4학년 · 회신 12월 20일까지 · 배부 \d{4}-\d{2}-\d{2}$/);
    expect(ws.getRow(1).height).toBe(22);
  });

  test('header rows: captions, merges, locked header colours, frozen panes', () => {
    expect(headerKeys(ws).slice(0, 5)).toEqual(['*현재 반', '*현재 학급내 순번', '*성명', '*성별', '다문화 (Y)']);
    expect(cellText(ws, 'K2')).toBe('균등1 생활지도 (고 3점 · 중 2점 · 저 1점)');
    expect(cellText(ws, 'K3')).toBe('점수');
    expect(cellText(ws, 'L3')).toBe('참고사항');
    expect(cellText(ws, 'O2')).toBe('균등3 특수교육');
    expect(cellText(ws, 'O3')).toBe('대상 (Y)');
    expect(cellText(ws, 'R2')).toBe('비고 (결과보고서에 인쇄)');
    const merges = (ws.model as unknown as { merges: string[] }).merges;
    expect(merges).toEqual(expect.arrayContaining(['A2:A3', 'D2:D3', 'K2:L2', 'M2:N2', 'O2:P2', 'R2:R3']));
    expect(merges).not.toContain('K2:K3');
    expect(ws.getCell('A2').fill).toMatchObject({ fgColor: { argb: 'FFD9D9D9' } });
    expect(ws.getCell('A3').font).toMatchObject({ color: { argb: 'FF404040' }, bold: true, size: 9 });
    expect(ws.getCell('E2').fill).toMatchObject({ fgColor: { argb: 'FFE2EFDA' } });
    expect(ws.views[0]).toMatchObject({ state: 'frozen', xSplit: 4, ySplit: 3 });
    expect(ws.getColumn(1).width).toBe(11);
    expect(ws.getColumn(8).numFmt).toBe('@');
  });

  test('student rows hold what was stored, and read back to the same values', () => {
    expect([4, 5, 6].map((r) => cellText(ws, `C${r}`))).toEqual(['김하늘', '이도윤', '정서연']);
    expect(ws.getCell('A4').value).toBe(3);
    expect(ws.getCell('B4').value).toBe(1);
    expect(cellText(ws, 'D4')).toBe('여');
    // Relations that name a class and a student become list labels; others stay as stored.
    expect(cellText(ws, 'I4')).toBe('박승우 (2-13)');
    expect(cellText(ws, 'J4')).toBe('강 지아 (2-14), 옆반 친구');
    expect(cellText(ws, 'H6')).toBe('이도윤 (3-2)');
    const list = wb.getWorksheet('학년 전체 명단')!;
    const labels = list.getColumn(1).values.map(studentCellText);
    expect(labels).toContain('박승우 (2-13)');

    const transfer = (r: number) => parseTransfer(cellText(ws, `Q${r}`));
    expect([4, 5, 6].map(transfer)).toEqual(['기타', '전출', '정원외']);
    expect(parseLevel(cellText(ws, 'K4'))).toBe(2);
    expect(parseLevel(cellText(ws, 'M5'))).toBe(3);
    expect(parseLevel(cellText(ws, 'K5'))).toBe(0);
    expect(parseYesNo(cellText(ws, 'E4'))).toBe(true);
    expect(parseYesNo(cellText(ws, 'O4'))).toBe(true);
    expect(cellText(ws, 'P4')).toBeNull();
    expect(cellText(ws, 'L4')).toBe(' 교우관계 ');
    expect(parseRelationList(cellText(ws, 'I4'))[0]).toMatchObject({ cls: '2', order: 13, name: '박승우' });
  });

  test('body fills and cell protection follow the locked columns', () => {
    expect(ws.getCell('C5').fill).toMatchObject({ fgColor: { argb: 'FFE6E6E6' } });
    expect(ws.getCell('C5').font).toMatchObject({ color: { argb: 'FF595959' } });
    // Locked is a cell's default: the package leaves it unwritten.
    expect(ws.getCell('C5').protection?.locked ?? true).toBe(true);
    expect(ws.getCell('K5').fill).toMatchObject({ fgColor: { argb: 'FFF1F8EC' } });
    expect(ws.getCell('K5').protection).toMatchObject({ locked: false });
    expect(ws.getCell('H4').numFmt).toBe('@');
  });

  test('sheet protection allows filtering and formatting but not sorting or row changes', async () => {
    const xml = await sheetXml(bytes, '3반 입력');
    const tag = /<sheetProtection [^>]*\/>/.exec(xml)![0];
    expect(tag).toBe('<sheetProtection sheet="1" formatCells="0" formatColumns="0" formatRows="0" autoFilter="0"/>');
    expect(tag).not.toMatch(/password|hashValue/);
    expect(xml).toContain('<autoFilter ref="A3:R6"/>');
  });

  test('validations: list from the roster (stop), fixed lists (warning) with prompts', () => {
    const dv = validationModel(ws);
    for (const ref of ['H4', 'I5', 'J6']) {
      expect(dv[ref]).toMatchObject({
        type: 'list', allowBlank: true, formulae: ['StudentList'], showErrorMessage: true, errorStyle: 'stop',
        errorTitle: '목록에서 고르세요',
        error: '▼ 목록(학년 전체, 이름 가나다순)에서 고르세요. 찾기가 번거로우면 비고 칸에 내용만 적어 주세요.',
      });
      expect(dv[ref].showInputMessage).toBeFalsy();
    }
    expect(dv.D4).toMatchObject({ formulae: ['"남,여"'], errorStyle: 'warning', errorTitle: '입력값 확인', error: '성별: 남 / 여 중 하나로 입력하세요' });
    expect(dv.E6).toMatchObject({ formulae: ['"Y"'], error: '다문화 (Y): Y 또는 빈칸으로 입력하세요' });
    expect(dv.K4).toMatchObject({
      formulae: ['"고(3점),중(2점),저(1점)"'],
      error: '균등1 생활지도 (고 3점 · 중 2점 · 저 1점): 고(3점) / 중(2점) / 저(1점) 중 하나로 입력하세요',
      showInputMessage: true, promptTitle: '많이 필요할수록 높게', prompt: '고 3점 · 중 2점 · 저 1점',
    });
    expect(dv.Q4).toMatchObject({ formulae: ['"전출예정,정원외"'], error: '전출예정: 전출예정 / 정원외 중 하나로 입력하세요' });
    expect(dv.A4).toBeUndefined();
    expect(dv.L4).toBeUndefined();
    expect(dv.H7).toBeUndefined();
  });

  test('note highlight rules on the three note columns', () => {
    const cf = conditionalFormats(ws).map((c) => ({ ref: c.ref, rule: c.rules[0] as unknown as Record<string, unknown> }));
    expect(cf.map((c) => [c.ref, (c.rule.formulae as string[])[0]])).toEqual([
      ['L4:L6', 'AND($K4<>"",LEN(TRIM($L4))=0)'],
      ['N4:N6', 'AND($M4<>"",LEN(TRIM($N4))=0)'],
      ['P4:P6', 'AND(UPPER($O4)="Y",LEN(TRIM($P4))=0)'],
    ]);
    expect(cf[0].rule).toMatchObject({ type: 'expression', priority: 1 });
    expect(JSON.stringify(cf[0].rule.style)).toContain('FFFCA5A5');
    expect(JSON.stringify(cf[0].rule.style)).toContain('FFDC2626');
  });

  test('roster list sheet and its defined name', async () => {
    const list = wb.getWorksheet('학년 전체 명단')!;
    const rows = [2, 3, 4, 5, 6].map((r) => [1, 2, 3, 4, 5].map((c) => studentCellText(list.getCell(r, c).value)));
    expect(rows).toEqual([
      ['강 지아 (2-14)', '2', '14', '강 지아', '여'],
      ['김하늘 (3-1)', '3', '1', '김하늘', '여'],
      ['박승우 (2-13)', '2', '13', '박승우', '남'],
      ['이도윤 (3-2)', '3', '2', '이도윤', '남'],
      ['정서연 (3-3)', '3', '3', '정서연', '여'],
    ]);
    expect(cellText(list, 'A1')).toBe('▼ 목록 표기');
    expect(list.autoFilter).toBe('A1:E6');
    const workbookXml = (await entryText(bytes, 'xl/workbook.xml')) as string;
    expect(workbookXml).toContain('<definedName name="StudentList">&apos;학년 전체 명단&apos;!$A$2:$A$6</definedName>');
  });

  test('guide sheet: addressee line, the return line and one row per column', () => {
    const guide = wb.getWorksheet('작성 안내')!;
    expect(cellText(guide, 'A1')).toBe('작성 안내');
    expect(cellText(guide, 'A3')).toBe('3반 담임 선생님께 — "3반 입력" 시트의 **초록색 칸만** 채워 주세요.');
    expect(cellText(guide, 'A13')).toBe('회신: 12월 20일까지');
    expect(cellText(guide, 'A15')).toBe('항목');
    expect(cellText(guide, 'A16')).toBe('현재 반');
    expect(cellText(guide, 'B16')).toBe('필수');
    expect(cellText(guide, 'A33')).toBe('비고 (결과보고서에 인쇄)');
  });

  test('the snapshot records what was handed out and the ids of the whole grade', () => {
    const snap = wb.getWorksheet('_corvilex')!;
    expect(cellText(snap, 'A1')).toBe('corvilex-dist-v1');
    expect(cellText(snap, 'B1')).toMatch(/^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/);
    const text = joinSnapshotColumn(snap, 1);
    expect(text).not.toContain(' "');
    const entries = JSON.parse(text);
    expect(Object.keys(entries)).toEqual(['11', '12', '13']);
    expect(Object.keys(entries['11'])).toEqual([
      'no', 'name', 'multiCulture', 'welfare', 'teacherChild', 'twin', 'same', 'diff', 'guide', 'guideNote',
      'study', 'studyNote', 'specialEdu', 'specialNote', 'transfer', 'memo',
    ]);
    expect(entries['11']).toEqual({
      no: '3-1', name: '김하늘', multiCulture: true, welfare: false, teacherChild: false,
      twin: [], same: ['박승우 (2-13)'], diff: ['강 지아 (2-14)', '옆반 친구'],
      guide: 2, guideNote: '교우관계', study: 0, studyNote: null, specialEdu: true, specialNote: null,
      transfer: '기타', memo: '학부모 상담',
    });
    expect(entries['13'].twin).toEqual(['이도윤 (3-2)']);
    expect(JSON.parse(joinSnapshotColumn(snap, 2))).toEqual({
      '2-13|박승우': 21, '2-14|강지아': 22, '3-1|김하늘': 11, '3-2|이도윤': 12, '3-3|정서연': 13,
    });
  });

  test('the notice floats over the input sheet only', async () => {
    const entries = await packageEntries(bytes);
    expect(entries.filter((e) => e.startsWith('xl/drawings/'))).toEqual(['xl/drawings/corvilexNotice_sheet1.xml']);
    expect(await sheetXml(bytes, '3반 입력')).toContain('<drawing r:id="rIdCorvilexNotice"/>');
    const drawing = (await entryText(bytes, 'xl/drawings/corvilexNotice_sheet1.xml')) as string;
    expect(drawing).toContain('<xdr:col>4</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>4</xdr:row>');
    expect(drawing).toContain('cx="8572500"');
    const texts = [...drawing.matchAll(/<a:t>([^<]*)<\/a:t>/g)].map((m) => m[1]);
    expect(texts[0]).toBe('📌 3반 담임 선생님, 이것만 봐 주세요');
    expect(texts).toHaveLength(6);
    expect(texts[5]).toBe('다 읽으셨으면 이 안내는 지워 주세요.');
  });
});

describe('other homeroom files', () => {
  test('whole grade of new entrants with address and phone, no due note', async () => {
    const bytes = await buildInputTemplate({
      schoolName: null, schoolYear: 2027, newGrade: 1, classLabel: null, dueNote: null, snapshot: true,
      infoKeys: ['address', 'phone'],
      roster: rosterListEntries([{ id: 5, prevClassNo: 1, prevClassName: '한빛1단지', prevClassOrder: 1, name: '서준', gender: 'M' }]),
      students: [student({ id: 5, prevClass: '한빛1단지', prevClassOrder: 1, name: '서준', address: ' 행복동 101동 ', phone: '010-1234-5678' })],
    });
    const wb = await readBack(bytes);
    const ws = wb.getWorksheet('전체 입력')!;
    expect(wb.worksheets.map((s) => s.name)).toEqual(['전체 입력', '학년 전체 명단', '작성 안내', '_corvilex']);
    expect(cellText(ws, 'C1')).toBe('담임 입력 파일 · 전체');
    expect(cellText(ws, 'F1')).toMatch(/^2027학년도 · 신입생 전체 → 신 1학년 · 배부 \d{4}-\d{2}-\d{2}$/);
    expect(headerKeys(ws).slice(4, 6)).toEqual(['주소', '연락처']);
    expect(cellText(ws, 'A4')).toBe('한빛1단지');
    expect(cellText(ws, 'E4')).toBe(' 행복동 101동 ');
    const guide = wb.getWorksheet('작성 안내')!;
    expect(cellText(guide, 'A3')).toMatch(/^★ 현재 반 칸은 1단계 명단에 적은/);
    expect(cellText(guide, 'A4')).toBe('담당 선생님께 — "전체 입력" 시트의 **초록색 칸만** 채워 주세요.');
    expect(cellText(guide, 'A14')).toBe('작성 후 파일을 그대로 학년부장 선생님께 보내 주세요.');
    const entry = JSON.parse(joinSnapshotColumn(wb.getWorksheet('_corvilex')!, 1))['5'];
    expect(Object.keys(entry).slice(0, 4)).toEqual(['no', 'name', 'address', 'phone']);
    expect(entry).toMatchObject({ no: '한빛1단지-1', address: '행복동 101동', phone: '010-1234-5678' });
    expect(entry.multiCulture).toBeUndefined();
    const drawing = (await entryText(bytes, 'xl/drawings/corvilexNotice_sheet1.xml')) as string;
    const texts = [...drawing.matchAll(/<a:t>([^<]*)<\/a:t>/g)].map((m) => m[1]);
    expect(texts[0]).toBe('📌 담당 선생님, 이것만 봐 주세요');
    expect(texts[1]).toMatch(/^★ 현재 반 칸은/);
  });

  test('a file without students or roster: header only, no list name, no rules', async () => {
    const bytes = await buildInputTemplate({ ...classOptions, roster: [], students: [], snapshot: false, dueNote: null, schoolName: null });
    const wb = await readBack(bytes);
    expect(wb.worksheets.map((s) => s.name)).toEqual(['3반 입력', '학년 전체 명단', '작성 안내']);
    const ws = wb.getWorksheet('3반 입력')!;
    expect(cellText(ws, 'F1')).toBe('2026학년도 · 현 3반 → 신 4학년');
    expect(conditionalFormats(ws)).toHaveLength(0);
    expect(Object.keys(validationModel(ws))).toHaveLength(0);
    expect(await sheetXml(bytes, '3반 입력')).toContain('<autoFilter ref="A3:R3"/>');
    expect(await entryText(bytes, 'xl/workbook.xml')).not.toContain('definedName');
  });

  test('a snapshot longer than one cell is cut into pieces that join back', async () => {
    const many = Array.from({ length: 240 }, (_, i) => student({
      id: 1000 + i, prevClassOrder: i + 1, name: `학생${i}`, memo: '긴 비고 '.repeat(40),
    }));
    const bytes = await buildInputTemplate({ ...classOptions, students: many });
    const snap = (await readBack(bytes)).getWorksheet('_corvilex')!;
    const pieces = snap.getColumn(1).values.slice(2).map((v) => studentCellText(v) ?? '');
    expect(pieces.length).toBeGreaterThan(2);
    expect(pieces.slice(0, -1).every((p) => p.length === 30_000)).toBe(true);
    const entries = JSON.parse(joinSnapshotColumn(snap, 1));
    expect(Object.keys(entries)).toHaveLength(240);
    expect(entries['1239'].memo).toBe('긴 비고 '.repeat(40).trim());
  });
});
