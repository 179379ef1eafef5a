import JSZip from 'jszip';
import { describe, expect, test } from 'vitest';
import { newWorkbook, workbookBytes } from './excel';
import { addSheetTextBox, buildTextBoxDrawing, textBoxLineCount, textBoxSize, type TextBoxSpec } from './textBox';
import { entryText, packageEntries, readBack, sheetXml } from './testing/package';

const noticeOf = (over: Partial<TextBoxSpec> = {}): TextBoxSpec => ({
  sheetName: '학생목록',
  title: '📌 안내',
  lines: ['★ 초록색 칸만 채워 주세요.', '보통 줄 <a> & "b"', '다 읽으셨으면 이 안내는 지워 주세요.'],
  col: 4,
  row: 4,
  width: 900,
  ...over,
});

async function workbookWith(build: (wb: Awaited<ReturnType<typeof newWorkbook>>) => void): Promise<Uint8Array> {
  const wb = await newWorkbook();
  build(wb);
  return workbookBytes(wb);
}

describe('notice size', () => {
  test('title "AB" at width 700 is 6667500 by 742950 EMU', () => {
    const xml = buildTextBoxDrawing({ sheetName: 's', title: 'AB', lines: [], col: 0, row: 0, width: 700 });
    expect(xml).toContain('<xdr:ext cx="6667500" cy="742950"/>');
    expect(xml).toContain('<a:ext cx="6667500" cy="742950"/>');
    expect(textBoxSize({ title: 'AB', lines: [] })).toEqual({ width: 700, height: 78 });
  });

  test.each([
    // Hangul counts 2, anything else 1.1: at 700 px and 19 pt a line holds 34 syllables or 63 Latin letters.
    ['가'.repeat(34), 1],
    ['가'.repeat(35), 2],
    ['a'.repeat(63), 1],
    ['a'.repeat(64), 2],
    ['★·○×'.repeat(8) + '가가', 1],
    ['★·○×'.repeat(8) + '가가가', 2],
    ['', 1],
  ])('textBoxLineCount of %j', (text, lines) => {
    expect(textBoxLineCount(text, 700, 19)).toBe(lines);
  });

  test('the same text is taller in a narrower box', () => {
    const lines = ['★ 쌍생아·같은반·다른반은 엑셀에서 찾기 불편하니 비고 칸에 내용만 적어 주세요 (예: 3반 김하늘과 다른 반). 취합 후 학년부장 선생님이 코르빌렉스 화면에서 훨씬 편하게 입력합니다.'];
    const narrow = textBoxSize({ title: '📌 담당 선생님, 이것만 봐 주세요', lines, width: 700 });
    const wide = textBoxSize({ title: '📌 담당 선생님, 이것만 봐 주세요', lines, width: 900 });
    expect(narrow.height).toBeGreaterThan(wide.height);
    // 30 + 32·1 + ((3 + 0.25)·25 + 8) + 16 at 700 px; 2 lines at 900 px.
    expect(narrow.height).toBe(Math.round(30 + 32 + (3.25 * 25 + 8) + 16));
    expect(wide.height).toBe(Math.round(30 + 32 + (2.25 * 25 + 8) + 16));
  });
});

describe('notice drawing', () => {
  test('one anchored rounded text box with the title and the styled lines', () => {
    const xml = buildTextBoxDrawing(noticeOf());
    expect(xml.startsWith('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>')).toBe(true);
    expect(xml.match(/<xdr:oneCellAnchor>/g)).toHaveLength(1);
    expect(xml).toContain('<xdr:from><xdr:col>4</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>4</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>');
    expect(xml).toContain('<xdr:cNvPr id="2" name="Corvilex 안내"/><xdr:cNvSpPr txBox="1"/>');
    expect(xml).toContain('<a:prstGeom prst="roundRect"><a:avLst/></a:prstGeom>');
    expect(xml).toContain('<a:ln w="38100"><a:solidFill><a:srgbClr val="C00000"/></a:solidFill></a:ln>');
    expect(xml).toContain('<a:outerShdw blurRad="76200" dist="38100" dir="2700000" algn="tl" rotWithShape="0"><a:srgbClr val="000000"><a:alpha val="35000"/>');
    expect(xml).toContain('lIns="182880" tIns="137160" rIns="182880" bIns="137160"');
    expect(xml).toMatch(/<xdr:clientData\/><\/xdr:oneCellAnchor><\/xdr:wsDr>$/);

    const paras = xml.match(/<a:p>.*?<\/a:p>/g) as string[];
    expect(paras).toHaveLength(4);
    const runOf = (p: string) => ({
      after: /<a:spcPts val="(\d+)"/.exec(p)![1],
      size: /sz="(\d+)"/.exec(p)![1],
      bold: /b="(\d)"/.exec(p)![1],
      colour: /<a:srgbClr val="([0-9A-F]+)"/.exec(p)![1],
      text: /<a:t>(.*)<\/a:t>/.exec(p)![1],
    });
    expect(runOf(paras[0])).toEqual({ after: '600', size: '1600', bold: '1', colour: 'C00000', text: '📌 안내' });
    expect(runOf(paras[1])).toEqual({ after: '400', size: '1300', bold: '1', colour: '1F2937', text: '★ 초록색 칸만 채워 주세요.' });
    expect(runOf(paras[2])).toEqual({ after: '400', size: '1300', bold: '0', colour: '1F2937', text: '보통 줄 &lt;a&gt; &amp; &quot;b&quot;' });
    expect(runOf(paras[3])).toMatchObject({ bold: '1', colour: 'C00000' });
    expect(paras[0]).toContain('lang="ko-KR" altLang="en-US"');
    expect(paras[0]).toContain('<a:latin typeface="맑은 고딕"/><a:ea typeface="맑은 고딕"/><a:cs typeface="맑은 고딕"/>');
  });

  test('characters XML cannot hold are dropped', () => {
    const xml = buildTextBoxDrawing(noticeOf({ title: '3\u0001반\uD800' }));
    expect(xml).toContain('<a:t>3반</a:t>');
  });
});

describe('adding the notice to a package', () => {
  test('a sheet with comments keeps its relationships and gains the drawing', async () => {
    const bytes = await workbookWith((wb) => {
      wb.addWorksheet('표지').getCell('A1').value = 'x';
      const ws = wb.addWorksheet('학생목록');
      ws.getCell('B2').value = '성명';
      ws.getCell('B2').note = '이름';
    });
    const sheetBefore = await sheetXml(bytes, '학생목록');
    expect(sheetBefore).toContain('<legacyDrawing ');
    const out = await addSheetTextBox(bytes, noticeOf());

    const sheet = await sheetXml(out, '학생목록');
    expect(sheet).toContain('<drawing r:id="rIdCorvilexNotice"/><legacyDrawing ');
    const rels = (await entryText(out, 'xl/worksheets/_rels/sheet2.xml.rels')) as string;
    const relsBefore = (await entryText(bytes, 'xl/worksheets/_rels/sheet2.xml.rels')) as string;
    expect(rels.match(/<Relationship /g)!.length).toBe(relsBefore.match(/<Relationship /g)!.length + 1);
    expect(rels).toContain(
      '<Relationship Id="rIdCorvilexNotice" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing" Target="../drawings/corvilexNotice_sheet2.xml"/>',
    );
    expect(await packageEntries(out)).toContain('xl/drawings/corvilexNotice_sheet2.xml');
    expect(await entryText(out, '[Content_Types].xml')).toContain(
      '<Override PartName="/xl/drawings/corvilexNotice_sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/></Types>',
    );
    // The other sheet is untouched, and the workbook library still reads the package.
    expect(await sheetXml(out, '표지')).toBe(await sheetXml(bytes, '표지'));
    const wb = await readBack(out);
    expect(wb.getWorksheet('학생목록')!.getCell('B2').value).toBe('성명');
  });

  test('a sheet without relationships gets a new relationships part; a second call changes nothing', async () => {
    const bytes = await workbookWith((wb) => {
      wb.addWorksheet('학생목록').getCell('A1').value = 1;
    });
    expect(await entryText(bytes, 'xl/worksheets/_rels/sheet1.xml.rels')).toBeNull();
    const once = await addSheetTextBox(bytes, noticeOf());
    const rels = await entryText(once, 'xl/worksheets/_rels/sheet1.xml.rels');
    expect(rels).toMatch(/^<\?xml version="1.0" encoding="UTF-8" standalone="yes"\?>\n<Relationships xmlns="http:\/\/schemas.openxmlformats.org\/package\/2006\/relationships"><Relationship Id="rIdCorvilexNotice" [^>]*\/><\/Relationships>$/);
    const twice = await addSheetTextBox(once, noticeOf({ title: '두 번째' }));
    expect(twice).toBe(once);
    expect((await sheetXml(twice, '학생목록')).match(/<drawing /g)).toHaveLength(1);
  });

  test('the drawing element goes before the table parts', async () => {
    const bytes = await workbookWith((wb) => {
      const ws = wb.addWorksheet('학생목록');
      ws.addTable({ name: 'T1', ref: 'A1', headerRow: true, columns: [{ name: '성명' }], rows: [['김하늘']] });
    });
    const out = await addSheetTextBox(bytes, noticeOf());
    const sheet = await sheetXml(out, '학생목록');
    expect(sheet).toMatch(/<drawing r:id="rIdCorvilexNotice"\/><tableParts /);
    expect((await readBack(out)).getWorksheet('학생목록')!.getCell('A2').value).toBe('김하늘');
  });

  test.each([
    "3'반 (A+B).x",
    '매화 & 국화 "반"',
    '학생목록',
  ])('the sheet %j is found by its decoded name', async (name) => {
    const bytes = await workbookWith((wb) => {
      wb.addWorksheet('다른 시트');
      wb.addWorksheet(name);
    });
    const out = await addSheetTextBox(bytes, noticeOf({ sheetName: name }));
    expect(await sheetXml(out, name)).toContain('<drawing r:id="rIdCorvilexNotice"/>');
    expect(await sheetXml(out, '다른 시트')).not.toContain('<drawing ');
  });

  test('an unknown sheet leaves the bytes unchanged; bytes that are no zip are an error', async () => {
    const bytes = await workbookWith((wb) => wb.addWorksheet('학생목록'));
    expect(await addSheetTextBox(bytes, noticeOf({ sheetName: '학생 목록' }))).toBe(bytes);
    await expect(addSheetTextBox(new Uint8Array([1, 2, 3, 4]), noticeOf())).rejects.toThrow();
  });

  test('a sheet without the relationships prefix gets it declared on its root', async () => {
    const bytes = await workbookWith((wb) => wb.addWorksheet('학생목록').getCell('A1').value = 'x');
    const zip = await JSZip.loadAsync(bytes);
    const xml = await zip.file('xl/worksheets/sheet1.xml')!.async('string');
    zip.file('xl/worksheets/sheet1.xml', xml.replace(' xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"', ''));
    const stripped = await zip.generateAsync({ type: 'uint8array' });
    expect(await sheetXml(stripped, '학생목록')).not.toContain('xmlns:r=');

    const out = await addSheetTextBox(stripped, noticeOf());
    const sheet = await sheetXml(out, '학생목록');
    expect(sheet).toMatch(/^<\?xml[^>]*\?>\s*<worksheet xmlns:r="http:\/\/schemas.openxmlformats.org\/officeDocument\/2006\/relationships" xmlns="/);
    expect(sheet).toMatch(/<drawing r:id="rIdCorvilexNotice"\/><\/worksheet>$/);
  });
});
