// The result report of one case: an A4 workbook for the school's records
// (enrolment, class summary, basic data per student, class lists) with a last
// sheet laid out for upload to the national school information system.
import type { Borders, Style } from 'exceljs';
import { classCountOf, classOrderNumbers, classSummaryTable, UNASSIGNED } from '../engine/checks';
import { className, type BanConfig } from '../engine/config';
import { classOf, type StudentToBan } from '../engine/classMap';
import { isNewEntrantGrade, isOverQuota, isRegular, isTransferring } from '../engine/students';
import type { EngineStudent } from '../engine/input';
import { koCollator, safeSheetName, solidFill } from './blocks';
import { newWorkbook, workbookBytes, type Workbook, type Worksheet } from './excel';
import { formatBirthDate } from './parsers';

interface ResultReportMeta {
  schoolName: string;
  schoolYear: number;
  grade: number;
  /** The date printed under each title; today when absent. */
  date?: Date;
}

export interface ResultReportInput {
  /** Every student of the scope, in roster order, excluded ones included. */
  records: readonly EngineStudent[];
  mapping: StudentToBan;
  config: BanConfig;
  meta: ResultReportMeta;
  /** Whether the score columns appear; by default when the records hold more than one distinct score. */
  scoreUsed?: boolean;
}

/** The file name of the report of a case. */
export function resultReportFileName(schoolYear: number, grade: number, caseCode: string): string {
  return `반배정결과보고서_${schoolYear}_${grade}학년_CASE${caseCode}.xlsx`;
}

/** True when the records hold more than one distinct non-empty score. */
export function hasSeveralScores(records: readonly Pick<EngineStudent, 'scoreTotal'>[]): boolean {
  const seen = new Set<number>();
  for (const r of records) {
    if (typeof r.scoreTotal === 'number' && Number.isFinite(r.scoreTotal)) seen.add(r.scoreTotal);
    if (seen.size > 1) return true;
  }
  return false;
}

// ---- derived values ----

/** "3학년" for grade 4, "신입생" for grade 1. */
function prevGradeWord(grade: number): string {
  return isNewEntrantGrade(grade) ? '신입생' : `${grade - 1}학년`;
}

/** The previous class as written: its name, else its number, else empty. */
function classLabel(r: Pick<EngineStudent, 'prevClassName' | 'prevClass'>): string {
  const name = r.prevClassName?.trim();
  if (name) return r.prevClassName as string;
  return r.prevClass == null ? '' : String(r.prevClass);
}

const LEVELS: Record<number, string> = { 3: '고(3점)', 2: '중(2점)', 1: '저(1점)' };

function levelText(score: number): string {
  return LEVELS[score] ?? String(score);
}

/** The remarks of a student: levels, attributes, transfer type and notes, joined by ", ". */
export function remarksText(r: EngineStudent): string {
  const parts: string[] = [];
  const withNote = (part: string, note: string | null) => {
    const n = note?.trim() ?? '';
    parts.push(n !== '' && n !== part ? `${part}(${n})` : part);
  };
  if (r.guideScore > 0) withNote(`생활지도 ${levelText(r.guideScore)}`, r.guideNote);
  if (r.studyScore > 0) withNote(`학습지도 ${levelText(r.studyScore)}`, r.studyNote);
  if (r.specialEdu) withNote('특수교육', r.specialNote);
  if (r.multiCulture) parts.push('다문화');
  if (r.welfare) parts.push('교육복지');
  if (r.teacherChild) parts.push('교원자녀');
  if (r.transferType) parts.push(r.transferType);
  const notes = r.notes?.trim();
  if (notes) parts.push(notes);
  return parts.join(', ');
}

/** Records by previous class (missing as 0), then order in it (missing as 0); stable. */
function sortedRecords<T extends Pick<EngineStudent, 'prevClass' | 'prevClassOrder'>>(records: readonly T[]): T[] {
  return [...records].sort((a, b) => (a.prevClass ?? 0) - (b.prevClass ?? 0) || (a.prevClassOrder ?? 0) - (b.prevClassOrder ?? 0));
}

/**
 * The numbers on the class lists: the class order numbers of the regular
 * students, then, per class, the other placed students after the class's
 * largest number, by name.
 */
export function classListNumbers(
  records: readonly EngineStudent[],
  mapping: StudentToBan,
  config: BanConfig,
): Map<number, number> {
  const numbers = new Map(classOrderNumbers(records, mapping, config));
  const k = classCountOf(config);
  for (let ban = 1; ban <= k; ban++) {
    const inBan = records.filter((r) => classOf(mapping, r.id) === ban);
    let next = 0;
    for (const r of inBan) next = Math.max(next, numbers.get(r.id) ?? 0);
    const rest = inBan.filter((r) => !numbers.has(r.id)).sort((a, b) => koCollator.compare(a.name, b.name));
    for (const r of rest) numbers.set(r.id, ++next);
  }
  return numbers;
}

// ---- styles and building blocks ----

const FONT = '맑은 고딕';
const THIN = { style: 'thin' } as const;
const BORDER: Partial<Borders> = { top: THIN, left: THIN, bottom: THIN, right: THIN };

const STYLE = {
  title: {
    font: { name: FONT, bold: true, size: 18 },
    alignment: { horizontal: 'center', vertical: 'middle' },
  },
  subTitle: {
    font: { name: FONT, bold: true, size: 13 },
    alignment: { horizontal: 'right', vertical: 'middle' },
  },
  header: {
    font: { name: FONT, bold: true, size: 11 },
    alignment: { horizontal: 'center', vertical: 'middle', wrapText: true },
    fill: solidFill('FFC0C0C0'),
    border: BORDER,
  },
  data: {
    font: { name: FONT, size: 11 },
    alignment: { horizontal: 'center', vertical: 'middle', wrapText: true },
    border: BORDER,
  },
  dataLeft: {
    font: { name: FONT, size: 11 },
    alignment: { horizontal: 'left', vertical: 'middle', wrapText: true },
    border: BORDER,
  },
} satisfies Record<string, Partial<Style>>;

type Value = string | number | null | undefined;

const TITLE_HEIGHT = 32;
const HEADER_HEIGHT = 26;
const BODY_HEIGHT = 22;

/** Values into consecutive cells from column A; empty cells get the style too. */
function writeRow(ws: Worksheet, row: number, values: readonly Value[], style: Partial<Style>, left: readonly number[] = []): void {
  values.forEach((v, i) => {
    const cell = ws.getCell(row, i + 1);
    if (v !== null && v !== undefined && v !== '') cell.value = v;
    cell.style = left.includes(i + 1) ? STYLE.dataLeft : style;
  });
}

function dateText(d: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}.${pad(d.getMonth() + 1)}.${pad(d.getDate())}`;
}

/** Title in A1 and school name with date in row 2, both across n columns. */
function writeTitleBlock(ws: Worksheet, title: string, columns: number, meta: ResultReportMeta): void {
  const a1 = ws.getCell(1, 1);
  a1.value = title;
  a1.style = STYLE.title;
  ws.mergeCells(1, 1, 1, columns);
  ws.getRow(1).height = TITLE_HEIGHT;
  const a2 = ws.getCell(2, 1);
  a2.value = `${meta.schoolName}   ${dateText(meta.date ?? new Date())}`;
  a2.style = STYLE.subTitle;
  ws.mergeCells(2, 1, 2, columns);
}

/** Two header rows at r and r + 1 with merges across (column pairs) and down (columns). */
function writeTwoRowHeader(
  ws: Worksheet,
  r: number,
  top: readonly Value[],
  bottom: readonly Value[],
  across: ReadonlyArray<readonly [number, number]>,
  down: readonly number[],
): void {
  writeRow(ws, r, top, STYLE.header);
  writeRow(ws, r + 1, bottom, STYLE.header);
  for (const [from, to] of across) ws.mergeCells(r, from, r, to);
  for (const col of down) ws.mergeCells(r, col, r + 1, col);
  ws.getRow(r).height = HEADER_HEIGHT;
  ws.getRow(r + 1).height = HEADER_HEIGHT;
}

function setWidths(ws: Worksheet, widths: readonly number[]): void {
  widths.forEach((w, i) => {
    ws.getColumn(i + 1).width = w;
  });
}

interface ReportColumn {
  head: string;
  width: number;
  value: (r: EngineStudent) => Value;
  left?: boolean;
  shown: boolean;
}

/** The header at row r and one data row per record after it; returns the shown columns. */
function writeColumnTable(ws: Worksheet, r: number, columns: readonly ReportColumn[], records: readonly EngineStudent[]): void {
  writeRow(ws, r, columns.map((c) => c.head), STYLE.header);
  ws.getRow(r).height = HEADER_HEIGHT;
  const left = columns.flatMap((c, i) => (c.left ? [i + 1] : []));
  records.forEach((rec, i) => writeRow(ws, r + 1 + i, columns.map((c) => c.value(rec)), STYLE.data, left));
  setWidths(ws, columns.map((c) => c.width));
}

/** A4 landscape, one page wide, centred, the report's margins, page numbers, titles repeated and frozen. */
function setUpPage(ws: Worksheet, titleRows: number): void {
  Object.assign(ws.pageSetup, {
    paperSize: 9,
    orientation: 'landscape',
    fitToPage: true,
    fitToWidth: 1,
    fitToHeight: 0,
    horizontalCentered: true,
    margins: { left: 0.3, right: 0.3, top: 0.5, bottom: 0.5, header: 0.2, footer: 0.2 },
    printTitlesRow: `1:${titleRows}`,
  });
  ws.headerFooter.oddFooter = '&C&P / &N';
  ws.views = [{ state: 'frozen', xSplit: 0, ySplit: titleRows }];
}

const genderWord = (r: EngineStudent) => (r.gender === 'M' ? '남' : '여');

// ---- the report ----

interface Context {
  records: readonly EngineStudent[];
  sorted: EngineStudent[];
  mapping: StudentToBan;
  config: BanConfig;
  meta: ResultReportMeta;
  scoreUsed: boolean;
  grade: number;
  entrant: boolean;
  prevWord: string;
  k: number;
  caseCode: string;
}

/** Records grouped by previous class (missing as 0), in the order the classes first occur. */
function byPrevClass(records: readonly EngineStudent[]): Array<[number, EngineStudent[]]> {
  const groups = new Map<number, EngineStudent[]>();
  for (const r of records) {
    const key = r.prevClass ?? 0;
    let list = groups.get(key);
    if (!list) groups.set(key, (list = []));
    list.push(r);
  }
  return [...groups.entries()];
}

function enrolmentSheet(wb: Workbook, c: Context): void {
  const ws = wb.addWorksheet(`(제출자료-가) ${c.meta.schoolYear - 1} 재적현황`);
  writeTitleBlock(ws, `${c.meta.schoolYear - 1}학년도 ${c.prevWord} 재적현황`, 9, c.meta);
  writeTwoRowHeader(
    ws,
    4,
    ['학년', '반', '재적현황', null, null, '전출예정', null, '정원외관리\n(미인정유학)', '비고'],
    [null, null, '남', '여', '계', '남', '여', null, null],
    [[3, 5], [6, 7]],
    [1, 2, 8, 9],
  );
  const sums = [0, 0, 0, 0, 0, 0];
  let row = 6;
  const classes = byPrevClass(c.records).sort(([a], [b]) => a - b);
  for (const [, list] of classes) {
    const counts = [
      list.filter((r) => r.gender === 'M').length,
      list.filter((r) => r.gender === 'F').length,
      list.length,
      list.filter((r) => isTransferring(r) && r.gender === 'M').length,
      list.filter((r) => isTransferring(r) && r.gender === 'F').length,
      list.filter(isOverQuota).length,
    ];
    counts.forEach((n, i) => (sums[i] += n));
    const remarks = list
      .filter((r) => !isRegular(r))
      .map((r) => `${r.name}(${r.transferType ?? ''})`)
      .join(', ');
    writeRow(ws, row, [c.prevWord, classLabel(list[0]), ...counts, remarks], STYLE.data, [9]);
    ws.getRow(row).height = BODY_HEIGHT;
    row++;
  }
  writeRow(ws, row, ['총계', null, ...sums, null], STYLE.header);
  ws.mergeCells(row, 1, row, 2);
  ws.getRow(row).height = BODY_HEIGHT;
  setWidths(ws, [8, 8, 8, 8, 8, 8, 8, 14, 40]);
  setUpPage(ws, 5);
}

function summarySheet(wb: Workbook, c: Context): void {
  const ws = wb.addWorksheet('(제출자료-나) 반배정집계표');
  writeTitleBlock(ws, `${c.meta.schoolYear}학년도 ${c.grade}학년 반배정집계표 (CASE ${c.caseCode})`, 15, c.meta);
  writeTwoRowHeader(
    ws,
    4,
    [
      '학년', '반', '전출전 인원', null, null, '전출예정', null, '정원외관리\n(미인정유학)', '전출후 예상인원', null, null,
      '균등1 생활지도\n(점수)', '균등2 학습지도\n(점수)', '균등3\n특수교육(명)', '비고',
    ],
    [null, null, '남', '여', '계', '남', '여', null, '남', '여', '계', null, null, null, null],
    [[3, 5], [6, 7], [9, 11]],
    [1, 2, 8, 12, 13, 14, 15],
  );
  const { rows, totals } = classSummaryTable(c.records, c.mapping, c.config);
  let row = 6;
  for (const s of rows) {
    const inBan = c.records.filter((r) => classOf(c.mapping, r.id) === s.ban);
    const note = [s.transferMaleNames, s.transferFemaleNames, s.overQuotaNames].filter((t) => t !== '').join(', ');
    writeRow(
      ws,
      row,
      [
        `${c.grade}학년`, s.banName, s.m, s.f, s.total,
        inBan.filter((r) => isTransferring(r) && r.gender === 'M').length,
        inBan.filter((r) => isTransferring(r) && r.gender === 'F').length,
        inBan.filter(isOverQuota).length,
        s.mReal, s.fReal, s.totalReal, s.e1Pts, s.e2Pts, s.e3,
        note === '' ? '' : `전출·정원외: ${note}`,
      ],
      STYLE.data,
      [15],
    );
    ws.getRow(row).height = BODY_HEIGHT;
    row++;
  }
  writeRow(
    ws,
    row,
    [
      '총계', null, totals.m, totals.f, totals.total, totals.transferM, totals.transferF, totals.overQuota,
      totals.mReal, totals.fReal, totals.totalReal, totals.e1Pts, totals.e2Pts, totals.e3,
      totals.avgReal !== null && c.scoreUsed ? `전출후 평균 ${totals.avgReal}` : null,
    ],
    STYLE.header,
  );
  ws.mergeCells(row, 1, row, 2);
  ws.getRow(row).height = BODY_HEIGHT;
  setWidths(ws, [8, 8, 6, 6, 6, 6, 6, 12, 6, 6, 6, 10, 10, 10, 40]);
  setUpPage(ws, 5);
}

function nameList(ids: readonly number[], byId: ReadonlyMap<number, EngineStudent>): string {
  return ids.map((id) => byId.get(id)?.name ?? `#${id}`).join(', ');
}

const nonBlank = (v: string | null | undefined) => typeof v === 'string' && v.trim() !== '';

interface Presence {
  birth: boolean;
  address: boolean;
  phone: boolean;
  twin: boolean;
  same: boolean;
  diff: boolean;
  remarks: boolean;
}

function presenceOf(records: readonly EngineStudent[]): Presence {
  return {
    birth: records.some((r) => nonBlank(r.birth)),
    address: records.some((r) => nonBlank(r.address)),
    phone: records.some((r) => nonBlank(r.phone)),
    twin: records.some((r) => r.twinIds.length > 0),
    same: records.some((r) => r.sameBanIds.length > 0),
    diff: records.some((r) => r.diffBanIds.length > 0),
    remarks: records.some((r) => remarksText(r) !== ''),
  };
}

function basicDataColumns(c: Context, has: Presence): ReportColumn[] {
  const byId = new Map(c.records.map((r) => [r.id, r]));
  const placedName = (r: EngineStudent) => {
    const ban = classOf(c.mapping, r.id);
    if (ban === null) return UNASSIGNED;
    const name = className(ban, c.config);
    return c.config.classNameType === 'NUMBER' ? `${name}반` : name;
  };
  const columns: ReportColumn[] = [
    { head: '학년반', width: c.entrant ? 16 : 10, value: (r) => (c.entrant ? classLabel(r) : `${c.prevWord}-${classLabel(r)}`), shown: true },
    { head: '번호', width: 6, value: (r) => r.prevClassOrder, shown: true },
    { head: '성명', width: 10, value: (r) => r.name, shown: true },
    { head: '성별', width: 6, value: genderWord, shown: true },
    { head: '배정반', width: 8, value: placedName, shown: true },
    { head: '성적', width: 8, value: (r) => r.scoreTotal, shown: c.scoreUsed },
    { head: '생년월일', width: 12, value: (r) => formatBirthDate(r.birth), shown: has.birth },
    { head: '주소', width: 24, value: (r) => r.address, left: true, shown: has.address },
    { head: '연락처', width: 14, value: (r) => r.phone, left: true, shown: has.phone },
    { head: '쌍생아', width: 12, value: (r) => nameList(r.twinIds, byId), left: true, shown: has.twin },
    { head: '같은반요청', width: 14, value: (r) => nameList(r.sameBanIds, byId), left: true, shown: has.same },
    { head: '다른반요청', width: 14, value: (r) => nameList(r.diffBanIds, byId), left: true, shown: has.diff },
    { head: '참고사항', width: 30, value: remarksText, left: true, shown: has.remarks },
  ];
  return columns.filter((col) => col.shown);
}

function basicDataSheets(wb: Workbook, c: Context, has: Presence): void {
  const columns = basicDataColumns(c, has);
  const sheet = (name: string, title: string, records: readonly EngineStudent[]) => {
    const ws = safeSheetName(wb, name);
    writeTitleBlock(ws, title, columns.length, c.meta);
    writeColumnTable(ws, 4, columns, records);
    setUpPage(ws, 4);
  };
  const { schoolYear } = c.meta;
  sheet(
    `(제출자료-다) ${schoolYear} 학급배정 기초자료 (전체)`,
    `${schoolYear}학년도 ${c.grade}학년 학급배정 기초자료 (전체)`,
    c.sorted,
  );
  if (c.entrant) return;
  for (const [, list] of byPrevClass(c.sorted)) {
    const label = classLabel(list[0]);
    sheet(
      `(다) 기초자료 (${c.grade - 1}-${label})`,
      `${schoolYear}학년도 ${c.grade}학년 학급배정 기초자료 (${c.prevWord} ${label}반)`,
      list,
    );
  }
}

/** The largest class whose list (라) is scaled onto one page; larger ones print one page wide over several. */
export const CLASS_LIST_ONE_PAGE = 40;

function classListSheets(wb: Workbook, c: Context, has: Presence): void {
  const numbers = classListNumbers(c.records, c.mapping, c.config);
  const all: ReportColumn[] = [
    { head: '번호', width: 6, value: (r) => numbers.get(r.id), shown: true },
    { head: '성명', width: 10, value: (r) => r.name, shown: true },
    { head: '성별', width: 6, value: genderWord, shown: true },
    { head: '생년월일', width: 12, value: (r) => formatBirthDate(r.birth), shown: has.birth },
    { head: '연락처', width: 14, value: (r) => r.phone, left: true, shown: has.phone },
    { head: '현재 학년반', width: 12, value: (r) => `${c.prevWord}-${classLabel(r)}`, shown: !c.entrant },
    { head: '현재 번호', width: 11, value: (r) => r.prevClassOrder, shown: !c.entrant },
    { head: '성적', width: 8, value: (r) => r.scoreTotal, shown: c.scoreUsed && !c.entrant },
    { head: '참고사항', width: 36, value: remarksText, left: true, shown: has.remarks },
  ];
  const columns = all.filter((col) => col.shown);
  if (c.entrant) {
    // New entrants' lists fill the same page width as the others: 115 units.
    const remarks = columns.find((col) => col.head === '참고사항');
    if (remarks) {
      const others = columns.reduce((sum, col) => (col === remarks ? sum : sum + col.width), 0);
      remarks.width = Math.max(36, 115 - others);
    }
  }
  for (let ban = 1; ban <= c.k; ban++) {
    const name = className(ban, c.config);
    const inBan = c.records
      .filter((r) => classOf(c.mapping, r.id) === ban)
      .sort((a, b) => (numbers.get(a.id) ?? 999) - (numbers.get(b.id) ?? 999));
    const regular = inBan.filter(isRegular);
    const m = regular.filter((r) => r.gender === 'M').length;
    const f = regular.filter((r) => r.gender === 'F').length;
    const ws = safeSheetName(wb, `(라) 학생명부 (${c.grade}-${name})`);
    writeTitleBlock(ws, `${c.meta.schoolYear}학년도 ${c.grade}학년 ${name}반 학생명부`, columns.length, c.meta);
    const a4 = ws.getCell(4, 1);
    a4.value =
      `재적 : ${m + f}명(남${m} , 여${f})` + ' '.repeat(8) + `(${c.grade})학년 (${name})반` + ' '.repeat(2) + '담임:' + ' '.repeat(17) + '(인)';
    a4.style = STYLE.subTitle;
    ws.mergeCells(4, 1, 4, columns.length);
    writeColumnTable(ws, 5, columns, inBan);
    setUpPage(ws, 5);
    // A class list goes onto one sheet of paper; only an unusually large class runs on.
    if (inBan.length <= CLASS_LIST_ONE_PAGE) ws.pageSetup.fitToHeight = 1;
  }
}

function uploadSheet(wb: Workbook, c: Context): void {
  const ws = wb.addWorksheet('(나이스업로드) 반배정확정자료');
  writeRow(ws, 1, ['현재학년', '현재반', '현재번호', '성명', '성별', '배정학년', '배정반', '배정번호', '학번'], STYLE.header);
  ws.getRow(1).height = HEADER_HEIGHT;
  const numbers = classOrderNumbers(c.records, c.mapping, c.config);
  c.sorted.forEach((r, i) => {
    const ban = classOf(c.mapping, r.id);
    writeRow(
      ws,
      i + 2,
      [
        c.grade - 1,
        c.entrant ? '신입생' : classLabel(r),
        r.prevClassOrder,
        r.name,
        genderWord(r),
        c.grade,
        ban === null ? null : className(ban, c.config),
        numbers.get(r.id),
        r.studentNo,
      ],
      STYLE.data,
    );
  });
  setWidths(ws, [10, 10, 10, 10, 6, 10, 8, 10, 12]);
  setUpPage(ws, 1);
}

/** The report workbook of one case's result, as XLSX bytes. */
export async function buildResultReport(input: ResultReportInput): Promise<Uint8Array> {
  const { records, mapping, config, meta } = input;
  const entrant = isNewEntrantGrade(meta.grade);
  const c: Context = {
    records,
    sorted: sortedRecords(records),
    mapping,
    config,
    meta,
    scoreUsed: input.scoreUsed ?? hasSeveralScores(records),
    grade: meta.grade,
    entrant,
    prevWord: prevGradeWord(meta.grade),
    k: classCountOf(config),
    caseCode: String(config.caseCode),
  };
  const has = presenceOf(records);
  const wb = await newWorkbook();
  if (!entrant) enrolmentSheet(wb, c);
  summarySheet(wb, c);
  basicDataSheets(wb, c, has);
  classListSheets(wb, c, has);
  uploadSheet(wb, c);
  return workbookBytes(wb);
}
