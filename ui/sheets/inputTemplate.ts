// Homeroom input files (담임 입력 파일): one workbook per previous class (or
// one for the whole grade) in which teachers fill in the assignment columns,
// with a very hidden snapshot of what was handed out.
import type { CellValue } from 'exceljs';
import {
  addColumnValidations,
  addNoteHighlight,
  buildGuideSheet,
  buildRosterListSheet,
  editableBodyFill,
  localDate,
  localTimestamp,
  lockedHeaderFill,
  lockedHeaderText,
  rosterListLabel,
  safeFileName,
  safeSheetName,
  sheetColours,
  solidFill,
  styleBodyCells,
  writeHeaderRows,
  type RosterListEntry,
} from './blocks';
import { newWorkbook, workbookBytes, type Workbook, type Worksheet } from './excel';
import { isNewEntrantGrade } from '../engine/students';
import { addSheetTextBox } from './textBox';
import { parseRelationList } from './parsers';
import { assignmentKeys, isRelationKey, selectRosterColumns, type RosterColumn, type RosterKey } from './schema';
import { DIST_SHEET_NAME, writeDistSnapshotSheet, type DistSnapshotEntry } from './snapshot';

/** Identity columns, locked in the input sheet. */
const lockedKeys: readonly RosterKey[] = ['prevClass', 'prevOrder', 'name', 'gender'];
/** Optional information columns the leader may add. */
export const infoKeys: readonly RosterKey[] = ['multiCulture', 'welfare', 'teacherChild', 'address', 'phone'];
export const defaultInfoKeys: readonly RosterKey[] = ['multiCulture', 'welfare', 'teacherChild'];

export interface TemplateStudent {
  id: number | null;
  prevClass: string;
  prevClassOrder: number | null;
  name: string;
  gender: 'M' | 'F';
  multiCulture: boolean;
  welfare: boolean;
  teacherChild: boolean;
  specialEdu: boolean;
  address: string | null;
  phone: string | null;
  /** Relation texts as written by `relationItemText`, items joined by ", ". */
  twin: string;
  sameBan: string;
  diffBan: string;
  guideScore: number;
  studyScore: number;
  guideNote: string | null;
  studyNote: string | null;
  specialNote: string | null;
  transferType: string | null;
  memo: string | null;
}

export interface InputTemplateOptions {
  schoolName: string | null;
  schoolYear: number;
  /** Grade being formed; 1 means new entrants. */
  newGrade: number;
  /** Previous class of this file; null for one file of the whole grade. */
  classLabel: string | null;
  /** The whole grade, for the drop-down list and the token map. */
  roster: readonly RosterListEntry[];
  dueNote: string | null;
  infoKeys?: readonly RosterKey[];
  snapshot: boolean;
  students: readonly TemplateStudent[];
}

/** The columns of the input sheet. */
export function inputColumns(chosenInfoKeys: readonly RosterKey[] = defaultInfoKeys): RosterColumn[] {
  const info = chosenInfoKeys.filter((k) => infoKeys.includes(k));
  const keys = [...lockedKeys, ...assignmentKeys.filter((k) => !infoKeys.includes(k)), ...info];
  const cols = selectRosterColumns(keys).map((c): RosterColumn => {
    if (isRelationKey(c.key)) return { ...c, width: 16, note: `${c.note} — ▼ 목록(학년 전체, 이름 가나다순)에서 한 명` };
    if (c.key === 'memo') return { ...c, header: '비고 (결과보고서에 인쇄)', width: 22 };
    return { ...c };
  });
  const se = cols.findIndex((c) => c.key === 'specialEdu');
  const sn = cols.findIndex((c) => c.key === 'specialNote');
  if (se >= 0 && sn >= 0 && se !== sn - 1) {
    const [col] = cols.splice(se, 1);
    cols.splice(cols.findIndex((c) => c.key === 'specialNote'), 0, col);
  }
  return cols;
}

/** "<school>_<year>_신<grade>학년_반배정입력_(전체|현<class>반).xlsx" */
export function inputTemplateFileName(
  schoolName: string | null,
  schoolYear: number,
  newGrade: number,
  classLabel: string | null,
): string {
  const school = schoolName ? `${safeFileName(schoolName)}_` : '';
  const part = classLabel === null ? '전체' : `현${safeFileName(classLabel)}반`;
  return `${school}${schoolYear}_신${newGrade}학년_반배정입력_${part}.xlsx`;
}

const LEVEL_TEXT: Record<number, string> = { 3: '고(3점)', 2: '중(2점)', 1: '저(1점)' };

/** The text a relation cell gets: items with class and name as their list labels. */
function relationCellText(stored: string): string {
  return parseRelationList(stored)
    .map((item) => (item.cls !== null && item.name !== null ? rosterListLabel({ name: item.name, cls: item.cls, order: item.order }) : item.raw))
    .join(', ');
}

const empty = (v: string | null | undefined): boolean => v === null || v === undefined || v === '';

/** A class label as a cell value: a plain number stays a number. */
function classCellValue(label: string): CellValue {
  return /^[1-9][0-9]{0,8}$/.test(label) ? Number(label) : label;
}

function templateCellValue(s: TemplateStudent, key: RosterKey): CellValue {
  switch (key) {
    case 'prevClass': return empty(s.prevClass) ? null : classCellValue(s.prevClass);
    case 'prevOrder': return s.prevClassOrder;
    case 'name': return empty(s.name) ? null : s.name;
    case 'gender': return s.gender === 'F' ? '여' : '남';
    case 'guide': return LEVEL_TEXT[s.guideScore] ?? null;
    case 'study': return LEVEL_TEXT[s.studyScore] ?? null;
    case 'multiCulture': return s.multiCulture ? 'Y' : null;
    case 'welfare': return s.welfare ? 'Y' : null;
    case 'teacherChild': return s.teacherChild ? 'Y' : null;
    case 'specialEdu': return s.specialEdu ? 'Y' : null;
    case 'transfer': return empty(s.transferType) ? null : s.transferType;
    case 'guideNote': return empty(s.guideNote) ? null : s.guideNote;
    case 'studyNote': return empty(s.studyNote) ? null : s.studyNote;
    case 'specialNote': return empty(s.specialNote) ? null : s.specialNote;
    case 'memo': return empty(s.memo) ? null : s.memo;
    case 'address': return empty(s.address) ? null : s.address;
    case 'phone': return empty(s.phone) ? null : s.phone;
    default: return null;
  }
}

function trimmedOrNull(v: CellValue | string): string | null {
  if (v === null || v === undefined) return null;
  const t = String(v).trim();
  return t === '' ? null : t;
}

function snapshotEntry(s: TemplateStudent, written: Map<RosterKey, CellValue | string>, keys: Set<RosterKey>): DistSnapshotEntry {
  const raws = (key: RosterKey) => parseRelationList((written.get(key) as string | null) ?? '').map((i) => i.raw);
  const e: DistSnapshotEntry = {
    no: `${s.prevClass}-${s.prevClassOrder ?? '-'}`,
    name: s.name,
  };
  if (keys.has('address')) e.address = trimmedOrNull(written.get('address') ?? null);
  if (keys.has('phone')) e.phone = trimmedOrNull(written.get('phone') ?? null);
  if (keys.has('multiCulture')) e.multiCulture = s.multiCulture;
  if (keys.has('welfare')) e.welfare = s.welfare;
  if (keys.has('teacherChild')) e.teacherChild = s.teacherChild;
  e.twin = raws('twin');
  e.same = raws('sameBan');
  e.diff = raws('diffBan');
  e.guide = s.guideScore || 0;
  e.guideNote = trimmedOrNull(written.get('guideNote') ?? null);
  e.study = s.studyScore || 0;
  e.studyNote = trimmedOrNull(written.get('studyNote') ?? null);
  e.specialEdu = s.specialEdu;
  e.specialNote = trimmedOrNull(written.get('specialNote') ?? null);
  e.transfer = trimmedOrNull(written.get('transfer') ?? null);
  e.memo = trimmedOrNull(written.get('memo') ?? null);
  return e;
}

const NEW_ENTRANT_LINE =
  '★ 현재 반 칸은 1단계 명단에 적은 아파트(단지)명 또는 "신입생" 입니다 — 단지명이면 같은 단지 아이들이 반마다 고르게 나뉩니다. 여기서는 고칠 수 없으니, 바꾸려면 1단계 학생목록에서 고쳐 다시 올리세요.';

interface Wording {
  wholeGrade: boolean;
  newEntrants: boolean;
  scopeWord: string;
  addressee: string;
  sheetName: string;
}

function wording(o: InputTemplateOptions): Wording {
  const wholeGrade = o.classLabel === null;
  const newEntrants = isNewEntrantGrade(o.newGrade);
  const scopeWord = wholeGrade ? (newEntrants ? '신입생 전체' : '학년 전체') : `${o.classLabel}반`;
  const addressee = wholeGrade ? '담당 선생님' : `${scopeWord} 담임 선생님`;
  const sheetName = wholeGrade ? '전체 입력' : `${scopeWord} 입력`;
  return { wholeGrade, newEntrants, scopeWord, addressee, sheetName };
}

function guideLines(w: Wording, inputSheetName: string, dueNote: string | null): string[] {
  return [
    ...(w.newEntrants ? [NEW_ENTRANT_LINE] : []),
    `${w.addressee}께 — "${inputSheetName}" 시트의 **초록색 칸만** 채워 주세요.`,
    '왼쪽 회색 칸(반·번호·성명·성별)은 학생을 알아보는 기준이라 잠겨 있습니다. 틀렸으면 고치지 말고 학년부장 선생님께 알려 주세요 (코르빌렉스에서 바로 고칩니다). 줄을 지우거나 순서를 바꾸지 마세요. 전입생도 부장 선생님께.',
    '쌍생아·같은반 요청·다른반 요청: 칸을 누르면 ▼ 에 학년 전체 학생이 이름 가나다순으로 "박승우 (1-6)" 처럼 나옵니다. 괄호 안은 지금 반-번호라 동명이인도 구분됩니다.',
    '쌍생아로 적으면 **서로 다른 반**으로 배정됩니다 (학교 관행). 같은 반에 두어야 하면 같은반 요청에도 함께 적어 주세요.',
    '★ 쌍생아·같은반·다른반은 엑셀에서 찾기 불편하니 비고 칸에 내용만 적어 주세요 — 취합 후 코르빌렉스 화면에서 훨씬 편하게 입력합니다. 요청 칸에 직접 넣을 때는 ▼ 에서 한 명.',
    '★ 비고는 결과보고서에 그대로 인쇄됩니다 — 민감한 사유는 학년부장 선생님께 따로 말씀해 주세요.',
    '균등1(생활지도)·균등2(학습지도)는 ▼ 에서 고(3점) · 중(2점) · 저(1점) 을 고릅니다 — 지도가 많이 필요할수록 높은 점수. 해당 없으면 비워 둡니다. 필요하면 참고사항을 적어 주세요.',
    '균등3 (특수교육 대상) 칸에 Y 를 찍으면 특수교육 대상으로 각 반에 고르게 나뉩니다. 참고사항은 옆 칸에.',
    '전학 갈 예정이면 전출예정, 정원외 학생이면 정원외 를 고릅니다.',
    '다문화·교육복지·교직원 자녀 학생은 해당 칸에 Y — 반배정 때 반마다 고르게 나뉩니다.',
    dueNote ? `회신: ${dueNote}` : '작성 후 파일을 그대로 학년부장 선생님께 보내 주세요.',
  ];
}

function noticeLines(w: Wording): string[] {
  return [
    ...(w.newEntrants ? [NEW_ENTRANT_LINE] : []),
    '★ 초록색 칸만 채워 주세요. 왼쪽 회색 칸(반·번호·성명·성별)이 틀렸으면 고치지 말고 학년부장 선생님께 알려 주세요 — 코르빌렉스에서 바로 고칩니다. 줄을 지우거나 순서를 바꾸지 마세요.',
    '★ 쌍생아·같은반·다른반은 엑셀에서 찾기 불편하니 비고 칸에 내용만 적어 주세요 (예: 3반 김하늘과 다른 반). 취합 후 학년부장 선생님이 코르빌렉스 화면에서 훨씬 편하게 입력합니다. 요청 칸에 직접 넣을 때는 ▼ 목록(이름 가나다순)에서 한 명을 고르세요 — 여러 명은 비고에 적어 주시면 코르빌렉스에서 모두 넣을 수 있습니다.',
    '★ 균등1·2·3을 고르면 옆 참고사항은 꼭 적어 주세요 — 새 담임이 아이를 이해하는 데 필요합니다.',
    '★ 비고는 결과보고서에 그대로 인쇄됩니다 — 민감한 사유는 학년부장 선생님께 따로 말씀해 주세요.',
    '다 읽으셨으면 이 안내는 지워 주세요.',
  ];
}

function writeTitleRow(sheet: Worksheet, o: InputTemplateOptions, w: Wording, columnCount: number): void {
  const a1 = sheet.getCell('A1');
  a1.value = '진급학년';
  a1.font = { bold: true };
  const b1 = sheet.getCell('B1');
  b1.value = o.newGrade;
  b1.style = {
    font: { bold: true, size: 12, color: { argb: sheetColours.red } },
    alignment: { horizontal: 'center' },
    fill: solidFill(sheetColours.required),
  };
  const c1 = sheet.getCell('C1');
  c1.value = `담임 입력 파일 · ${w.wholeGrade ? '전체' : w.scopeWord}`;
  c1.font = { bold: true, color: { argb: sheetColours.accent } };
  let title = o.schoolName ? `${o.schoolName} ` : '';
  title += `${o.schoolYear}학년도 · ${w.wholeGrade ? w.scopeWord : `현 ${w.scopeWord}`} → 신 ${o.newGrade}학년`;
  if (o.dueNote) title += ` · 회신 ${o.dueNote}`;
  if (o.snapshot) title += ` · 배부 ${localDate()}`;
  const t = sheet.getCell(1, Math.min(columnCount, 6));
  t.value = title;
  t.font = { bold: true, size: 11, color: { argb: sheetColours.accent } };
  sheet.getRow(1).height = 22;
}

/** Everything of the input workbook before it is serialised. */
async function buildInputWorkbook(o: InputTemplateOptions): Promise<{ wb: Workbook; sheetName: string; w: Wording }> {
  const w = wording(o);
  const columns = inputColumns(o.infoKeys ?? defaultInfoKeys);
  const keys = new Set(columns.map((c) => c.key));
  const wb = await newWorkbook();
  const sheet = safeSheetName(wb, w.sheetName);

  writeTitleRow(sheet, o, w, columns.length);
  const firstRow = writeHeaderRows(sheet, columns, '없음', 2, false);
  columns.forEach((col, i) => {
    if (!lockedKeys.includes(col.key)) return;
    for (const r of [2, 3]) {
      const cell = sheet.getCell(r, i + 1);
      cell.fill = solidFill(lockedHeaderFill);
      cell.font = { ...(cell.font ?? {}), color: { argb: lockedHeaderText } };
    }
  });
  const colA = sheet.getColumn(1);
  colA.width = Math.max(colA.width ?? 0, 11);

  const snapshot = new Map<number, DistSnapshotEntry>();
  o.students.forEach((s, i) => {
    const row = firstRow + i;
    const written = new Map<RosterKey, CellValue | string>();
    columns.forEach((col, x) => {
      const value = isRelationKey(col.key)
        ? relationCellText(s[col.key as 'twin' | 'sameBan' | 'diffBan'] ?? '')
        : templateCellValue(s, col.key);
      written.set(col.key, value);
      if (value !== null && value !== undefined && value !== '') sheet.getCell(row, x + 1).value = value;
    });
    if (s.id !== null && s.id !== undefined) snapshot.set(s.id, snapshotEntry(s, written, keys));
  });

  const lastRow = firstRow + o.students.length - 1;
  styleBodyCells(sheet, columns, firstRow, lastRow, lockedKeys);
  for (let row = firstRow; row <= lastRow; row++) {
    columns.forEach((col, i) => {
      const cell = sheet.getCell(row, i + 1);
      const locked = lockedKeys.includes(col.key);
      if (!locked) cell.fill = solidFill(editableBodyFill);
      cell.protection = { locked };
    });
  }
  addNoteHighlight(sheet, columns, firstRow, lastRow);
  const listName = buildRosterListSheet(wb, o.roster);
  addColumnValidations(sheet, columns, firstRow, lastRow, listName);
  sheet.autoFilter = {
    from: { row: 3, column: 1 },
    to: { row: Math.max(3, lastRow), column: columns.length },
  };
  await sheet.protect('', {
    selectLockedCells: true,
    selectUnlockedCells: true,
    autoFilter: true,
    formatCells: true,
    formatColumns: true,
    formatRows: true,
    sort: false,
    insertRows: false,
    insertColumns: false,
    deleteRows: false,
    deleteColumns: false,
  });

  buildGuideSheet(wb, inputColumns(o.infoKeys ?? defaultInfoKeys), guideLines(w, sheet.name, o.dueNote));
  if (o.snapshot) writeDistSnapshotSheet(wb, snapshot, o.roster, localTimestamp());
  return { wb, sheetName: sheet.name, w };
}

/** The homeroom input workbook as XLSX bytes, with its notice. */
export async function buildInputTemplate(o: InputTemplateOptions): Promise<Uint8Array> {
  const { wb, sheetName, w } = await buildInputWorkbook(o);
  const bytes = await workbookBytes(wb);
  return addSheetTextBox(bytes, {
    sheetName,
    title: `📌 ${w.addressee}, 이것만 봐 주세요`,
    lines: noticeLines(w),
    col: 4,
    row: 4,
    width: 900,
  });
}

export { DIST_SHEET_NAME };
