// What the input-and-confirmation page (step 2) decides: the list with its
// filters and cells, confirming a selection, the class progress, what is
// handed out to homeroom teachers and how their returned files are read.
import type { Student } from '../api/types';
import { isNewEntrantGrade } from '../engine/students';
import { missingEqualNotes, requestIssueCheck, type RequestIssue } from '../engine/preflight';
import type { RosterImport } from '../sheets/import';
import type { TemplateStudent } from '../sheets/inputTemplate';
import { applyAssignInputs, distributionMatcher, type AssignSummary, type RosterScope } from './assign';
import { syncAutoGroups } from './autoGroups';
import type { RosterClient } from './client';
import { classGroups, classOrderText, prevClassLabel, relationText, rowClassLabel, type ClassGroup } from './merge';
import { SPECIAL_EDU_DEFAULT_NOTE } from './upsert';

// ---------------------------------------------------------------------------
// The list

export type StatusFilter = '' | 'UPLOAD' | 'CONFIRM';

export interface Step2Filter {
  cls: string;
  name: string;
  status: StatusFilter;
}

/** The status of the address (?status=UPLOAD|CONFIRM); anything else shows all. */
export function statusFromQuery(value: string | null): StatusFilter {
  return value === 'UPLOAD' || value === 'CONFIRM' ? value : '';
}

/** The status heading cycles all → unconfirmed → confirmed → all. */
export function nextStatus(s: StatusFilter): StatusFilter {
  return s === '' ? 'UPLOAD' : s === 'UPLOAD' ? 'CONFIRM' : '';
}

export function byClassAndOrder(students: readonly Student[]): Student[] {
  return [...students].sort(
    (a, b) => (a.prevClassNo ?? 0) - (b.prevClassNo ?? 0) || (a.prevClassOrder ?? 0) - (b.prevClassOrder ?? 0),
  );
}

/** Whether a student is in the class typed or clicked: its number as text or its class name. */
export function inClass(s: Pick<Student, 'prevClassNo' | 'prevClassName'>, cls: string): boolean {
  const c = cls.trim();
  return c === '' || (s.prevClassNo !== null && String(s.prevClassNo) === c) || s.prevClassName === c;
}

export function step2Rows(students: readonly Student[], f: Step2Filter): Student[] {
  const name = f.name.trim();
  return byClassAndOrder(students).filter(
    (s) =>
      inClass(s, f.cls) &&
      (name === '' || s.name.includes(name)) &&
      (f.status === '' || (f.status === 'CONFIRM') === s.confirmed),
  );
}

interface StatusCell {
  kind: 'confirmed' | 'noNotes' | 'unconfirmed';
  text: string;
  title?: string;
}

export function statusCell(s: Student): StatusCell {
  if (s.confirmed) return { kind: 'confirmed', text: '확정' };
  const missing = missingEqualNotes(s);
  if (missing.length > 0) {
    return { kind: 'noNotes', text: '참고사항 없음', title: `${missing.join('·')} 참고사항을 채워야 확정됩니다 — 더블클릭` };
  }
  return { kind: 'unconfirmed', text: '미확정' };
}

interface Incoming {
  same: number[];
  diff: number[];
}

/** Requests naming a student that the student does not make back, per named student. */
export function incomingRequests(students: readonly Student[]): Map<number, Incoming> {
  const byId = new Map(students.map((s) => [s.id, s]));
  const out = new Map<number, Incoming>();
  const add = (to: number, from: number, kind: keyof Incoming) => {
    let e = out.get(to);
    if (!e) out.set(to, (e = { same: [], diff: [] }));
    if (!e[kind].includes(from)) e[kind].push(from);
  };
  for (const s of students) {
    for (const t of s.sameBanIds) {
      const other = byId.get(t);
      if (other && t !== s.id && !other.sameBanIds.includes(s.id)) add(t, s.id, 'same');
    }
    for (const t of s.diffBanIds) {
      const other = byId.get(t);
      if (other && t !== s.id && !other.diffBanIds.includes(s.id)) add(t, s.id, 'diff');
    }
  }
  return out;
}

/** "3-12:김하늘, 4-1:박서준" for the listed students of an id list. */
export function studentListText(ids: readonly number[], byId: ReadonlyMap<number, Student>): string {
  return ids
    .map((id) => byId.get(id))
    .filter((s): s is Student => s !== undefined)
    .map((s) => `${classOrderText(s)}:${s.name}`)
    .join(', ');
}

const LEVEL_WORD: Record<number, string> = { 3: '고', 2: '중', 1: '저' };

export function levelCell(level: number, note: string | null): string {
  const word = LEVEL_WORD[level];
  if (!word) return '';
  return note ? `${word} · ${note}` : word;
}

export function specialCell(s: Pick<Student, 'specialEdu' | 'specialNote'>): string {
  if (!s.specialEdu) return '';
  return s.specialNote && s.specialNote !== SPECIAL_EDU_DEFAULT_NOTE ? `대상 · ${s.specialNote}` : '대상';
}

// ---------------------------------------------------------------------------
// Confirming

/** Which selected students a confirmation sends and which it leaves out for missing notes. */
export function confirmSplit(selected: readonly Student[]): { send: number[]; leftOut: Student[] } {
  const send: number[] = [];
  const leftOut: Student[] = [];
  for (const s of selected) {
    if (missingEqualNotes(s).length > 0) leftOut.push(s);
    else send.push(s.id);
  }
  return { send, leftOut };
}

export function leftOutText(leftOut: readonly Student[]): string {
  const shown = leftOut
    .slice(0, 6)
    .map((s) => `${classOrderText(s)} ${s.name}(${missingEqualNotes(s).join('·')})`)
    .join(', ');
  return `참고사항이 비어 확정하지 않은 학생 ${leftOut.length}명 — 더블클릭해 채운 뒤 확정하세요: ${shown}${leftOut.length > 6 ? ' 외' : ''}`;
}

export function countToast(count: number, confirm: boolean): string {
  return `${count}명 ${confirm ? '확정' : '확정 해제'}`;
}

export function noSelectionToast(confirm: boolean): string {
  return `${confirm ? '확정' : '확정 해제'}할 학생을 선택하세요!`;
}

// ---------------------------------------------------------------------------
// Class progress

interface ClassProgress {
  label: string;
  confirmed: number;
  total: number;
  percent: number;
  state: 'done' | 'partial' | 'none';
}

export function classProgress(students: readonly Student[]): ClassProgress[] {
  return classGroups(students).map((g) => {
    const total = g.students.length;
    const confirmed = g.students.filter((s) => s.confirmed).length;
    return {
      label: g.label,
      confirmed,
      total,
      percent: total === 0 ? 0 : Math.round((confirmed / total) * 100),
      state: total > 0 && confirmed === total ? 'done' : confirmed > 0 ? 'partial' : 'none',
    };
  });
}

// ---------------------------------------------------------------------------
// Distribution

const hasNoClass = (s: Student) =>
  (s.prevClassName === null || s.prevClassName.trim() === '') && s.prevClassNo === null;

/** The classes that get a file, and how many students have no class (and get none). */
export function distributionClasses(students: readonly Student[]): { classes: ClassGroup[]; withoutClass: number } {
  const withClass = students.filter((s) => !hasNoClass(s));
  return { classes: classGroups(withClass), withoutClass: students.length - withClass.length };
}

interface DistributionFile {
  /** The class of the file; null for the whole grade of new entrants. */
  label: string | null;
  students: Student[];
}

/** One file per chosen class, or one file of every student with a class for new entrants. */
export function distributionFiles(
  students: readonly Student[],
  grade: number,
  chosen: ReadonlySet<string>,
): DistributionFile[] {
  const { classes } = distributionClasses(students);
  if (isNewEntrantGrade(grade)) {
    const all = classes.flatMap((c) => c.students);
    return all.length > 0 ? [{ label: null, students: byClassAndOrder(all) }] : [];
  }
  return classes.filter((c) => chosen.has(c.label)).map((c) => ({ label: c.label, students: c.students }));
}

/** A stored student as its homeroom file writes it; the roster's default special note goes out as none. */
export function templateStudentOf(s: Student, all: readonly Student[]): TemplateStudent {
  return {
    id: s.id,
    prevClass: prevClassLabel(s),
    prevClassOrder: s.prevClassOrder,
    name: s.name,
    gender: s.gender === 'F' ? 'F' : 'M',
    multiCulture: s.multiCulture,
    welfare: s.welfare,
    teacherChild: s.teacherChild,
    specialEdu: s.specialEdu,
    address: s.address,
    phone: s.phone,
    twin: relationText(s.twinIds, all),
    sameBan: relationText(s.sameBanIds, all),
    diffBan: relationText(s.diffBanIds, all),
    guideScore: s.guideScore,
    studyScore: s.studyScore,
    guideNote: s.guideNote,
    studyNote: s.studyNote,
    specialNote: s.specialNote === SPECIAL_EDU_DEFAULT_NOTE ? null : s.specialNote,
    transferType: s.transferType,
    memo: s.notes,
  };
}

// ---------------------------------------------------------------------------
// Collection

export interface CollectFile {
  name: string;
  parsed: RosterImport | null;
  error: string | null;
  summary: AssignSummary | null;
}

export const isXlsxName = (name: string): boolean => /\.xlsx$/i.test(name);

/** A file of the list that can be applied: read and free of errors. */
export function applicable(f: CollectFile): f is CollectFile & { parsed: RosterImport } {
  return f.parsed !== null && f.parsed.errors.length === 0;
}

/**
 * Applies the readable files one after the other onto the stored students,
 * each onto the list as the one before left it (a teacher's file also blanks
 * what its teacher left empty), then brings the automatic groups in line.
 * `onFile` sees the list after each file.
 */
export async function collectFiles(
  client: RosterClient,
  scope: RosterScope,
  files: readonly CollectFile[],
  confirm: boolean,
  onFile: (files: CollectFile[]) => void,
): Promise<{ files: CollectFile[]; students: Student[]; applied: number }> {
  let current = await client.studentsList(scope.schoolYear, scope.grade);
  const next = [...files];
  let applied = 0;
  for (let i = 0; i < next.length; i++) {
    const f = next[i];
    if (!applicable(f)) continue;
    const summary = await applyAssignInputs(client, current, f.parsed, { overwriteBlank: f.parsed.kind === 'teacher', confirm, scope });
    next[i] = { ...f, summary };
    applied += summary.applied;
    onFile([...next]);
    current = await client.studentsList(scope.schoolYear, scope.grade);
  }
  await syncAutoGroups(client, scope.schoolYear, scope.grade);
  return { files: next, students: await client.studentsList(scope.schoolYear, scope.grade), applied };
}

/** Adds read files to the list; a file of a listed name replaces it in place. */
export function addCollectFiles(list: readonly CollectFile[], added: readonly CollectFile[]): CollectFile[] {
  const out = [...list];
  for (const f of added) {
    const at = out.findIndex((g) => g.name === f.name);
    if (at >= 0) out[at] = f;
    else out.push(f);
  }
  return out;
}

/** The classes of a file's rows ("3반, 4반"), else its title's class. */
export function fileClassText(imp: RosterImport): string {
  const labels = [...new Set(imp.rows.map((r) => rowClassLabel(r)))];
  if (labels.length > 0) return labels.map((l) => `${l}반`).join(', ');
  return imp.classHint ? `${imp.classHint}반` : '';
}

/** Class labels that two or more homeroom files cover. */
export function duplicateClasses(files: readonly CollectFile[]): string[] {
  const seen = new Map<string, number>();
  for (const f of files) {
    if (!applicable(f) || f.parsed.kind !== 'teacher') continue;
    for (const l of new Set(f.parsed.rows.map((r) => rowClassLabel(r)))) seen.set(l, (seen.get(l) ?? 0) + 1);
  }
  return [...seen].filter(([, n]) => n > 1).map(([l]) => l);
}

export function isDuplicateFile(f: CollectFile, dups: readonly string[]): boolean {
  return applicable(f) && f.parsed.kind === 'teacher' && f.parsed.rows.some((r) => dups.includes(rowClassLabel(r)));
}

export function duplicateTooltip(dups: readonly string[]): string {
  return `같은 반 파일이 둘 이상입니다 (${dups.map((l) => `${l}반`).join(', ')}) — 하나만 남기세요`;
}

interface FileCounts {
  rows: number;
  matched: number;
  unmatched: number;
  filled: number;
}

/** Rows of a file, how many find their student, and how many carry anything to apply. */
export function fileCounts(imp: RosterImport, students: readonly Student[], scope: RosterScope): FileCounts {
  const match = distributionMatcher(students, imp, scope);
  const has = new Set(imp.columns);
  let matched = 0;
  let filled = 0;
  for (const r of imp.rows) {
    if (match(r).student) matched++;
    const a = r.assign;
    const any =
      a.twin.length > 0 || a.sameBan.length > 0 || a.diffBan.length > 0 || a.guideScore > 0 || a.studyScore > 0 ||
      a.guideNote !== null || a.studyNote !== null || a.specialNote !== null || a.memo !== null || a.transferType !== null ||
      (has.has('specialEdu') && r.specialEdu) || (has.has('multiCulture') && r.multiCulture) ||
      (has.has('welfare') && r.welfare) || (has.has('teacherChild') && r.teacherChild) ||
      (has.has('address') && r.address !== null) || (has.has('phone') && r.phone !== null);
    if (any) filled++;
  }
  return { rows: imp.rows.length, matched, unmatched: imp.rows.length - matched, filled };
}

/** "반영 5명 (변경 2 · 확정 3) · 못 찾음 1" */
export function summaryLine(s: AssignSummary): string {
  let text = `반영 ${s.applied}명 (변경 ${s.changed}${s.confirmed > 0 ? ` · 확정 ${s.confirmed}` : ''})`;
  if (s.unmatched.length > 0) text += ` · 못 찾음 ${s.unmatched.length}`;
  if (s.unresolved.length > 0) text += ` · 지목 오류 ${s.unresolved.length}`;
  if (s.needNotes.length > 0) text += ` · 참고사항 없음(미확정) ${s.needNotes.length}`;
  return text;
}

export function summaryHasProblems(s: AssignSummary): boolean {
  return s.unmatched.length + s.unresolved.length + s.needNotes.length > 0;
}

/** True when a collection wrote nothing: every file was already applied as it stands. */
export function collectedNothing(summaries: readonly AssignSummary[]): boolean {
  return summaries.length > 0 && summaries.every((s) => s.changed === 0 && s.confirmed === 0);
}

export function requestIssuesOf(students: readonly Student[]): RequestIssue[] {
  return requestIssueCheck(
    students.map((s) => ({
      id: s.id,
      name: s.name,
      label: classOrderText(s),
      sameBanIds: s.sameBanIds,
      diffBanIds: s.diffBanIds,
      transferType: s.transferType,
      excluded: s.excluded,
    })),
  );
}

export interface Remark {
  who: string;
  remark: string;
  student: Student | null;
}

/** The remarks of the applied files' rows, each with the student it belongs to now. */
export function remarksOf(files: readonly CollectFile[], students: readonly Student[], scope: RosterScope): Remark[] {
  const out: Remark[] = [];
  for (const f of files) {
    if (!applicable(f) || !f.summary) continue;
    const match = distributionMatcher(students, f.parsed, scope);
    for (const r of f.parsed.rows) {
      if (!r.assign.memo) continue;
      out.push({ who: `${rowClassLabel(r)}-${r.prevClassOrder} ${r.name}`, remark: r.assign.memo, student: match(r).student });
    }
  }
  return out;
}
