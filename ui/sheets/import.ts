// Reading a roster workbook: the filled roster template, a school's own list
// with recognisable headers, an old list in the legacy column order, and a
// homeroom input file coming back with its hidden snapshot. Nothing is
// written here; any error leaves `rows` empty so nothing partial is merged.
import { readWorkbook, type Worksheet } from './excel';
import { loadWorkbookTolerant, WorkbookRefusedError } from './importTolerant';
import { diagnoseWorkbook, workbookFaultTexts, type WorkbookFault } from './workbookFault';
import { parseBirthDate, parseGender, parseLevel, parseRelationList, parseTransfer, parseYesNo, studentCellText } from './parsers';
import {
  defaultScoreValue,
  isAuxiliaryHeaderText,
  isRelationKey,
  isSubHeaderText,
  legacyColumnOrder,
  lookupHeader,
  matchHeader,
  rankToScore,
  requiredKeys,
  rosterColumn,
  singleLineHeader,
  type RelationItem,
  type RosterKey,
  type ScoreMode,
} from './schema';
import { overlongCells } from './rowLimits';
import { DIST_MARKER, DIST_SHEET_NAME, joinSnapshotColumn, type DistSnapshotEntry } from './snapshot';
import { missingEqualNotes } from '../engine/preflight';

type ImportKind = 'upload' | 'teacher';

interface AssignInputs {
  twin: RelationItem[];
  sameBan: RelationItem[];
  diffBan: RelationItem[];
  guideScore: number;
  studyScore: number;
  guideNote: string | null;
  studyNote: string | null;
  specialNote: string | null;
  memo: string | null;
  transferType: '전출예정' | '정원외' | null;
}

export interface RosterRow {
  sourceLine: number;
  curGrade: number;
  prevClass: number;
  prevClassName: string | null;
  prevClassOrder: number;
  name: string;
  gender: 'M' | 'F';
  scoreTotal: number;
  birth: string | null;
  address: string | null;
  phone: string | null;
  prevSchool: string | null;
  engName: string | null;
  engLevel: string | null;
  vietLevel: string | null;
  studentNo: string | null;
  multiCulture: boolean;
  specialEdu: boolean;
  welfare: boolean;
  teacherChild: boolean;
  assign: AssignInputs;
  scoreBlank: boolean;
}

export type DistSnapshot = Record<string, DistSnapshotEntry>;

export interface RosterImport {
  kind: ImportKind;
  classHint: string | null;
  newGrade: number | null;
  scoreMode: ScoreMode;
  columns: RosterKey[];
  unknownHeaders: string[];
  rows: RosterRow[];
  errors: string[];
  warnings: string[];
  distSnapshot: DistSnapshot | null;
  distAt: string | null;
  distTokens: Record<string, number> | null;
}

interface HeaderDetection {
  row: number;
  map: Map<RosterKey, number[]>;
  unknown: string[];
  scoreHeader: string | null;
  twoRow: boolean;
}

const importTexts = {
  noSheet: '시트가 없습니다',
  snapshotBroken:
    '이 담임 파일의 숨은 배부 정보가 손상돼 읽을 수 없습니다 — 2단계 [담임 배부] 로 이 반 파일을 새로 만들어 다시 받아 주세요.',
  snapshotMissing:
    '이 담임 파일에는 코르빌렉스가 숨겨 둔 배부 정보가 없습니다 — 엑셀이 아닌 프로그램으로 저장했거나 시트를 새 파일로 옮기면 빠집니다. 담임 선생님이 바꾼 칸만 가려낼 수 없어 읽지 않았습니다. 2단계 [담임 배부] 로 이 반 파일을 새로 만들어 받거나, 화면에서 직접 고쳐 주세요.',
  legacy: '2행에서 항목 이름을 찾지 못해 예전 양식(18컬럼 순서)으로 읽었습니다. 새 Template 으로 옮겨 쓰시면 더 안전합니다.',
  requiredHint: '2행 항목 이름이 바뀌었거나 지워졌는지 확인하세요. [Template 다운로드] 로 새 양식을 받을 수 있습니다.',
  noGrade: '양식 오류: 1행에서 반배정 대상 새학년(숫자)을 찾지 못했습니다. [Template 다운로드] 로 받은 양식을 쓰세요.',
  allBlank:
    '성적 칸이 모두 비어 있습니다 — 처음 올리는 명단이면 성적 없이 편성하고, 성적을 올렸던 학년에 다시 올리는 거면 지금 성적을 그대로 둡니다.',
  noScoreColumn:
    '성적 컬럼이 없어 성적 없이 편성합니다 (성적을 올렸던 학년에 다시 올리는 거면 지금 성적을 그대로 둡니다). 반배정 실행의 배분기준은 성명·생년월일 중에서 고르세요.',
} as const;

/**
 * An unreadable workbook (the only failure that throws). The message says
 * which fault it is, for the teacher; `detail` is the reader's own first
 * words, for the error log only.
 */
export class WorkbookReadError extends Error {
  readonly detail: string | null;
  constructor(message: string, detail: string | null = null) {
    super(message);
    this.name = 'WorkbookReadError';
    this.detail = detail;
  }
}

function failed(errors: string[]): RosterImport {
  return {
    kind: 'upload',
    classHint: null,
    newGrade: null,
    scoreMode: '성적',
    columns: [],
    unknownHeaders: [],
    rows: [],
    errors,
    warnings: [],
    distSnapshot: null,
    distAt: null,
    distTokens: null,
  };
}

// ---------------------------------------------------------------------------
// Cells

function cellValue(sheet: Worksheet, r: number, c: number): unknown {
  return sheet.getCell(r, c).value;
}

function text(sheet: Worksheet, r: number, c: number): string {
  return (studentCellText(cellValue(sheet, r, c)) ?? '').trim();
}

function lastColumn(sheet: Worksheet, r: number): number {
  if (r < 1 || r > sheet.rowCount) return 0;
  return sheet.getRow(r).cellCount;
}

const collapse = (t: string) => t.replace(/\s+/g, ' ');
const noSpace = (t: string) => t.replace(/\s+/g, '');

// ---------------------------------------------------------------------------
// Header detection

function detectHeader(sheet: Worksheet): HeaderDetection {
  let best: HeaderDetection = { row: 2, map: new Map(), unknown: [], scoreHeader: null, twoRow: false };
  const last = Math.min(10, sheet.rowCount);
  for (let r = 1; r <= last; r++) {
    const map = new Map<RosterKey, number[]>();
    const unknown: string[] = [];
    let scoreHeader: string | null = null;
    let nonEmpty = 0;
    let repeated = 0;
    let twoRowHit = false;
    const hasNext = r + 1 <= sheet.rowCount;
    const width = Math.max(lastColumn(sheet, r), hasNext ? lastColumn(sheet, r + 1) : 0, 1);
    for (let c = 1; c <= width; c++) {
      const t = text(sheet, r, c);
      if (t === '') continue;
      nonEmpty++;
      const s = hasNext ? text(sheet, r + 1, c) : '';
      if (s === t) repeated++;
      let key: RosterKey | null = null;
      let header = t;
      if (s !== '' && s !== t && isSubHeaderText(s)) {
        const joined = `${t} ${s}`;
        const hit = lookupHeader(joined);
        if (hit) {
          key = hit;
          header = joined;
          twoRowHit = true;
        }
      }
      if (!key) key = matchHeader(t);
      if (!key) {
        if (!isAuxiliaryHeaderText(header)) unknown.push(collapse(header));
        continue;
      }
      const cols = map.get(key);
      if (cols) {
        if (isRelationKey(key)) cols.push(c);
        continue;
      }
      map.set(key, [c]);
      if (key === 'score') scoreHeader = noSpace(header);
    }
    const twoRow = twoRowHit || (nonEmpty > 0 && repeated === nonEmpty);
    if (map.size > best.map.size) best = { row: r, map, unknown, scoreHeader, twoRow };
  }
  return best;
}

// ---------------------------------------------------------------------------
// Snapshot

const TIME_FORM = /^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}$/;

function isPlainObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v) && Object.getPrototypeOf(v) === Object.prototype;
}

const isTextList = (v: unknown) => v === undefined || (Array.isArray(v) && v.every((x) => typeof x === 'string'));
const isOptText = (v: unknown) => v === undefined || v === null || typeof v === 'string';
const isOptLevel = (v: unknown) => v === undefined || v === 0 || v === 1 || v === 2 || v === 3;
const isOptBool = (v: unknown) => v === undefined || typeof v === 'boolean';

function isSnapshotEntry(v: unknown): v is DistSnapshotEntry {
  if (!isPlainObject(v)) return false;
  if (typeof v.no !== 'string' || typeof v.name !== 'string') return false;
  if (!['twin', 'same', 'diff'].every((k) => isTextList(v[k]))) return false;
  if (!['guideNote', 'studyNote', 'specialNote', 'transfer', 'memo', 'address', 'phone'].every((k) => isOptText(v[k]))) {
    return false;
  }
  if (!isOptLevel(v.guide) || !isOptLevel(v.study)) return false;
  return ['specialEdu', 'multiCulture', 'welfare', 'teacherChild'].every((k) => isOptBool(v[k]));
}

function parseJson(t: string): unknown {
  try {
    return JSON.parse(t);
  } catch {
    return undefined;
  }
}

interface Snapshot {
  entries: DistSnapshot;
  at: string;
  tokens: Record<string, number>;
}

function readSnapshot(sheet: Worksheet): Snapshot | null {
  if (text(sheet, 1, 1) !== DIST_MARKER) return null;
  const entries = parseJson(joinSnapshotColumn(sheet, 1));
  const at = text(sheet, 1, 2);
  const tokenText = joinSnapshotColumn(sheet, 2);
  const tokens = tokenText === '' ? undefined : parseJson(tokenText);
  if (!TIME_FORM.test(at)) return null;
  if (!isPlainObject(tokens)) return null;
  for (const [k, v] of Object.entries(tokens)) {
    if (!k.includes('|') || typeof v !== 'number' || !Number.isInteger(v) || v <= 0) return null;
  }
  if (!isPlainObject(entries)) return null;
  for (const [k, v] of Object.entries(entries)) {
    if (!/^[0-9]+$/.test(k) || !isSnapshotEntry(v)) return null;
  }
  return { entries: entries as DistSnapshot, at, tokens: tokens as Record<string, number> };
}

// ---------------------------------------------------------------------------
// New grade

const GRADE_WORD = /(진급|새|신)\s*학년/;

function findNewGrade(sheet: Worksheet, headerRow: number): number | null {
  const lastRow = Math.max(1, headerRow - 1);
  for (let r = 1; r <= lastRow; r++) {
    const width = Math.max(lastColumn(sheet, r), 6);
    for (let c = 1; c <= width; c++) {
      const t = text(sheet, r, c);
      if (!GRADE_WORD.test(t)) continue;
      const m = /([0-9]+)\s*(학년|학)\s*$/.exec(t);
      if (m) return Number(m[1]);
      for (let x = c + 1; x <= width; x++) {
        const right = text(sheet, r, x);
        if (right !== '') {
          if (/^[0-9]+$/.test(right)) return Number(right);
          break;
        }
      }
    }
  }
  const d1 = text(sheet, 1, 4);
  return /^[0-9]+$/.test(d1) ? Number(d1) : null;
}

// ---------------------------------------------------------------------------
// Relation cells

/** Text of a relation cell, restoring "반-번호" that the spreadsheet program turned into a date. */
function readRelationCell(sheet: Worksheet, r: number, c: number, restored: { count: number }): string {
  const cell = sheet.getCell(r, c);
  const v = cell.value;
  const asDate = (d: Date) => {
    restored.count++;
    return `${d.getUTCMonth() + 1}-${d.getUTCDate()}`;
  };
  if (v instanceof Date && !Number.isNaN(v.getTime())) return asDate(v);
  if (typeof v === 'number' && v > 30000 && v < 60000 && /[my]/i.test(cell.numFmt ?? '')) {
    return asDate(new Date(Date.UTC(1899, 11, 30) + v * 86400000));
  }
  return (studentCellText(v) ?? '').trim();
}

// ---------------------------------------------------------------------------
// Row checks shared with the merge

function rowLabel(r: number): string {
  return `${r}행`;
}

function rowClass(row: Pick<RosterRow, 'prevClassName' | 'prevClass'>): string {
  return row.prevClassName ?? String(row.prevClass);
}

const RELATION_LABELS: Record<'twin' | 'sameBan' | 'diffBan', string> = {
  twin: '쌍생아',
  sameBan: '같은반 요청',
  diffBan: '다른반 요청',
};

function checkRosterRows(rows: readonly RosterRow[], kind: ImportKind): string[] {
  const errors: string[] = [];
  const withName = (row: RosterRow) => `${rowLabel(row.sourceLine)} ${row.name}`;

  const numbers = new Map<string, RosterRow>();
  for (const row of rows) {
    if (row.studentNo === null) continue;
    const first = numbers.get(row.studentNo);
    if (first) {
      errors.push(
        `${withName(row)}: 학번 ${row.studentNo} 중복 — ${rowLabel(first.sourceLine)} ${first.name}와 같은 학번입니다`,
      );
    } else numbers.set(row.studentNo, row);
  }

  const people = new Map<string, RosterRow>();
  for (const row of rows) {
    if (!row.birth) continue;
    const key = `${rowClass(row)}\u0000${row.name}\u0000${row.birth}`;
    const first = people.get(key);
    if (first) {
      errors.push(
        `${rowLabel(row.sourceLine)}: 현재 ${rowClass(row)}반 ${row.name} — ${rowLabel(first.sourceLine)}과 이름·생년월일이 같습니다. 같은 학생을 두 번 적었으면 한 줄을 지워 주세요`,
      );
    } else people.set(key, row);
  }

  if (kind !== 'upload') return errors;

  const byPlace = new Map<string, RosterRow>();
  const byName = new Map<string, RosterRow[]>();
  for (const row of rows) {
    const k = `${rowClass(row)}-${row.prevClassOrder}`;
    if (!byPlace.has(k)) byPlace.set(k, row);
    const list = byName.get(row.name) ?? [];
    list.push(row);
    byName.set(row.name, list);
  }
  const same = new Set<string>();
  const diff = new Set<string>();
  const pairs: Array<[RosterRow, RosterRow]> = [];
  for (const row of rows) {
    for (const key of ['twin', 'sameBan', 'diffBan'] as const) {
      for (const item of row.assign[key]) {
        const head = `${withName(row)}: ${RELATION_LABELS[key]} "${item.raw}"`;
        let target: RosterRow | null = null;
        if (item.cls !== null && item.order !== null) {
          // "3반", "03" and "3" are one class 3, as stored.
          const m = /^([0-9]+)\s*반?$/.exec(item.cls);
          const cls = m ? String(Number(m[1])) : item.cls;
          const there = byPlace.get(`${cls}-${item.order}`);
          if (!there) {
            errors.push(`${head} — 파일에 ${cls}-${item.order} 학생이 없습니다`);
            continue;
          }
          if (item.name !== null && item.name !== there.name) {
            errors.push(`${head} — ${cls}-${item.order} 은 ${there.name} 입니다 (번호와 이름이 다름)`);
            continue;
          }
          target = there;
        } else if (item.name !== null) {
          const named = byName.get(item.name) ?? [];
          if (named.length === 0) {
            errors.push(`${head} — 파일에 없는 이름입니다`);
            continue;
          }
          if (named.length > 1) {
            const list = named.map((x) => `${rowClass(x)}-${x.prevClassOrder}`).join(' / ');
            errors.push(`${head} — 같은 이름이 ${named.length}명입니다. "반-번호" 로 적어 주세요 (${list})`);
            continue;
          }
          target = named[0];
        }
        if (!target || target === row || key === 'twin') continue;
        const id = `${row.sourceLine}:${target.sourceLine}`;
        (key === 'sameBan' ? same : diff).add(id);
        pairs.push([row, target]);
      }
    }
  }
  const reported = new Set<string>();
  for (const [a, b] of pairs) {
    const [lo, hi] = a.sourceLine <= b.sourceLine ? [a, b] : [b, a];
    const k = `${lo.sourceLine}:${hi.sourceLine}`;
    if (reported.has(k)) continue;
    const fwd = `${lo.sourceLine}:${hi.sourceLine}`;
    const back = `${hi.sourceLine}:${lo.sourceLine}`;
    const sameAny = same.has(fwd) || same.has(back);
    const diffAny = diff.has(fwd) || diff.has(back);
    if (sameAny && diffAny) {
      reported.add(k);
      errors.push(
        `${withName(lo)} ↔ ${withName(hi)}: 같은반 요청과 다른반 요청이 함께 걸려 있습니다 — 하나만 남겨 주세요`,
      );
    }
  }
  return errors;
}

function checkRosterWarnings(rows: readonly RosterRow[]): string[] {
  const warnings: string[] = [];
  const sizes = new Map<string, number>();
  for (const row of rows) sizes.set(rowClass(row), (sizes.get(rowClass(row)) ?? 0) + 1);
  if (sizes.size >= 3) {
    const sorted = [...sizes.values()].sort((a, b) => a - b);
    if (sorted[Math.floor(sorted.length / 2)] >= 10) {
      const tiny = [...sizes].filter(([, n]) => n <= 2).map(([c, n]) => `${c}반 ${n}명`);
      if (tiny.length > 0) {
        warnings.push(`학생이 한두 명뿐인 반이 있습니다 (${tiny.join(', ')}) — 현재 반 표기 오타가 아닌지 확인하세요`);
      }
    }
  }
  const firstInClass = new Map<string, RosterRow>();
  for (const row of rows) {
    const k = `${rowClass(row)}\u0000${row.name}`;
    const first = firstInClass.get(k);
    if (!first) {
      firstInClass.set(k, row);
      continue;
    }
    if (!first.birth || !row.birth || first.birth !== row.birth) {
      warnings.push(
        `${rowLabel(first.sourceLine)}·${rowLabel(row.sourceLine)}: 현재 ${rowClass(row)}반에 ${row.name} 이름이 둘입니다 — 동명이인이 맞는지 확인하세요 (같은 학생을 두 번 적었으면 한 줄을 지워 주세요)`,
      );
    }
  }
  const firstByBirth = new Map<string, RosterRow>();
  for (const row of rows) {
    if (!row.birth) continue;
    const k = `${row.name}\u0000${row.birth}`;
    const first = firstByBirth.get(k);
    if (!first) {
      firstByBirth.set(k, row);
      continue;
    }
    if (rowClass(first) !== rowClass(row)) {
      warnings.push(
        `${rowLabel(first.sourceLine)}·${rowLabel(row.sourceLine)} ${row.name} — 이름과 생년월일이 같습니다 (${rowClass(first)}-${first.prevClassOrder} / ${rowClass(row)}-${row.prevClassOrder}) — 같은 학생을 두 번 적지 않았는지 확인하세요`,
      );
    }
  }
  return warnings;
}

// ---------------------------------------------------------------------------
// Import

function isRealDate(yyyymmdd: string): boolean {
  const y = Number(yyyymmdd.slice(0, 4));
  const m = Number(yyyymmdd.slice(4, 6));
  const d = Number(yyyymmdd.slice(6, 8));
  if (m < 1 || m > 12 || d < 1) return false;
  const dt = new Date(Date.UTC(y, m - 1, d));
  return dt.getUTCFullYear() === y && dt.getUTCMonth() === m - 1 && dt.getUTCDate() === d;
}

const NUMBER_FORM = /^-?[0-9]+(\.[0-9]+)?$/;

/** A file refused before its rows count: these errors are the whole answer. */
class Refusal {
  constructor(readonly errors: string[]) {}
}

/**
 * Reads a roster workbook. Throws `WorkbookReadError` only when the bytes
 * cannot be read as a workbook (or the pre-pass refuses them, with its own
 * message); every other problem is reported in `errors`.
 */
export async function importRosterWorkbook(bytes: Uint8Array, scopeGrade: number | null): Promise<RosterImport> {
  const sheets = await readSheets(bytes);
  if (sheets.length === 0) return failed([importTexts.noSheet]);
  try {
    return readRoster(sheets, scopeGrade);
  } catch (e) {
    if (e instanceof Refusal) return failed(e.errors);
    throw e;
  }
}

function readRoster(sheets: Worksheet[], scopeGrade: number | null): RosterImport {
  const snapshot = readSnapshotSheet(sheets);
  const chosen = chooseRosterSheet(sheets);
  const sheet = chosen.sheet;
  const { kind, classHint, handedOut } = fileKindOf(sheet);
  if (kind === 'teacher' && handedOut && !snapshot) throw new Refusal([importTexts.snapshotMissing]);

  const warnings: string[] = [];
  const det = columnLayout(chosen.det, warnings);
  const newGrade = resolveNewGrade(sheet, det.row, scopeGrade, warnings);
  let scoreMode = scoreModeOf(det);

  const read = readRows({ sheet, det, kind, scoreMode, newGrade, curGrade: newGrade - 1 });
  const { rows, errors } = read;

  const blankWarning = fillBlankScores(read, scoreMode);
  const allBlank = det.map.has('score') && read.scoreValues.length === 0 && read.blankCount > 0;
  if (allBlank) scoreMode = '없음';
  numberLabelledClasses(rows);

  for (const [item, count] of read.noNoteColumn) {
    errors.unshift(
      `${item} 대상이 ${count}명인데 이 파일에는 참고사항 칸이 없습니다 — 1단계 [Template] 에서 새 양식을 받아 참고사항을 함께 적어 올려 주세요 (균등 항목을 고르면 참고사항은 필수입니다)`,
    );
  }
  errors.push(...duplicateSeatErrors(rows));
  errors.push(...checkRosterRows(rows, kind));
  warnings.push(...checkRosterWarnings(rows));
  if (blankWarning) warnings.push(blankWarning);
  if (allBlank) warnings.push(importTexts.allBlank);
  warnings.push(...readingWarnings(read, det, kind, newGrade - 1));
  if (rows.length === 0 && errors.length === 0) errors.push(`업로드할 학생이 없습니다 (${read.firstDataRow}행부터 입력)`);

  return {
    kind,
    classHint,
    newGrade,
    scoreMode,
    columns: [...det.map.keys()],
    unknownHeaders: det.unknown,
    rows: errors.length > 0 ? [] : rows,
    errors,
    warnings,
    distSnapshot: snapshot ? snapshot.entries : null,
    distAt: snapshot ? snapshot.at : null,
    distTokens: snapshot ? snapshot.tokens : null,
  };
}

// ---------------------------------------------------------------------------
// Reading the file and choosing the sheet

async function readSheets(bytes: Uint8Array): Promise<Worksheet[]> {
  try {
    const safe = await loadWorkbookTolerant(bytes);
    const wb = await readWorkbook(safe);
    if (wb.worksheets.length === 0) {
      // The reader gives an empty workbook for a package that holds none.
      const fault = await diagnoseWorkbook(bytes);
      if (fault === 'notWorkbook' || fault === 'damaged') throw new WorkbookReadError(workbookFaultTexts[fault]);
    }
    return wb.worksheets;
  } catch (e) {
    if (e instanceof WorkbookReadError) throw e;
    if (e instanceof WorkbookRefusedError) throw new WorkbookReadError(e.message);
    const fault = await diagnoseWorkbook(bytes).catch((): WorkbookFault => 'unreadable');
    const detail = fault === 'unreadable' ? firstLine(e) : null;
    throw new WorkbookReadError(workbookFaultTexts[fault], detail);
  }
}

/** The first line of an error, at most 200 characters. */
function firstLine(e: unknown): string {
  const text = e instanceof Error ? `${e.name}: ${e.message}` : String(e);
  return (text.split('\n')[0] ?? '').slice(0, 200);
}

/** The snapshot of a returned homeroom file, when the file has its sheet. */
function readSnapshotSheet(sheets: Worksheet[]): Snapshot | null {
  const distSheet = sheets.find((s) => s.name === DIST_SHEET_NAME);
  if (!distSheet) return null;
  const snapshot = readSnapshot(distSheet);
  if (!snapshot) throw new Refusal([importTexts.snapshotBroken]);
  return snapshot;
}

interface SheetChoice {
  sheet: Worksheet;
  det: HeaderDetection;
}

/** The sheet with the most recognised headers; a roster split over sheets is refused. */
function chooseRosterSheet(sheets: Worksheet[]): SheetChoice {
  const candidates = sheets.filter((s) => s.name !== DIST_SHEET_NAME).map((s) => ({ sheet: s, det: detectHeader(s) }));
  const rosterSheets = candidates.filter(
    (c) => requiredKeys.every((k) => c.det.map.has(k)) && !text(c.sheet, 1, 1).includes('목록 표기'),
  );
  if (rosterSheets.length >= 2) {
    const names = rosterSheets.slice(0, 6).map((c) => c.sheet.name).join(', ') + (rosterSheets.length > 6 ? ' …' : '');
    throw new Refusal([
      `명단이 시트 ${rosterSheets.length}개(${names})에 나뉘어 있습니다 — 한 시트에 모아(복사해 아래로 붙여) 다시 올려 주세요. 필요 없는 시트는 지우세요.`,
    ]);
  }
  let chosen = candidates[0];
  for (const c of candidates) if (c.det.map.size > chosen.det.map.size) chosen = c;
  if (!chosen) throw new Refusal([importTexts.noSheet]);
  return chosen;
}

/** Whether the title row marks a homeroom input file (and whether it was handed out). */
function fileKindOf(sheet: Worksheet): { kind: ImportKind; classHint: string | null; handedOut: boolean } {
  let kind: ImportKind = 'upload';
  let classHint: string | null = null;
  let handedOut = false;
  const titleWidth = Math.max(lastColumn(sheet, 1), 6);
  for (let c = 1; c <= titleWidth; c++) {
    const t = text(sheet, 1, c);
    if (/배부\s*[0-9]{4}-[0-9]{2}-[0-9]{2}/.test(t)) handedOut = true;
    if (kind === 'upload' && /담임\s*입력\s*파일/.test(t)) {
      kind = 'teacher';
      const m = /담임\s*입력\s*파일\s*[·:-]\s*(.+?)반/.exec(t);
      classHint = m ? m[1].trim() : null;
    }
  }
  return { kind, classHint, handedOut };
}

// ---------------------------------------------------------------------------
// Columns and the new grade

/** The detected columns, or the legacy column order when too few headers were found. */
function columnLayout(found: HeaderDetection, warnings: string[]): HeaderDetection {
  let det = found;
  if (det.map.size < 3) {
    const map = new Map<RosterKey, number[]>();
    legacyColumnOrder.forEach((k, i) => map.set(k, [i + 1]));
    det = { row: 2, map, unknown: [], scoreHeader: null, twoRow: false };
    warnings.push(importTexts.legacy);
  }
  const missing = requiredKeys.filter((k) => !det.map.has(k));
  if (missing.length > 0) {
    throw new Refusal([
      `양식 오류: 필수 항목이 없습니다 — ${missing.map((k) => singleLineHeader(rosterColumn(k).header)).join(', ')}.`,
      importTexts.requiredHint,
    ]);
  }
  return det;
}

function scoreModeOf(det: HeaderDetection): ScoreMode {
  if (!det.map.has('score')) return '없음';
  if (det.scoreHeader && /순위|석차/.test(det.scoreHeader)) return '순위';
  return '성적';
}

/** The file's new grade, checked against the scope's; the scope's when the file names none. */
function resolveNewGrade(sheet: Worksheet, headerRow: number, scopeGrade: number | null, warnings: string[]): number {
  const fileGrade = findNewGrade(sheet, headerRow);
  if (fileGrade === null) {
    if (scopeGrade === null) throw new Refusal([importTexts.noGrade]);
    warnings.push(`1행에 새학년이 없어 현재 선택된 ${scopeGrade}학년으로 읽었습니다.`);
    return scopeGrade;
  }
  if (scopeGrade !== null && fileGrade !== scopeGrade) {
    throw new Refusal([
      `반배정 대상 새학년(${scopeGrade})과 업로드 파일의 새학년(${fileGrade})이 불일치 합니다. 사이드바의 학년을 확인하세요.`,
    ]);
  }
  return fileGrade;
}

// ---------------------------------------------------------------------------
// Rows

interface SheetLayout {
  sheet: Worksheet;
  det: HeaderDetection;
  kind: ImportKind;
  scoreMode: ScoreMode;
  newGrade: number;
  curGrade: number;
}

/** What reading the rows found, besides the rows: the errors and what the warnings count. */
interface RowsRead {
  firstDataRow: number;
  rows: RosterRow[];
  errors: string[];
  scoreValues: number[];
  blankRows: RosterRow[];
  blankCount: number;
  emptyCurGrades: number;
  mixedBirth: number;
  firstBirthFormat: string | null;
  noNoteColumn: Map<string, number>;
  labelNumbers: Map<string, number>;
  restored: { count: number };
}

/** One row being read: its cells by key and its error line. */
interface RowScan {
  r: number;
  cell: (k: RosterKey) => string;
  has: (k: RosterKey) => boolean;
  msg: (m: string) => void;
}

function readRows(layout: SheetLayout): RowsRead {
  const { sheet, det } = layout;
  const firstDataRow = det.row + (det.twoRow ? 2 : 1);
  const col = (k: RosterKey) => det.map.get(k)?.[0] ?? null;
  const read: RowsRead = {
    firstDataRow,
    rows: [],
    errors: [],
    scoreValues: [],
    blankRows: [],
    blankCount: 0,
    emptyCurGrades: 0,
    mixedBirth: 0,
    firstBirthFormat: null,
    noNoteColumn: new Map(),
    labelNumbers: new Map(),
    restored: { count: 0 },
  };
  const cellOf = (r: number, k: RosterKey): string => {
    const cols = det.map.get(k);
    if (!cols) return '';
    if (isRelationKey(k)) {
      return cols
        .map((c) => readRelationCell(sheet, r, c, read.restored))
        .filter((t) => t !== '')
        .join(', ');
    }
    return text(sheet, r, cols[0]);
  };

  // The last row with any identity cell filled.
  const identity = [col('prevClass'), col('prevOrder'), col('name'), col('gender')].filter((c): c is number => c !== null);
  let lastRow = firstDataRow - 1;
  for (let r = firstDataRow; r <= sheet.rowCount; r++) {
    if (identity.some((c) => text(sheet, r, c) !== '')) lastRow = r;
  }

  const yesNoHeader = yesNoHeaders(sheet, det);
  for (let r = firstDataRow; r <= lastRow; r++) {
    if (identity.every((c) => text(sheet, r, c) === '')) continue;
    const scan: RowScan = {
      r,
      cell: (k) => cellOf(r, k),
      has: (k) => det.map.has(k),
      msg: (m) => read.errors.push(`${rowLabel(r)}: ${m}`),
    };
    const row = readRow(scan, layout, read, yesNoHeader);
    if (!row) continue;
    read.rows.push(row);
    if (row.scoreBlank) read.blankRows.push(row);
  }
  return read;
}

/** The header a Y/blank column is named by in its errors, as the file writes it. */
function yesNoHeaders(sheet: Worksheet, det: HeaderDetection): (k: RosterKey) => string {
  const col = (k: RosterKey) => det.map.get(k)?.[0] ?? null;
  const headerOf = (k: RosterKey) => singleLineHeader(rosterColumn(k).header);
  const specialHeader = (() => {
    const c = col('specialEdu');
    if (c === null) return headerOf('specialEdu');
    const top = text(sheet, det.row, c);
    const sub = det.twoRow ? text(sheet, det.row + 1, c) : '';
    return collapse(sub !== '' && sub !== top ? `${top} ${sub}` : top).trim();
  })();
  return (k) => {
    if (k === 'specialEdu') return specialHeader;
    const c = col(k);
    return c === null ? headerOf(k) : collapse(text(sheet, det.row, c));
  };
}

/** Reads one row; errors go to its scan. Returns no row when its identity cannot be read. */
function readRow(scan: RowScan, layout: SheetLayout, read: RowsRead, yesNoHeader: (k: RosterKey) => string): RosterRow | null {
  const { r, cell, has, msg } = scan;
  const { curGrade, newGrade } = layout;

  const g = cell('curGrade');
  if (g === '') read.emptyCurGrades++;
  else if (has('curGrade') && !(/^[0-9]+$/.test(g) && Number(g) === curGrade)) {
    msg(`현재 학년이 ${g} 입니다. 새학년 ${newGrade} 의 현재학년은 ${curGrade} 여야 합니다`);
  }

  let cls = cell('prevClass');
  const banForm = /^([0-9]+)\s*반$/.exec(cls);
  if (banForm) cls = banForm[1];
  let classOk = false;
  if (cls === '') msg('현재 반이 비어 있습니다');
  else if (/^0+$/.test(cls)) msg("현재 반에 '0' 은 쓸 수 없습니다 (1 이상의 숫자 또는 한글 반명)");
  else if (/[\s-]/.test(cls)) {
    msg(`현재 반 "${cls}" — 띄어쓰기와 "-" 는 쓸 수 없습니다. 반 번호만(예: 3) 또는 붙여 쓴 이름(예: 한빛1단지)으로 적어 주세요`);
  } else classOk = true;

  const order = cell('prevOrder');
  const orderDigits = /^[0-9]+$/.test(order);
  if (order === '') msg('현재 학급내 순번이 비어 있습니다');
  else if (orderDigits && Number(order) < 1) msg(`순번은 1 이상이어야 합니다 ("${order}")`);
  else if (!orderDigits) msg(`순번은 숫자만 쓸 수 있습니다 ("${order}")`);

  const name = cell('name');
  if (name === '') msg('성명이 비어 있습니다');
  else if (!/[A-Za-z\uac00-\ud7a3]/.test(name)) msg(`성명 "${name}" 이 이름이 아닙니다 — 칸이 밀리지 않았는지 확인하세요`);

  const genderText = cell('gender');
  const gender = parseGender(genderText);
  if (genderText === '') msg('성별이 비어 있습니다');
  else if (!gender) msg(`성별은 '남' 또는 '여' 로 써 주세요 ("${genderText}")`);

  const { score, scoreBlank } = readScore(scan, layout.scoreMode, read);
  const birth = readBirth(scan, read);

  const yesNo = (k: RosterKey): boolean => {
    const t = cell(k);
    const v = parseYesNo(t);
    if (v === null) {
      msg(`${yesNoHeader(k)} 칸은 Y 또는 빈칸으로 써 주세요 ("${t}")`);
      return false;
    }
    return v;
  };
  const specialEdu = yesNo('specialEdu');
  const assign = readAssignInputs(scan);
  checkEqualNotes(scan, layout.kind, read, name, { ...assign, specialEdu });
  for (const m of overlongCells(cell, has)) msg(m);

  if (!gender || name === '' || !classOk || !orderDigits) return null;

  const multiCulture = yesNo('multiCulture');
  const welfare = yesNo('welfare');
  const teacherChild = yesNo('teacherChild');

  let prevClass: number;
  let prevClassName: string | null = null;
  if (/^[0-9]+$/.test(cls)) prevClass = Number(cls);
  else {
    prevClassName = cls;
    if (!read.labelNumbers.has(cls)) read.labelNumbers.set(cls, read.labelNumbers.size + 1);
    prevClass = read.labelNumbers.get(cls) as number;
  }
  const opt = (k: RosterKey) => {
    const t = cell(k);
    return t === '' ? null : t;
  };
  const studentNo = cell('studentNo');
  return {
    sourceLine: r,
    curGrade,
    prevClass,
    prevClassName,
    prevClassOrder: Number(order),
    name,
    gender,
    scoreTotal: score,
    birth,
    address: opt('address'),
    phone: opt('phone'),
    prevSchool: opt('prevSchool'),
    engName: opt('engName'),
    engLevel: opt('engLevel'),
    vietLevel: opt('vietLevel'),
    studentNo: studentNo === '' ? null : studentNo,
    multiCulture,
    specialEdu,
    welfare,
    teacherChild,
    assign,
    scoreBlank,
  };
}

function readScore(scan: RowScan, scoreMode: ScoreMode, read: RowsRead): { score: number; scoreBlank: boolean } {
  const { cell, has, msg } = scan;
  let score = defaultScoreValue;
  let scoreBlank = false;
  if (!has('score')) return { score, scoreBlank };
  const s = cell('score');
  if (s === '') {
    read.blankCount++;
    scoreBlank = true;
  } else if (!NUMBER_FORM.test(s)) {
    msg(`${scoreMode === '순위' ? '순위' : '성적'}은 숫자만 쓸 수 있습니다 ("${s}")`);
  } else {
    const v = Number(s);
    if (scoreMode === '순위') {
      if (!Number.isInteger(v) || v < 1) msg(`순위는 1 이상의 정수로 써 주세요 ("${s}")`);
      score = rankToScore(Math.trunc(v));
    } else {
      if (v < 0) msg(`성적은 0 이상이어야 합니다 ("${s}")`);
      score = v;
    }
    read.scoreValues.push(v);
  }
  return { score, scoreBlank };
}

function readBirth(scan: RowScan, read: RowsRead): string | null {
  const { cell, msg } = scan;
  const birthText = cell('birth');
  if (birthText === '') return null;
  const p = parseBirthDate(birthText);
  if (!p) msg(`생년월일 형식 오류 ("${birthText}") — yyyy.mm.dd · yy.mm.dd · yyyymmdd · yymmdd 중 하나`);
  else if (!isRealDate(p.value)) msg(`생년월일 "${birthText}" 은 없는 날짜입니다 (월·일 확인)`);
  else {
    if (read.firstBirthFormat === null) read.firstBirthFormat = p.format;
    else if (p.format !== read.firstBirthFormat) read.mixedBirth++;
    return p.value;
  }
  return null;
}

/** The assignment inputs of a row: relations, equal-spread levels and notes, memo, transfer. */
function readAssignInputs(scan: RowScan): AssignInputs {
  const { cell, has, msg } = scan;
  const twin = parseRelationList(cell('twin'));
  const sameBan = parseRelationList(cell('sameBan'));
  const diffBan = parseRelationList(cell('diffBan'));

  let guideScore = 0;
  let studyScore = 0;
  if (has('guide')) {
    const t = cell('guide');
    const v = parseLevel(t);
    if (v === null) msg(`균등1(생활지도)은 1·2·3 으로 써 주세요 ("${t}")`);
    else guideScore = v;
  }
  if (has('study')) {
    const t = cell('study');
    const v = parseLevel(t);
    if (v === null) msg(`균등2(학습지도)는 1·2·3 으로 써 주세요 ("${t}")`);
    else studyScore = v;
  }
  const opt = (k: RosterKey) => {
    const t = cell(k);
    return t === '' ? null : t;
  };
  const guideNote = opt('guideNote');
  const studyNote = opt('studyNote');
  const specialNote = opt('specialNote');
  const memo = opt('memo');

  let transferType: '전출예정' | '정원외' | null = null;
  if (has('transfer')) {
    const t = cell('transfer');
    if (t !== '') {
      const v = parseTransfer(t);
      if (v === null) msg(`전출예정은 '전출예정' 또는 '정원외' 로 써 주세요 ("${t}")`);
      else transferType = v === '정원외' ? '정원외' : '전출예정';
    }
  }
  return { twin, sameBan, diffBan, guideScore, studyScore, guideNote, studyNote, specialNote, memo, transferType };
}

const NOTE_COLUMN_OF: Record<string, RosterKey> = {
  '균등1 생활지도': 'guideNote',
  '균등2 학습지도': 'studyNote',
  '균등3 특수교육': 'specialNote',
};

/** An equal-spread item picked without its note: an error on the row, or counted when the file has no note column. */
function checkEqualNotes(
  scan: RowScan,
  kind: ImportKind,
  read: RowsRead,
  name: string,
  a: Pick<AssignInputs, 'guideScore' | 'guideNote' | 'studyScore' | 'studyNote' | 'specialNote'> & { specialEdu: boolean },
): void {
  const missingNotes = missingEqualNotes({
    guideScore: a.guideScore,
    guideNote: a.guideNote,
    studyScore: a.studyScore,
    studyNote: a.studyNote,
    specialEdu: a.specialEdu,
    specialNote: a.specialNote,
  });
  const withColumn: string[] = [];
  for (const item of missingNotes) {
    if (!scan.has(NOTE_COLUMN_OF[item])) read.noNoteColumn.set(item, (read.noNoteColumn.get(item) ?? 0) + 1);
    else withColumn.push(item);
  }
  if (withColumn.length > 0 && kind !== 'teacher') {
    const label = name === '' ? rowLabel(scan.r) : `${rowLabel(scan.r)} ${name}`;
    read.errors.push(`${label}: ${withColumn.join('·')} 참고사항을 적어 주세요 (균등 항목을 고르면 참고사항은 필수입니다)`);
  }
}

// ---------------------------------------------------------------------------
// Checks over all rows

/** Gives blank scores the middle of the others; the warning saying so, if any. */
function fillBlankScores(read: RowsRead, scoreMode: ScoreMode): string | null {
  if (read.blankCount === 0 || read.scoreValues.length === 0) return null;
  const sorted = [...read.scoreValues].sort((a, b) => a - b);
  const median = sorted[Math.floor((sorted.length - 1) / 2)];
  const fill = scoreMode === '순위' ? rankToScore(Math.round(median)) : median;
  for (const row of read.blankRows) row.scoreTotal = fill;
  const value = scoreMode === '순위' ? `가운데 순위 ${Math.round(median)}위` : `가운데 값 ${median}점`;
  return `${scoreMode === '순위' ? '순위가' : '성적이'} 빈 학생이 ${read.blankCount}명 있어 다른 학생들의 ${value}으로 넣었습니다 — 성적 기준 배정에서 중간으로 다뤄집니다.`;
}

/** Labelled classes are numbered after the numbered ones. */
function numberLabelledClasses(rows: RosterRow[]): void {
  const numericMax = Math.max(0, ...rows.filter((x) => x.prevClassName === null).map((x) => x.prevClass));
  if (numericMax > 0) for (const row of rows) if (row.prevClassName !== null) row.prevClass += numericMax;
}

function duplicateSeatErrors(rows: readonly RosterRow[]): string[] {
  const errors: string[] = [];
  const firstAt = new Map<string, number>();
  for (const row of rows) {
    const k = `${rowClass(row)}-${row.prevClassOrder}`;
    const first = firstAt.get(k);
    if (first !== undefined) errors.push(`${rowLabel(row.sourceLine)}: ${k} 반·번호가 ${first}행과 중복입니다`);
    else firstAt.set(k, row.sourceLine);
  }
  return errors;
}

/** Warnings about how the file was read: filled grades, mixed dates, missing or unknown columns, restored cells. */
function readingWarnings(read: RowsRead, det: HeaderDetection, kind: ImportKind, curGrade: number): string[] {
  const warnings: string[] = [];
  const has = (k: RosterKey) => det.map.has(k);
  if (has('curGrade') && read.emptyCurGrades > 0) {
    warnings.push(`현재 학년이 빈 학생이 ${read.emptyCurGrades}명 있어 ${curGrade} 로 채웠습니다.`);
  }
  if (read.mixedBirth > 0) {
    warnings.push(`생년월일 표기가 섞여 있습니다 (${read.mixedBirth}건). 그대로 읽었지만 한 가지 형식으로 통일하시길 권합니다.`);
  }
  if (!has('score') && kind === 'upload') warnings.push(importTexts.noScoreColumn);
  if (det.unknown.length > 0) {
    warnings.push(`알 수 없는 항목은 무시했습니다: ${det.unknown.slice(0, 8).join(', ')}${det.unknown.length > 8 ? ' 외' : ''}`);
  }
  if (read.restored.count > 0) {
    warnings.push(
      `쌍생아·같은반·다른반 칸 ${read.restored.count}개가 엑셀에서 날짜로 바뀌어 있어 "반-번호" 로 되돌려 읽었습니다 (예: 01월 02일 → 1-2). 새로 받은 양식은 이 칸이 텍스트라 다시 생기지 않습니다.`,
    );
  }
  return warnings;
}
