// The notice workbook: one sheet per previous class, one A4 page per student,
// the banner picture stored once and placed at the foot of every notice that
// has room for it.
import type { Worksheet } from '../sheets/excel';
import { newWorkbook, workbookBytes } from '../sheets/excel';
import { safeSheetName, solidFill } from '../sheets/blocks';
import { noticeBannerBase64, noticeBannerSize } from './noticeBanner';
import { fitNotice, noticeText, prevClassLabel, type NoticeInput, type NoticeRow, type NoticeStudent } from './noticeText';

const NOTICE_FONT = '맑은 고딕';
const NOTICE_COLUMN_WIDTH = 78;

/** "반배정통지표_<year>_<grade>학년.xlsx" */
export function noticeFileName(schoolYear: number, grade: number): string {
  return `반배정통지표_${schoolYear}_${grade}학년.xlsx`;
}

/** Students with a previous class number, grouped by it (ascending), each class in previous order. */
function noticeClasses<S extends NoticeStudent>(records: readonly S[]): { prevClass: number; label: string; students: S[] }[] {
  const byClass = new Map<number, S[]>();
  for (const s of records) {
    if (s.prevClass === null) continue;
    const list = byClass.get(s.prevClass);
    if (list) list.push(s);
    else byClass.set(s.prevClass, [s]);
  }
  return [...byClass.keys()]
    .sort((a, b) => a - b)
    .map((prevClass) => {
      // A stable sort keeps roster order among equal (or missing) order numbers.
      const students = byClass.get(prevClass)!.slice().sort((a, b) => (a.prevClassOrder ?? 0) - (b.prevClassOrder ?? 0));
      return { prevClass, label: prevClassLabel(students[0]), students };
    });
}

// Pixels of the 78-character column (maximum digit width 7 px, plus 5 px padding).
const COLUMN_PX = Math.floor(NOTICE_COLUMN_WIDTH * 7 + 5);
const BANNER_PX = { width: 540, height: Math.round((540 * noticeBannerSize.height) / noticeBannerSize.width) };
const EMU_PER_PX = 9525;
const PX_PER_PT = 4 / 3;

function writeRow(ws: Worksheet, r: number, row: NoticeRow, bannerId: number): void {
  const sheetRow = ws.getRow(r);
  sheetRow.height = row.height;
  if (row.kind === 'text') {
    const cell = sheetRow.getCell(1);
    cell.value = row.text;
    cell.font = { name: NOTICE_FONT, size: row.style.size, bold: row.style.bold };
    cell.alignment = {
      horizontal: row.style.horizontal,
      ...(row.style.vertical ? { vertical: row.style.vertical } : {}),
      wrapText: row.style.wrap,
    };
    if (row.style.fill) cell.fill = solidFill(row.style.fill);
  } else if (row.kind === 'banner') {
    // Centred in its cell, the picture's proportions kept.
    const left = Math.max(0, Math.round((COLUMN_PX - BANNER_PX.width) / 2));
    const top = Math.max(0, Math.round((row.height * PX_PER_PT - BANNER_PX.height) / 2));
    ws.addImage(bannerId, {
      // The library takes native anchors (cell index plus offset in EMU) as they are.
      tl: { nativeCol: 0, nativeColOff: left * EMU_PER_PX, nativeRow: r - 1, nativeRowOff: top * EMU_PER_PX } as never,
      ext: BANNER_PX,
      editAs: 'oneCell',
    });
  }
}

const NO_NOTICE_STUDENTS = '통지표를 만들 학생이 없습니다 — 현재 반이 적힌 학생이 한 명도 없습니다.';

/**
 * The notice workbook as XLSX bytes. Without a single student with a previous
 * class there would be no sheet, a file spreadsheet programs refuse: that
 * fails with a message instead.
 */
export async function buildNoticeWorkbook(input: NoticeInput): Promise<Uint8Array> {
  const classes = noticeClasses(input.records);
  if (classes.length === 0) throw new Error(NO_NOTICE_STUDENTS);
  const wb = await newWorkbook();
  const bannerId = wb.addImage({ base64: noticeBannerBase64, extension: 'png' });

  for (const group of classes) {
    const ws = safeSheetName(wb, `반배정통지표(${input.grade - 1}-${group.label})`);
    ws.getColumn(1).width = NOTICE_COLUMN_WIDTH;
    ws.views = [{ showGridLines: false }];
    ws.pageSetup = {
      ...ws.pageSetup,
      paperSize: 9,
      orientation: 'portrait',
      scale: 100,
      fitToPage: false,
      horizontalCentered: true,
      margins: { left: 0.35, right: 0.35, top: 0.35, bottom: 0.35, header: 0.2, footer: 0.2 },
    };

    let r = 1;
    group.students.forEach((s, i) => {
      for (const row of fitNotice(noticeText(input, s)).rows) writeRow(ws, r++, row, bannerId);
      if (i < group.students.length - 1) ws.getRow(r - 1).addPageBreak();
    });
  }
  return workbookBytes(wb);
}
