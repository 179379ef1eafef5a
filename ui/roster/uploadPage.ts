// What the upload page (step 1) decides: the stored template choice, the
// columns offered, the texts with counts, and when the upload may start.
import type { Student } from '../api/types';
import type { RosterImport } from '../sheets/import';
import { formatBirthDate } from '../sheets/parsers';
import {
  assignmentKeys,
  defaultKeys,
  requiredKeys,
  rosterColumns,
  type RosterKey,
  type ScoreMode,
} from '../sheets/schema';
import type { RosterMerge } from './merge';
import { classOrderText } from './merge';

interface TemplateChoice {
  columns: RosterKey[];
  scoreMode: ScoreMode;
}

const schemaKeys = new Set<string>(rosterColumns.map((c) => c.key));
const internationalKeys: readonly RosterKey[] = ['engName', 'engLevel', 'vietLevel'];

/** The keys "나이스 명단만" selects. */
const neisKeys: readonly RosterKey[] = ['curGrade', 'birth', 'studentNo', 'address', 'phone'];

/** The stored template choice, cleaned: unknown keys dropped, any other mode read as 성적; null when unreadable. */
export function readTemplateChoice(text: string | null | undefined): TemplateChoice | null {
  if (text == null) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return null;
  const { columns, scoreMode } = parsed as { columns?: unknown; scoreMode?: unknown };
  const keys = Array.isArray(columns)
    ? columns.filter((k): k is RosterKey => typeof k === 'string' && schemaKeys.has(k))
    : [];
  const mode: ScoreMode = scoreMode === '순위' || scoreMode === '없음' ? scoreMode : '성적';
  return { columns: [...new Set(keys)], scoreMode: mode };
}

const isInternationalSchool = (schoolName: string | null | undefined) => (schoolName ?? '').includes('국제');

/** The student-information keys the dialog lets the school tick, in schema order. */
export function selectableKeys(schoolName: string | null | undefined): RosterKey[] {
  const intl = isInternationalSchool(schoolName);
  return rosterColumns
    .filter((c) => c.group === 'student' && c.key !== 'score')
    .map((c) => c.key)
    .filter((k) => intl || !internationalKeys.includes(k));
}

const assignSet = new Set<RosterKey>(assignmentKeys);

/** Assignment keys never go into the roster template; international keys only for international schools. */
export function cleanTemplateColumns(keys: readonly RosterKey[], schoolName: string | null | undefined): RosterKey[] {
  const intl = isInternationalSchool(schoolName);
  return keys.filter((k) => !assignSet.has(k) && (intl || !internationalKeys.includes(k)));
}

/** The dialog's first columns: the saved choice when it has any, else the defaults. */
export function initialTemplateColumns(saved: TemplateChoice | null, schoolName: string | null | undefined): RosterKey[] {
  const base = saved && saved.columns.length > 0 ? saved.columns : defaultKeys;
  return cleanTemplateColumns(base, schoolName);
}

const studentKeys = new Set<RosterKey>(rosterColumns.filter((c) => c.group === 'student' && c.key !== 'score').map((c) => c.key));

/** "나이스 명단만": every student-information and assignment key out, its five keys in. */
export function neisOnly(keys: readonly RosterKey[]): RosterKey[] {
  const kept = keys.filter((k) => !studentKeys.has(k) && !assignSet.has(k));
  return [...kept, ...neisKeys.filter((k) => !kept.includes(k))];
}

export function toggleKey(keys: readonly RosterKey[], key: RosterKey, on: boolean): RosterKey[] {
  if (on) return keys.includes(key) ? [...keys] : [...keys, key];
  return keys.filter((k) => k !== key);
}

/** The columns written: the chosen ones in schema order, the score only when the mode uses it. */
export function downloadColumns(keys: readonly RosterKey[], mode: ScoreMode): RosterKey[] {
  const chosen = new Set<RosterKey>([...requiredKeys, ...keys.filter((k) => k !== 'score')]);
  if (mode !== '없음') chosen.add('score');
  return rosterColumns.map((c) => c.key).filter((k) => chosen.has(k));
}

/** "필수 4 + 선택 <n − 4> = <n>개 컬럼" */
export function columnCountText(keys: readonly RosterKey[], mode: ScoreMode): string {
  const n = new Set(keys.filter((k) => k !== 'score')).size + (mode === '없음' ? 0 : 1);
  return `필수 4 + 선택 ${n - 4} = ${n}개 컬럼`;
}

// ── The stored roster ─────────────────────────────────────────────────────

export function readScoreMode(value: string | null | undefined): ScoreMode {
  return value === '순위' || value === '없음' ? value : '성적';
}

/** An ISO time as "yyyy.mm.dd HH:MM" in local time; shown as stored when unreadable. */
export function formatUploadTime(iso: string): string {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return iso;
  const p = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}.${p(d.getMonth() + 1)}.${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}`;
}

export const isBoy = (s: Pick<Student, 'gender'>) => s.gender === 'M';

/** "<n>명 · <k>개 반 · 남 <b> 여 <g> · <mode>[ · 업로드 <time>]" */
export function countPillText(
  students: readonly Pick<Student, 'gender'>[],
  classCount: number,
  mode: ScoreMode,
  lastUpload: string | null,
): string {
  const boys = students.filter(isBoy).length;
  const girls = students.length - boys;
  const base = `${students.length}명 · ${classCount}개 반 · 남 ${boys} 여 ${girls} · ${mode}`;
  return lastUpload ? `${base} · 업로드 ${formatUploadTime(lastUpload)}` : base;
}

/** The rank a score stands for in mode 순위: (100 − score) / 2, a missing score counting as 100. */
export function rankOfScore(score: number | null): number {
  return Math.round((100 - (score ?? 100)) / 2);
}

/** Optional columns of the stored roster's table, shown only when a student has a value. */
const optionalTableColumns = [
  { key: 'birthDate', label: '생년월일' },
  { key: 'address', label: '주소' },
  { key: 'phone', label: '연락처' },
  { key: 'studentNo', label: '학번' },
  { key: 'prevSchool', label: '출신학교' },
  { key: 'engName', label: '영문 성명' },
  { key: 'engLevel', label: '영어반 레벨' },
  { key: 'vietLevel', label: '베트남어반 레벨' },
] as const satisfies ReadonlyArray<{ key: keyof Student; label: string }>;

type OptionalColumn = (typeof optionalTableColumns)[number];

export function shownOptionalColumns(students: readonly Student[]): OptionalColumn[] {
  return optionalTableColumns.filter((c) => students.some((s) => (s[c.key] ?? '') !== ''));
}

/** A student's row in the stored roster's table, cell by cell: name, gender, grade, class, number, score (unless the mode has none), then the optional columns. */
export function rosterRowTexts(s: Student, mode: ScoreMode, optional: readonly OptionalColumn[]): string[] {
  const texts = [
    s.name,
    s.gender === 'M' ? '남' : '여',
    s.grade === 1 ? '신입생' : String(s.grade - 1),
    String(s.prevClassName ?? s.prevClassNo ?? ''),
    String(s.prevClassOrder ?? ''),
  ];
  if (mode !== '없음') texts.push(String(mode === '순위' ? rankOfScore(s.scoreTotal) : (s.scoreTotal ?? '')));
  for (const c of optional) texts.push(c.key === 'birthDate' ? formatBirthDate(s.birthDate) : String(s[c.key] ?? ''));
  return texts;
}

export function sortByClassOrder<T extends Pick<Student, 'prevClassNo' | 'prevClassOrder'>>(students: readonly T[]): T[] {
  return [...students].sort(
    (a, b) => (a.prevClassNo ?? 0) - (b.prevClassNo ?? 0) || (a.prevClassOrder ?? 0) - (b.prevClassOrder ?? 0),
  );
}

/** Whether a student belongs to the class button with this label (class number as text, or class name). */
export function inClass(s: Pick<Student, 'prevClassNo' | 'prevClassName'>, label: string): boolean {
  return (s.prevClassNo !== null && String(s.prevClassNo) === label) || s.prevClassName === label;
}

// ── The upload box ────────────────────────────────────────────────────────

/** "<rows>명 · 새학년 <g> · <mode text> · 인식한 항목 <k>개" */
export function importSummaryText(imp: RosterImport, storedMode: ScoreMode, hasStudents: boolean): string {
  let mode: string;
  if (imp.scoreMode === '없음' && hasStudents && storedMode !== '없음') mode = '성적 칸 없음 — 지금 성적 그대로';
  else if (imp.scoreMode === '없음') mode = '성적 없음';
  else mode = `${imp.scoreMode} 모드`;
  return `${imp.rows.length}명 · 새학년 ${imp.newGrade ?? ''} · ${mode} · 인식한 항목 ${imp.columns.length}개`;
}

interface MergeCounts {
  inserted: number;
  updated: number;
  deleted: number;
}

export function mergeCounts(merge: RosterMerge): MergeCounts {
  const updated = merge.pairs.filter((p) => p.old !== null).length;
  return { inserted: merge.pairs.length - updated, updated, deleted: merge.removed.length };
}

/** The first eight removed students ("<class>-<order> <name>") and how many more. */
export function removedListText(removed: readonly Student[]): string {
  const shown = removed.slice(0, 8).map((s) => `${classOrderText(s)} ${s.name}`).join(' · ');
  return removed.length > 8 ? `${shown} 외 ${removed.length - 8}명` : shown;
}

interface UploadGate {
  working: boolean;
  imp: RosterImport | null;
  uploaded: boolean;
  deletions: number;
  acknowledged: boolean;
}

export function canUpload(g: UploadGate): boolean {
  return (
    !g.working &&
    g.imp !== null &&
    g.imp.errors.length === 0 &&
    g.imp.kind !== 'teacher' &&
    !g.uploaded &&
    (g.deletions === 0 || g.acknowledged)
  );
}

/** The options of one ask that another ask has taken already. */
export function takenElsewhere(answers: ReadonlyMap<number, number>, row: number): Set<number> {
  const taken = new Set<number>();
  for (const [r, id] of answers) if (r !== row) taken.add(id);
  return taken;
}

/** "<n>명 업로드 — 신규 <i> · 갱신 <u> · 삭제 <d>" */
export function uploadResultText(rows: number, r: MergeCounts): string {
  return `${rows}명 업로드 — 신규 ${r.inserted} · 갱신 ${r.updated} · 삭제 ${r.deleted}`;
}

/** "올리지 못했습니다 — 명단은 올리기 전 그대로입니다: <why>": an upload is written whole or not at all. */
export function uploadFailureText(why: string): string {
  return `올리지 못했습니다 — 명단은 올리기 전 그대로입니다: ${why}`;
}

/** The confirmation phrase of the destruction page: "<Y> <G>학년 파기". */
export const destroyPhrase = (schoolYear: number, grade: number) => `${schoolYear} ${grade}학년 파기`;
