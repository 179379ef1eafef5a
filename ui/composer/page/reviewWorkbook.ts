// The review workbook both composer tabs export, and the one-line summaries of
// a check result it carries. For review only: its title row says so.
import { newWorkbook, workbookBytes } from '../../sheets/excel';
import { charCount, utf8ByteCount } from '../checks';
import type { CheckIssue } from '../types';
import { looksLikeFormula } from './tsv';

export interface ExportRow {
  no: number | null;
  name: string;
  text: string;
  check: string;
  detail: string | null;
}

/** "오류 2 · 경고 1", or "없음" when neither occurs (info is not counted). */
export function checkSummary(issues: readonly CheckIssue[]): string {
  const errors = issues.filter((i) => i.level === 'error').length;
  const warns = issues.filter((i) => i.level === 'warn').length;
  const parts: string[] = [];
  if (errors) parts.push(`오류 ${errors}`);
  if (warns) parts.push(`경고 ${warns}`);
  return parts.length ? parts.join(' · ') : '없음';
}

/** One line per error or warning: "오류: message [hit]". */
export function checkDetail(issues: readonly CheckIssue[]): string {
  return issues
    .filter((i) => i.level !== 'info')
    .map((i) => `${i.level === 'error' ? '오류' : '경고'}: ${i.message}${i.hit ? ` [${i.hit}]` : ''}`)
    .join('\n');
}

const SHEET_NAME = '행동특성 및 종합의견';
const COLUMN_WIDTHS = [6, 10, 78, 7, 9, 14, 46];
const TITLE_COLOUR = 'FFB45309';
const HEADER_FILL = 'FFEEF2FF';
const OVER_COLOUR = 'FFB91C1C';

/** Thin lines of FFBFBFBF on all four sides; a fresh description per cell. */
function thinCellBorder() {
  const side = () => ({ style: 'thin' as const, color: { argb: 'FFBFBFBF' } });
  return { top: side(), bottom: side(), left: side(), right: side() };
}

// Excel shows a text-formatted cell of more than 255 characters as ####, so
// the text format only marks the short values that would read as a formula if
// edited; every value is stored as a plain string either way.
const TEXT_FORMAT_MAX = 255;

/** The review workbook as XLSX bytes; the library is loaded on first use. */
export async function exportCommentsWorkbook(
  rows: readonly ExportRow[],
  limit: number | null,
  title = '행동특성 및 종합의견',
): Promise<Uint8Array> {
  const wb = await newWorkbook();
  wb.creator = 'Corvilex';
  const ws = wb.addWorksheet(SHEET_NAME, { views: [{ state: 'frozen', xSplit: 0, ySplit: 2 }] });
  COLUMN_WIDTHS.forEach((w, i) => {
    const col = ws.getColumn(i + 1);
    col.width = w;
    // The library leaves out a column whose width equals its own default (9)
    // unless the column carries a style; the rows' cells set their own.
    col.alignment = { vertical: 'top' };
  });

  ws.mergeCells('A1:G1');
  const head = ws.getCell('A1');
  head.value = `코르빌렉스 ${title} — 검토용 파일입니다. 나이스 업로드 파일이 아닙니다. 문장은 선생님이 확인한 뒤 나이스에 직접 입력하세요.`;
  head.font = { bold: true, color: { argb: TITLE_COLOUR } };
  head.alignment = { wrapText: true, vertical: 'middle' };
  ws.getRow(1).height = 30;

  const headers = ['번호', '이름', '행동특성 및 종합의견', '글자', limit !== null ? `바이트/${limit}` : '바이트', '점검', '점검 내용'];
  const headerRow = ws.getRow(2);
  headers.forEach((h, i) => {
    const c = headerRow.getCell(i + 1);
    c.value = h;
    c.font = { bold: true };
    c.fill = { type: 'pattern', pattern: 'solid', fgColor: { argb: HEADER_FILL } };
    c.border = thinCellBorder();
    c.alignment = { horizontal: 'center', vertical: 'middle' };
  });

  rows.forEach((r, k) => {
    const bytes = utf8ByteCount(r.text);
    const values: (string | number | null)[] = [r.no, r.name, r.text, charCount(r.text), bytes, r.check, r.detail ?? ''];
    const row = ws.getRow(3 + k);
    values.forEach((v, i) => {
      const c = row.getCell(i + 1);
      // Strings always go in as string values, never as formulas.
      c.value = v === null ? null : v;
      if (typeof v === 'string' && looksLikeFormula(v) && v.length <= TEXT_FORMAT_MAX) c.numFmt = '@';
      c.alignment = { vertical: 'top', wrapText: true };
      c.border = thinCellBorder();
    });
    if (limit !== null && bytes > limit) row.getCell(5).font = { bold: true, color: { argb: OVER_COLOUR } };
  });

  return workbookBytes(wb);
}
