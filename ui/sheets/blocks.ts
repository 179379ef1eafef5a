// Sheet building blocks shared by the roster template, the homeroom input
// files and the reports: header rows, body styling, validations, the note
// highlight, the guide and roster-list sheets, sheet and file names.
import type { Borders, DataValidation, Fill, Style } from 'exceljs';
import type { Student } from '../api/types';
import type { Workbook, Worksheet } from './excel';
import {
  columnCaption,
  isRelationKey,
  isTextFormatKey,
  singleLineHeader,
  type RosterColumn,
  type RosterKey,
  type ScoreMode,
} from './schema';

export const sheetColours = {
  required: 'FFFFF2CC',
  student: 'FFDDEBF7',
  assign: 'FFE2EFDA',
  locked: 'FFE6E6E6',
  accent: 'FF1F4E79',
  red: 'FFC00000',
} as const;

export const lockedHeaderFill = 'FFD9D9D9';
export const lockedHeaderText = 'FF404040';
export const editableBodyFill = 'FFF1F8EC';
const lockedBodyText = 'FF595959';
const noteHighlightFill = 'FFFCA5A5';
const noteHighlightBorder = 'FFDC2626';
const TEXT_FORMAT = '@';

const THIN = { style: 'thin', color: { argb: 'FFBFBFBF' } } as const;
const thinBorder: Partial<Borders> = { top: THIN, left: THIN, bottom: THIN, right: THIN };

export function solidFill(argb: string): Fill {
  return { type: 'pattern', pattern: 'solid', fgColor: { argb } };
}

/** Korean order with digit runs compared as numbers (3반 before 10반). */
export const koCollator = new Intl.Collator('ko', { numeric: true });

/** Column letters: A..Z, AA, AB, … */
export function columnLetter(index: number): string {
  let n = index;
  let s = '';
  while (n > 0) {
    const r = (n - 1) % 26;
    s = String.fromCharCode(65 + r) + s;
    n = Math.floor((n - 1) / 26);
  }
  return s;
}

function groupFill(col: RosterColumn): string {
  if (col.group === 'required') return sheetColours.required;
  if (col.group === 'assign') return sheetColours.assign;
  return sheetColours.student;
}

function headerStyle(col: RosterColumn): Partial<Style> {
  return {
    font: { bold: true, size: 9 },
    alignment: { horizontal: 'center', vertical: 'middle', wrapText: true },
    fill: solidFill(groupFill(col)),
    border: thinBorder,
  };
}

/**
 * The two header rows (r and r+1): captions, sub-headers, notes as comments,
 * widths, merges and frozen panes. Returns the first data row.
 */
export function writeHeaderRows(
  sheet: Worksheet,
  columns: readonly RosterColumn[],
  mode: ScoreMode,
  headerRow = 2,
  withComments = true,
): number {
  const r = headerRow;
  // The library leaves out columns 9 wide (its default), so the sheet's
  // default width must be 9 as well.
  sheet.properties.defaultColWidth = 9;
  columns.forEach((col, i) => {
    const x = i + 1;
    const top = sheet.getCell(r, x);
    top.value = columnCaption(col, mode);
    top.style = headerStyle(col);
    const sub = sheet.getCell(r + 1, x);
    sub.style = headerStyle(col);
    if (col.subHeader) {
      sub.value = col.subHeader;
      if (withComments && col.note) sub.note = col.note;
    } else if (withComments && col.note) {
      top.note = col.note;
    }
    const column = sheet.getColumn(x);
    column.width = col.width;
    if (isTextFormatKey(col.key)) column.numFmt = TEXT_FORMAT;
  });

  let x = 1;
  while (x <= columns.length) {
    const col = columns[x - 1];
    if (!col.subHeader) {
      sheet.mergeCells(r, x, r + 1, x);
      x += 1;
      continue;
    }
    const caption = columnCaption(col, mode);
    let end = x;
    while (end < columns.length && columns[end].subHeader && columnCaption(columns[end], mode) === caption) end += 1;
    if (end > x) sheet.mergeCells(r, x, r, end);
    x = end + 1;
  }

  sheet.getRow(r).height = 30;
  sheet.getRow(r + 1).height = 16;
  const genderAt = columns.findIndex((c) => c.key === 'gender');
  sheet.views = [{ state: 'frozen', xSplit: genderAt >= 0 ? genderAt + 1 : 0, ySplit: r + 1 }];
  return r + 2;
}

/** Borders, centring and text formats over a block of body cells; grey for locked columns. */
export function styleBodyCells(
  sheet: Worksheet,
  columns: readonly RosterColumn[],
  firstRow: number,
  lastRow: number,
  lockedKeys: readonly RosterKey[] = [],
): void {
  for (let row = firstRow; row <= lastRow; row++) {
    columns.forEach((col, i) => {
      const cell = sheet.getCell(row, i + 1);
      cell.border = thinBorder;
      cell.alignment = { vertical: 'middle', wrapText: false };
      if (isTextFormatKey(col.key)) cell.numFmt = TEXT_FORMAT;
      if (lockedKeys.includes(col.key)) {
        cell.fill = solidFill(sheetColours.locked);
        cell.font = { ...(cell.font ?? {}), color: { argb: lockedBodyText } };
      }
    });
  }
}

const NOTE_PAIRS: ReadonlyArray<readonly [RosterKey, RosterKey, (ref: string) => string]> = [
  ['guide', 'guideNote', (ref) => `${ref}<>""`],
  ['study', 'studyNote', (ref) => `${ref}<>""`],
  ['specialEdu', 'specialNote', (ref) => `UPPER(${ref})="Y"`],
];

/** The formula that shows a note cell red while its level or flag is set and the note empty. */
export function noteHighlightFormula(levelCol: number, noteCol: number, firstRow: number, pair: RosterKey): string {
  const entry = NOTE_PAIRS.find(([level]) => level === pair);
  if (!entry) throw new Error(`no note pair for ${pair}`);
  const levelRef = `$${columnLetter(levelCol)}${firstRow}`;
  const noteRef = `$${columnLetter(noteCol)}${firstRow}`;
  return `AND(${entry[2](levelRef)},LEN(TRIM(${noteRef}))=0)`;
}

/** A level (or the special-education flag) without its note shows the note cell red. */
export function addNoteHighlight(
  sheet: Worksheet,
  columns: readonly RosterColumn[],
  firstRow: number,
  lastRow: number,
): void {
  if (lastRow < firstRow) return;
  for (const [level, note] of NOTE_PAIRS) {
    const li = columns.findIndex((c) => c.key === level);
    const ni = columns.findIndex((c) => c.key === note);
    if (li < 0 || ni < 0) continue;
    const letter = columnLetter(ni + 1);
    const highlight = { style: 'thin', color: { argb: noteHighlightBorder } } as const;
    sheet.addConditionalFormatting({
      ref: `${letter}${firstRow}:${letter}${lastRow}`,
      rules: [
        {
          type: 'expression',
          priority: 1,
          formulae: [noteHighlightFormula(li + 1, ni + 1, firstRow, level)],
          style: {
            fill: { type: 'pattern', pattern: 'solid', fgColor: { argb: noteHighlightFill }, bgColor: { argb: noteHighlightFill } },
            border: { top: highlight, left: highlight, bottom: highlight, right: highlight },
          },
        },
      ],
    });
  }
}

/** The values of the columns that offer a fixed list. */
const fixedListValues: Readonly<Partial<Record<RosterKey, readonly string[]>>> = {
  gender: ['남', '여'],
  multiCulture: ['Y'],
  specialEdu: ['Y'],
  welfare: ['Y'],
  teacherChild: ['Y'],
  guide: ['고(3점)', '중(2점)', '저(1점)'],
  study: ['고(3점)', '중(2점)', '저(1점)'],
  transfer: ['전출예정', '정원외'],
};

const relationListErrorTitle = '목록에서 고르세요';
const relationListError =
  '▼ 목록(학년 전체, 이름 가나다순)에서 고르세요. 찾기가 번거로우면 비고 칸에 내용만 적어 주세요.';

/** The warning text of a fixed-list column. */
function fixedListError(col: RosterColumn, values: readonly string[]): string {
  const head = `${singleLineHeader(col.header)}: `;
  return values.length === 1
    ? `${head}${values[0]} 또는 빈칸으로 입력하세요`
    : `${head}${values.join(' / ')} 중 하나로 입력하세요`;
}

// The library keeps validations per address; a range address covers a whole
// block with one entry (its type declarations omit this member).
function validations(sheet: Worksheet): { add(address: string, v: DataValidation): void } {
  return (sheet as unknown as { dataValidations: { add(address: string, v: DataValidation): void } }).dataValidations;
}

/**
 * List validations over the data rows: relation columns from the roster list
 * (stop style) when a list name is given, fixed lists inline (warning style).
 */
export function addColumnValidations(
  sheet: Worksheet,
  columns: readonly RosterColumn[],
  firstRow: number,
  lastRow: number,
  rosterListName?: string | null,
): void {
  if (lastRow < firstRow) return;
  columns.forEach((col, i) => {
    const letter = columnLetter(i + 1);
    const range = firstRow === lastRow ? `${letter}${firstRow}` : `${letter}${firstRow}:${letter}${lastRow}`;
    if (isRelationKey(col.key)) {
      if (!rosterListName) return;
      validations(sheet).add(range, {
        type: 'list',
        allowBlank: true,
        formulae: [rosterListName],
        showErrorMessage: true,
        errorStyle: 'stop',
        errorTitle: relationListErrorTitle,
        error: relationListError,
      });
      return;
    }
    const values = fixedListValues[col.key];
    if (!values) return;
    const prompt = col.key === 'guide' || col.key === 'study';
    validations(sheet).add(range, {
      type: 'list',
      allowBlank: true,
      formulae: [`"${values.join(',')}"`],
      showErrorMessage: true,
      errorStyle: 'warning',
      errorTitle: '입력값 확인',
      error: fixedListError(col, values),
      ...(prompt ? { showInputMessage: true, promptTitle: '많이 필요할수록 높게', prompt: '고 3점 · 중 2점 · 저 1점' } : {}),
    });
  });
}

/** One student of the whole grade in the roster list of an input file. */
export interface RosterListEntry {
  cls: string;
  order: number | null;
  name: string;
  gender: '남' | '여';
  id?: number;
}

/** The fields of a stored student that the roster list reads. */
type RosterListSource = Pick<Student, 'id' | 'prevClassNo' | 'prevClassName' | 'prevClassOrder' | 'name' | 'gender'>;

/** A stored student's class as written: its label, else its number. */
function studentClassLabel(s: Pick<RosterListSource, 'prevClassName' | 'prevClassNo'>): string {
  const label = s.prevClassName?.trim();
  if (label) return label;
  return s.prevClassNo === null || s.prevClassNo === undefined ? '' : String(s.prevClassNo);
}

/** The whole grade as list entries, by class label (digit runs as numbers) and order. */
export function rosterListEntries(students: readonly RosterListSource[]): RosterListEntry[] {
  const entries = students.map((s): RosterListEntry => {
    const e: RosterListEntry = {
      cls: studentClassLabel(s),
      order: s.prevClassOrder ?? null,
      name: s.name,
      gender: s.gender === 'F' ? '여' : '남',
    };
    if (Number.isInteger(s.id)) e.id = s.id;
    return e;
  });
  return entries.sort((a, b) => koCollator.compare(a.cls, b.cls) || (a.order ?? 0) - (b.order ?? 0));
}

/** "이름 (반-번호)", the text a relation cell takes from the list. */
export function rosterListLabel(e: { name: string; cls: string; order: number | null }): string {
  return `${e.name} (${e.cls}-${e.order ?? ''})`;
}

/** Token of a student in the snapshot: class without leading zeros, order, name without spaces. */
export function distTokenKey(cls: string, order: number | null, name: string): string {
  const c = /^[0-9]+$/.test(cls) ? cls.replace(/^0+(?=[0-9])/, '') : cls;
  return `${c}-${order ?? ''}|${name.replace(/\s+/g, '')}`;
}

const rosterListDefinedName = 'StudentList';

function quoteSheetName(name: string): string {
  return `'${name.replace(/'/g, "''")}'`;
}

/**
 * The sheet listing the whole grade by name; defines "StudentList" over its
 * labels and returns that name (nothing for an empty list).
 */
export function buildRosterListSheet(
  wb: Workbook,
  entries: readonly RosterListEntry[],
  sheetName = '학년 전체 명단',
): string | null {
  const sheet = safeSheetName(wb, sheetName);
  const headers = ['▼ 목록 표기', '현재반', '번호', '성명', '성별'];
  const widths = [20, 10, 8, 12, 7];
  headers.forEach((h, i) => {
    const cell = sheet.getCell(1, i + 1);
    cell.value = h;
    cell.style = {
      font: { bold: true, size: 10 },
      alignment: { horizontal: 'center', vertical: 'middle' },
      fill: solidFill(sheetColours.student),
      border: thinBorder,
    };
    sheet.getColumn(i + 1).width = widths[i];
  });
  const sorted = [...entries].sort(
    (a, b) => koCollator.compare(a.name, b.name) || koCollator.compare(a.cls, b.cls) || (a.order ?? 0) - (b.order ?? 0),
  );
  sorted.forEach((e, i) => {
    const row = i + 2;
    const values: Array<string | number | null> = [rosterListLabel(e), e.cls, e.order, e.name, e.gender];
    values.forEach((v, j) => {
      const cell = sheet.getCell(row, j + 1);
      if (v !== null && v !== '') cell.value = v;
      cell.border = thinBorder;
    });
  });
  sheet.views = [{ state: 'frozen', xSplit: 0, ySplit: 1 }];
  sheet.autoFilter = `A1:E${sorted.length + 1}`;
  if (sorted.length === 0) return null;
  wb.definedNames.add(`${quoteSheetName(sheet.name)}!$A$2:$A$${sorted.length + 1}`, rosterListDefinedName);
  return rosterListDefinedName;
}

export interface GuideBox {
  title: string;
  tone: 'red' | 'green';
  lines: string[];
}

const BOX_TONES = {
  red: { head: 'FFC00000', fill: 'FFFDECEA' },
  green: { head: 'FF2E7D32', fill: 'FFE8F5E9' },
} as const;

/** Width of a guide text in half-width units: 2 for Hangul, ○ × ★, else 1. */
function guideTextWidth(text: string): number {
  let w = 0;
  for (const ch of text) {
    const cp = ch.codePointAt(0) as number;
    const wide = (cp >= 0xac00 && cp <= 0xd7a3) || (cp >= 0x3131 && cp <= 0x314e) || ch === '○' || ch === '×' || ch === '★';
    w += wide ? 2 : 1;
  }
  return w;
}

/** A framed box of lines over columns A to C; returns the next free row. */
function writeGuideBox(sheet: Worksheet, row: number, box: GuideBox): number {
  const tone = BOX_TONES[box.tone];
  const edge = { style: 'medium', color: { argb: tone.head } } as const;
  const title = sheet.getCell(row, 1);
  title.value = box.title;
  title.style = {
    font: { bold: true, size: 15, color: { argb: 'FFFFFFFF' } },
    fill: solidFill(tone.head),
    alignment: { vertical: 'middle', indent: 1 },
    border: { top: edge, left: edge, right: edge },
  };
  sheet.mergeCells(row, 1, row, 3);
  sheet.getRow(row).height = 32;
  let r = row + 1;
  box.lines.forEach((line, i) => {
    const last = i === box.lines.length - 1;
    const cell = sheet.getCell(r, 1);
    cell.value = line;
    cell.style = {
      font: { size: 13, bold: line.startsWith('★') },
      fill: solidFill(tone.fill),
      alignment: { vertical: 'top', wrapText: true, indent: 1 },
      border: last ? { left: edge, right: edge, bottom: edge } : { left: edge, right: edge },
    };
    sheet.mergeCells(r, 1, r, 3);
    sheet.getRow(r).height = 22 * Math.max(1, Math.ceil(guideTextWidth(line) / 66)) + 8;
    r += 1;
  });
  return r + 1;
}

/**
 * The guide sheet: title, boxes, lines, then one row per column with its
 * header, whether it is required, and its note.
 */
export function buildGuideSheet(
  wb: Workbook,
  columns: readonly RosterColumn[],
  lines: readonly string[],
  sheetName = '작성 안내',
  boxes: readonly GuideBox[] = [],
): Worksheet {
  const sheet = safeSheetName(wb, sheetName);
  sheet.getColumn(1).width = 22;
  sheet.getColumn(2).width = 10;
  sheet.getColumn(3).width = 78;
  const title = sheet.getCell(1, 1);
  title.value = sheet.name;
  title.font = { bold: true, size: 14, color: { argb: sheetColours.accent } };

  let row = 3;
  for (const box of boxes) row = writeGuideBox(sheet, row, box);
  for (const line of lines) {
    const cell = sheet.getCell(row, 1);
    cell.value = line;
    // Long lines wrap inside the merged cell instead of being cut at column C.
    cell.style = { font: { size: 11 }, alignment: { vertical: 'top', wrapText: true } };
    sheet.mergeCells(row, 1, row, 3);
    const lineCount = Math.ceil(guideTextWidth(line) / 100);
    if (lineCount > 1) sheet.getRow(row).height = 16 * lineCount + 4;
    row += 1;
  }
  row += 1;

  const headStyle: Partial<Style> = { font: { bold: true }, fill: solidFill(sheetColours.student), border: thinBorder };
  ['항목', '필수', '설명'].forEach((h, i) => {
    const cell = sheet.getCell(row, i + 1);
    cell.value = h;
    cell.style = headStyle;
  });
  row += 1;
  for (const col of columns) {
    const required = col.group === 'required';
    const cells = [sheet.getCell(row, 1), sheet.getCell(row, 2), sheet.getCell(row, 3)];
    cells[0].value = singleLineHeader(col.header);
    if (required) {
      cells[1].value = '필수';
      cells[1].alignment = { horizontal: 'center' };
    }
    if (col.note) cells[2].value = col.note;
    cells[2].alignment = { wrapText: true, vertical: 'middle' };
    for (const c of cells) {
      c.border = thinBorder;
      if (required) c.fill = solidFill(sheetColours.required);
    }
    row += 1;
  }
  return sheet;
}

/**
 * A new sheet under a name Excel accepts: forbidden characters become "_", at
 * most 31 characters, and a taken name gets "~2", "~3", … at its end.
 */
export function safeSheetName(wb: Workbook, wanted: string): Worksheet {
  let base = wanted.replace(/[\\/?*[\]:]/g, '_');
  // Excel refuses a name that starts or ends with an apostrophe, and an empty one.
  base = base.replace(/^'/, '_').replace(/'$/, '_');
  if (base === '') base = '_';
  base = Array.from(base).slice(0, 31).join('');
  const taken = (name: string) =>
    name.toLowerCase() === 'history' || wb.worksheets.some((ws) => ws.name.toLowerCase() === name.toLowerCase());
  let name = base;
  for (let n = 2; taken(name); n++) {
    const suffix = `~${n}`;
    name = Array.from(base).slice(0, 31 - suffix.length).join('').replace(/'$/, '_') + suffix;
  }
  return wb.addWorksheet(name);
}

/** A file name without the characters Windows refuses, trimmed. */
export function safeFileName(text: string): string {
  return text.replace(/[\\/:*?"<>|]/g, '_').trim();
}

const pad = (n: number) => String(n).padStart(2, '0');

/** Local date yyyy-mm-dd. */
export function localDate(d = new Date()): string {
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

/** Local time yyyy-mm-dd HH:MM:SS. */
export function localTimestamp(d = new Date()): string {
  return `${localDate(d)} ${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
}

export { workbookBytes } from './excel';
