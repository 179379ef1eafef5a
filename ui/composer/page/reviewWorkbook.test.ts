import JSZip from 'jszip';
import { describe, expect, it } from 'vitest';
import { readWorkbook } from '../../sheets/excel';
import type { CheckIssue } from '../types';
import { checkDetail, checkSummary, exportCommentsWorkbook, type ExportRow } from './reviewWorkbook';

const hangul = (n: number) => '가'.repeat(n);

describe('check summaries', () => {
  const issues: CheckIssue[] = [
    { code: 'BANNED', level: 'error', message: '수상', hit: '금상' },
    { code: 'LIMIT', level: 'error', message: '한도' },
    { code: 'ENDING', level: 'warn', message: '끝' },
    { code: 'FLOW', level: 'info', message: '참고' },
  ];
  it('counts errors and warnings only', () => {
    expect(checkSummary(issues)).toBe('오류 2 · 경고 1');
    expect(checkSummary([issues[2]])).toBe('경고 1');
    expect(checkSummary([issues[3]])).toBe('없음');
    expect(checkSummary([])).toBe('없음');
  });
  it('lists one line per error or warning with its hit', () => {
    expect(checkDetail(issues)).toBe('오류: 수상 [금상]\n오류: 한도\n경고: 끝');
    expect(checkDetail([issues[3]])).toBe('');
  });
});

describe('the review workbook', () => {
  const rows: ExportRow[] = [
    { no: 1, name: '김하늘', text: hangul(301), check: '오류 1', detail: '오류: 한도' },
    { no: 2, name: '이도윤', text: '', check: '미작성', detail: '' },
    { no: null, name: '=HYPERLINK("http://x","y")', text: '+SUM(1,2)', check: '없음', detail: null },
  ];

  it('lays out title, header, rows and frozen panes, and marks the byte count over the limit', async () => {
    const bytes = await exportCommentsWorkbook(rows, 900);
    const wb = await readWorkbook(bytes);
    expect(wb.creator).toBe('Corvilex');
    expect(wb.worksheets.map((w) => w.name)).toEqual(['행동특성 및 종합의견']);
    const ws = wb.getWorksheet('행동특성 및 종합의견')!;

    expect(ws.getCell('A1').value).toBe(
      '코르빌렉스 행동특성 및 종합의견 — 검토용 파일입니다. 나이스 업로드 파일이 아닙니다. 문장은 선생님이 확인한 뒤 나이스에 직접 입력하세요.',
    );
    expect(ws.getCell('G1').isMerged).toBe(true);
    expect(ws.getCell('G1').master.address).toBe('A1');
    expect(ws.getCell('A1').font).toMatchObject({ bold: true, color: { argb: 'FFB45309' } });
    expect(ws.getRow(1).height).toBe(30);
    expect([1, 2, 3, 4, 5, 6, 7].map((c) => ws.getColumn(c).width)).toEqual([6, 10, 78, 7, 9, 14, 46]);

    expect((ws.getRow(2).values as unknown[]).slice(1)).toEqual(['번호', '이름', '행동특성 및 종합의견', '글자', '바이트/900', '점검', '점검 내용']);
    const h = ws.getCell('E2');
    expect(h.font.bold).toBe(true);
    expect(h.fill).toMatchObject({ type: 'pattern', pattern: 'solid', fgColor: { argb: 'FFEEF2FF' } });
    expect(h.border.left).toMatchObject({ style: 'thin', color: { argb: 'FFBFBFBF' } });
    expect(h.alignment).toMatchObject({ horizontal: 'center', vertical: 'middle' });

    expect((ws.getRow(3).values as unknown[]).slice(1)).toEqual([1, '김하늘', hangul(301), 301, 903, '오류 1', '오류: 한도']);
    expect(ws.getCell('E3').font).toMatchObject({ bold: true, color: { argb: 'FFB91C1C' } });
    expect(ws.getCell('E4').font?.bold).toBeFalsy();
    expect(ws.getCell('C3').alignment).toMatchObject({ vertical: 'top', wrapText: true });
    // Empty cells are still framed.
    expect(ws.getCell('A5').value).toBeNull();
    expect(ws.getCell('G5').border.bottom).toMatchObject({ style: 'thin' });

    expect(ws.views[0]).toMatchObject({ state: 'frozen', ySplit: 2 });
  });

  it('heads the byte column without a limit and marks nothing red', async () => {
    const ws = (await readWorkbook(await exportCommentsWorkbook(rows, null, '행동특성 및 종합의견 점검'))).getWorksheet('행동특성 및 종합의견')!;
    expect(ws.getCell('E2').value).toBe('바이트');
    expect(ws.getCell('E3').font?.color?.argb).toBeUndefined();
    expect(String(ws.getCell('A1').value)).toMatch(/^코르빌렉스 행동특성 및 종합의견 점검 — 검토용/);
  });

  it('writes values that look like formulas as text cells', async () => {
    const bytes = await exportCommentsWorkbook(rows, null);
    const ws = (await readWorkbook(bytes)).getWorksheet('행동특성 및 종합의견')!;
    expect(ws.getCell('B5').value).toBe('=HYPERLINK("http://x","y")');
    expect(ws.getCell('C5').value).toBe('+SUM(1,2)');
    expect(ws.getCell('B5').formula).toBeUndefined();
    expect(ws.getCell('B5').numFmt).toBe('@');
    const sheetXml = await (await JSZip.loadAsync(bytes)).file('xl/worksheets/sheet1.xml')!.async('string');
    expect(sheetXml).not.toContain('<f>');
  });
});
