import { beforeAll, describe, expect, test } from 'vitest';
import type { Workbook, Worksheet } from './excel';
import { parseBirthDate, parseGender, parseLevel, parseRelationList, studentCellText } from './parsers';
import { buildRosterTemplate, generateSampleRoster, sampleClassCount, studentListFileName, templateSamples } from './rosterTemplate';
import { rosterColumns } from './schema';
import { conditionalFormats, entryText, packageEntries, readBack, sheetXml, validationModel } from './testing/package';

const text = (ws: Worksheet, ref: string) => studentCellText(ws.getCell(ref).value);

describe('file name', () => {
  test.each([
    [4, '한빛초', '한빛초_업로드_반배정_현(3학년)_신(4학년).xlsx'],
    [4, null, '업로드_반배정_현(3학년)_신(4학년).xlsx'],
    [1, '한빛:초', '한빛_초_업로드_반배정_현(신입생)_신(1학년).xlsx'],
  ])('grade %s, school %s', (grade, school, name) => {
    expect(studentListFileName(grade, school)).toBe(name);
  });
});

describe('sample roster', () => {
  test('the same arguments give the same students', () => {
    expect(generateSampleRoster(120, 5, 3, '성적')).toEqual(generateSampleRoster(120, 5, 3, '성적'));
    expect(generateSampleRoster(0, 2, 3, '성적')).toEqual([]);
  });

  test('the first students follow the pseudo-random sequence', () => {
    const [first, second] = generateSampleRoster(72, 3, 3, '성적');
    // s: 7 → 114404 → … ; each draw is ⌊s / 233280 × v⌋ in the fixed order.
    expect(first).toMatchObject({
      curGrade: 3, prevClass: 1, prevOrder: 1, gender: '남', studentNo: '30101', engName: '', vietLevel: '', prevSchool: '',
    });
    expect(second).toMatchObject({ prevClass: 1, prevOrder: 2, gender: '여', studentNo: '30102', twin: '1-3' });
    let s = 7;
    const u = (v: number) => {
      s = (s * 9301 + 49297) % 233280;
      return Math.floor((s / 233280) * v);
    };
    u(72);
    const surnames = '김이박최정강조윤장임한오서신권황안송전홍';
    const boys = ['서준', '도윤', '시우', '예준', '주원', '지호', '준우', '민준', '건우', '현우', '우진', '선우', '정우', '승우', '지훈'];
    const name = surnames[u(20)] + boys[u(15)];
    expect(first.name).toBe(name);
    expect(first.score).toBe(60 + u(41));
    const month = 1 + u(12);
    const day = 1 + u(28);
    expect(first.birth).toBe(`2016.${String(month).padStart(2, '0')}.${String(day).padStart(2, '0')}`);
  });

  test.each([
    [72, 3, [24, 24, 24]],
    [120, 5, [24, 24, 24, 24, 24]],
    [3, 2, [2, 1]],
  ])('%s samples make %s classes', (n, c, sizes) => {
    expect(sampleClassCount(n)).toBe(c);
    const rows = generateSampleRoster(n, c, 3, '성적');
    const counts = new Map<unknown, number>();
    for (const r of rows) counts.set(r.prevClass, (counts.get(r.prevClass) ?? 0) + 1);
    expect([...counts.values()]).toEqual(sizes);
  });

  test('assignment columns by order within the class', () => {
    const rows = generateSampleRoster(72, 3, 3, '성적');
    const at = (b: number, o: number) => rows.find((r) => r.prevClass === b && r.prevOrder === o)!;
    expect(at(1, 3).twin).toBe('1-2');
    expect(at(1, 4)).toMatchObject({ guide: '고(3점)', guideNote: '교우관계', memo: '학부모 상담 필요' });
    expect(at(2, 5).sameBan).toBe('2-7');
    expect(at(2, 6)).toMatchObject({ study: '중(2점)', studyNote: '기초학력' });
    expect(at(1, 7).diffBan).toBe('2-3');
    expect(at(3, 7).diffBan).toBe('1-3');
    expect(at(1, 8)).toMatchObject({ transfer: '전출예정', memo: '12월 전학 예정' });
    expect(at(2, 8).transfer).toBe('');
    expect(at(2, 18).transfer).toBe('정원외');
    expect(at(1, 18).transfer).toBe('');
    expect(at(1, 10).diffBan).toBe('1-1');
    expect(at(1, 12).sameBan).toBe('1-14');
    expect(at(1, 15).diffBan).toBe('1-16');
    expect(rows.filter((r) => r.specialEdu === 'Y').every((r) => r.specialNote === '언어')).toBe(true);
    // Names are unique within each class.
    for (const b of [1, 2, 3]) {
      const names = rows.filter((r) => r.prevClass === b).map((r) => r.name);
      expect(new Set(names).size).toBe(names.length);
    }
  });

  test('targets outside a short class are left out', () => {
    // 10 students in 2 classes of 5: order 5 asks for order 7, which does not exist.
    const rows = generateSampleRoster(10, 2, 3, '성적');
    expect(rows.find((r) => r.prevClass === 1 && r.prevOrder === 5)!.sameBan).toBe('');
    expect(rows.find((r) => r.prevClass === 1 && r.prevOrder === 2)!.twin).toBe('1-3');
  });

  test('rank mode holds ranks 1..n; new entrants live in complexes', () => {
    const ranks = generateSampleRoster(72, 3, 3, '순위').map((r) => r.score);
    expect(Math.min(...ranks)).toBeGreaterThanOrEqual(1);
    expect(Math.max(...ranks)).toBeLessThanOrEqual(72);
    const entrants = generateSampleRoster(120, 5, 0, '성적');
    expect([...new Set(entrants.map((r) => r.prevClass))]).toEqual(['한빛1단지', '한빛2단지', '푸른마을', '새솔아파트', '햇살빌라']);
    expect(entrants[0].studentNo).toBe('10101');
    expect(entrants[0].birth.startsWith('2019.')).toBe(true);
    expect(entrants.every((r) => r.prevSchool.endsWith('유치원'))).toBe(true);
    expect(entrants.find((r) => r.prevClass === '한빛1단지' && r.prevOrder === 7)!.diffBan).toBe('한빛2단지-3');
  });

  test('three example rows illustrate one request of each kind', () => {
    const rows = generateSampleRoster(3, 2, 3, '성적');
    expect(rows.map((r) => [r.prevClass, r.prevOrder])).toEqual([[1, 1], [1, 2], [2, 1]]);
    expect(rows[0]).toMatchObject({ sameBan: '1-2', multiCulture: '', diffBan: '', specialEdu: '' });
    expect(rows[1]).toMatchObject({ multiCulture: 'Y', diffBan: '2-1', sameBan: '' });
    expect(rows[2]).toMatchObject({ specialEdu: 'Y', specialNote: '언어', guide: '중(2점)', guideNote: '교우관계' });
    for (const r of rows) expect(r).toMatchObject({ welfare: '', teacherChild: '', twin: '', study: '', studyNote: '', transfer: '', memo: '' });
  });
});

describe('default template for grade 4', () => {
  let bytes: Uint8Array;
  let wb: Workbook;
  let ws: Worksheet;
  beforeAll(async () => {
    bytes = await buildRosterTemplate({ newGrade: 4, schoolName: '한빛초' });
    wb = await readBack(bytes);
    ws = wb.getWorksheet('학생목록')!;
  });

  test('sheets, row 1 and headers', () => {
    expect(wb.worksheets.map((s) => s.name)).toEqual(['학생목록', '작성 안내']);
    expect(text(ws, 'A1')).toBe('진급학년');
    expect(ws.getCell('B1').value).toBe(4);
    expect(ws.getCell('D1').value).toBe(4);
    expect(ws.getCell('D1').font).toMatchObject({ size: 9, color: { argb: 'FFBFBFBF' } });
    expect(text(ws, 'F1')).toBe('한빛초 · 현 3학년 → 신 4학년 · 4행부터 입력하세요 · ★ 처음이면 아래 "작성 안내" 시트를 먼저 보세요');
    expect(ws.getCell('F1').font).toMatchObject({ bold: true, size: 11, color: { argb: 'FFC00000' } });
    expect([1, 2, 3, 4, 5, 6, 7, 8].map((c) => studentCellText(ws.getCell(2, c).value))).toEqual([
      '현재 학년', '*현재 반', '*현재 학급내 순번', '*성명', '*성별', '성적', '생년월일', '연락처',
    ]);
    expect(ws.getCell('B2').note).toBe(rosterColumns[1].note);
    expect(ws.getCell('B2').fill).toMatchObject({ fgColor: { argb: 'FFFFF2CC' } });
    expect(ws.getCell('A2').fill).toMatchObject({ fgColor: { argb: 'FFDDEBF7' } });
    expect(ws.views[0]).toMatchObject({ state: 'frozen', xSplit: 5, ySplit: 3 });
    expect(ws.getColumn(1).width).toBe(11);
  });

  test('three examples in two classes, readable by the parsers', () => {
    const rows = [4, 5, 6].map((r) => [1, 2, 3, 4, 5].map((c) => studentCellText(ws.getCell(r, c).value)));
    expect(rows.map((r) => [r[0], r[1], r[2]])).toEqual([['3', '1', '1'], ['3', '1', '2'], ['3', '2', '1']]);
    expect(rows.map((r) => parseGender(r[4]))).toEqual(['M', 'F', 'M']);
    expect(parseBirthDate(text(ws, 'G4'))?.format).toBe('yyyy.mm.dd');
    expect(text(ws, 'A7')).toBeNull();
    expect(ws.getCell('G4').numFmt).toBe('@');
  });

  test('the rows the dialog previews are the rows the file carries', () => {
    const [a, b] = templateSamples(4, '성적', 3);
    expect([a.curGrade, b.curGrade]).toEqual([3, 3]);
    expect(a.birth.startsWith('2016.')).toBe(true);
    expect([4, 5].map((r) => [1, 4, 7].map((c) => studentCellText(ws.getCell(r, c).value)))).toEqual(
      [a, b].map((s) => [String(s.curGrade), s.name, s.birth]),
    );
  });

  test('validations and the highlight reach row 400; styling stops 20 rows after the examples', () => {
    const dv = validationModel(ws);
    expect(dv.E4).toMatchObject({ formulae: ['"남,여"'], errorStyle: 'warning' });
    expect(dv.E400).toBeDefined();
    expect(dv.E401).toBeUndefined();
    expect(ws.getCell('A27').border).toBeDefined();
    expect(ws.getCell('A28').border).toBeUndefined();
    expect(conditionalFormats(ws)).toHaveLength(0);
  });

  test('guide sheet with the red box only, and no notice', async () => {
    const guide = wb.getWorksheet('작성 안내')!;
    expect(text(guide, 'A3')).toBe('⚠ 꼭 지켜 주세요');
    expect(guide.getCell('A3').fill).toMatchObject({ fgColor: { argb: 'FFC00000' } });
    expect(guide.getRow(3).height).toBe(32);
    expect(text(guide, 'A4')).toMatch(/^★ 노란 칸/);
    expect(guide.getCell('A4').font).toMatchObject({ bold: true, size: 13 });
    expect(text(guide, 'A10')).toBe('한 파일에 학년 전체를 넣어 한 번에 업로드하세요.');
    expect(guide.getCell('A10').font?.bold).toBeFalsy();
    expect(text(guide, 'A12')).toBe('4학년 반배정 학생목록 양식입니다. "학생목록" 시트 4행부터 입력한 뒤 Corvilex 에 업로드하세요.');
    expect(text(guide, 'A14')).toBe('예시 줄은 지우고 쓰세요. 1~3행은 고치지 마세요 — 새학년과 항목 이름을 읽는 줄입니다.');
    expect(text(guide, 'A15')).toMatch(/^성적은 높을수록 상위입니다/);
    expect(text(guide, 'A17')).toBe('항목');
    expect((await packageEntries(bytes)).some((e) => e.includes('corvilexNotice'))).toBe(false);
    expect(await sheetXml(bytes, '학생목록')).not.toContain('<drawing ');
  });
});

describe('other templates', () => {
  test('new entrants with every assignment column: green box, notice, complexes', async () => {
    const bytes = await buildRosterTemplate({
      newGrade: 1, scoreMode: '순위', sampleRows: 72, schoolName: null,
      columns: ['curGrade', 'score', 'birth', 'multiCulture', 'specialEdu', 'twin', 'sameBan', 'diffBan', 'guide', 'study', 'transfer', 'memo'],
    });
    const wb = await readBack(bytes);
    const ws = wb.getWorksheet('학생목록')!;
    expect(text(ws, 'F1')).toBe('신입생 → 신 1학년 · 4행부터 입력하세요 · ★ 처음이면 아래 "작성 안내" 시트를 먼저 보세요');
    expect(text(ws, 'F2')).toBe('순위');
    expect(ws.getColumn(2).width).toBe(12);
    expect(text(ws, 'B4')).toBe('한빛1단지');
    expect(text(ws, 'B75')).toBe('푸른마을');
    expect(text(ws, 'B76')).toBeNull();
    const ranks = Array.from({ length: 72 }, (_, i) => Number(text(ws, `F${i + 4}`)));
    expect(ranks.every((r) => r >= 1 && r <= 72)).toBe(true);
    // Relation cells use the complex names and parse back to a class and an order.
    const diff = Array.from({ length: 72 }, (_, i) => text(ws, `L${i + 4}`)).filter(Boolean) as string[];
    expect(diff.length).toBeGreaterThan(0);
    expect(parseRelationList(diff[0])[0]).toMatchObject({ cls: '한빛2단지', order: 3 });
    expect(parseLevel(text(ws, 'M7'))).toBe(3);
    expect(conditionalFormats(ws).map((c) => c.ref)).toEqual(['N4:N400', 'P4:P400', 'Q4:Q400']);

    const guide = wb.getWorksheet('작성 안내')!;
    expect(text(guide, 'A12')).toBe('🏠 신입생 — "현재 반" 칸은 아파트(단지)명 또는 "신입생"');
    expect(guide.getCell('A12').fill).toMatchObject({ fgColor: { argb: 'FF2E7D32' } });
    expect(text(guide, 'A22')).toBe('4행부터 72명은 가상의 예시 학생입니다 — 지우고 실제 명단을 넣으세요. 1~3행은 고치지 마세요.');
    expect(text(guide, 'A23')).toMatch(/^성적 대신 순위를 입력하는 양식입니다/);

    expect(await sheetXml(bytes, '학생목록')).toMatch(/<drawing r:id="rIdCorvilexNotice"\/><legacyDrawing /);
    const drawing = (await entryText(bytes, 'xl/drawings/corvilexNotice_sheet1.xml')) as string;
    const texts = [...drawing.matchAll(/<a:t>([^<]*)<\/a:t>/g)].map((m) => m[1]);
    expect(texts).toHaveLength(9);
    expect(texts[0]).toBe('🏠 신입생 — &quot;현재 반&quot; 칸은 둘 중 하나로 적으세요');
    expect(texts[5]).toBe('    ① 단지명으로 적었으면 → 단지별로 1번부터     예) 한빛1단지 1·2·3…,  푸른마을 1·2·3…');
  });

  test('four columns without scores: the title replaces D1; no examples', async () => {
    const bytes = await buildRosterTemplate({ newGrade: 2, scoreMode: '없음', columns: ['score'], sampleRows: 0, validationRows: 10 });
    const wb = await readBack(bytes);
    const ws = wb.getWorksheet('학생목록')!;
    expect([1, 2, 3, 4].map((c) => studentCellText(ws.getCell(2, c).value))).toEqual(['*현재 반', '*현재 학급내 순번', '*성명', '*성별']);
    expect(text(ws, 'D1')).toMatch(/^현 1학년 → 신 2학년/);
    expect(text(ws, 'A4')).toBeNull();
    const dv = validationModel(ws);
    expect(dv.D10).toBeDefined();
    expect(dv.D11).toBeUndefined();
    const guide = wb.getWorksheet('작성 안내')!;
    expect(text(guide, 'A15')).toMatch(/^이 양식에는 성적 컬럼이 없습니다/);
  });

  test('two downloads differ only in their creation time', async () => {
    const a = await readBack(await buildRosterTemplate({ newGrade: 3, sampleRows: 120 }));
    const b = await readBack(await buildRosterTemplate({ newGrade: 3, sampleRows: 120 }));
    const values = (w: Workbook) => w.getWorksheet('학생목록')!.getSheetValues();
    expect(values(a)).toEqual(values(b));
  });
});
