// What the adjustment page decides: moves, swaps and their undo stack, the
// open problems and where each one points, the card texts, the keyboard's
// digit rule, the incoming-student form and the adjusted run that a save
// stores. Plain functions over plain records.
import type { BanGroup, Student, StudentUpsert } from '../api/types';
import {
  classOrderNumbers,
  diffRequestChecks,
  groupSpreadChecks,
  sameNameChecks,
  sameRequestChecks,
  type CheckRow,
} from '../engine/checks';
import type { BanConfig } from '../engine/config';
import { classOf, type StudentToBan } from '../engine/classMap';
import { isOverQuota, isRegular } from '../engine/students';
import { studentPrint } from '../engine/fingerprint';
import type { EngineStudent } from '../engine/input';
import { readBaseRunAt, readInputPrint, type AssignmentResult, type RunOutcome } from '../engine/result';
import { newStudentUpsert } from '../roster/upsert';
import { formatBirthDate } from '../sheets/parsers';

// ---- working mapping and undo ----

/** Undo steps kept; a further move drops the oldest. */
export const UNDO_LIMIT = 50;

/** The stack with the mapping pushed as newest, the oldest dropped beyond the limit. */
export function pushUndo(stack: readonly StudentToBan[], mapping: StudentToBan): StudentToBan[] {
  const next = [...stack, mapping];
  return next.length > UNDO_LIMIT ? next.slice(next.length - UNDO_LIMIT) : next;
}

/** The mapping with one student in another class. */
export function withMove(mapping: StudentToBan, id: number, ban: number): StudentToBan {
  return { ...mapping, [String(id)]: ban };
}

/** The mapping with the classes of two students exchanged (both must have one). */
export function withSwap(mapping: StudentToBan, a: number, b: number): StudentToBan {
  return { ...mapping, [String(a)]: mapping[String(b)], [String(b)]: mapping[String(a)] };
}

/** Students of the working mapping whose class differs from the loaded result's. */
export function changedCount(base: StudentToBan, working: StudentToBan): number {
  let n = 0;
  for (const key of Object.keys(working)) if (classOf(base, Number(key)) !== working[key]) n += 1;
  return n;
}

// ---- keyboard ----

interface KeyLike {
  key: string;
  code?: string;
  shiftKey?: boolean;
  ctrlKey?: boolean;
  metaKey?: boolean;
  altKey?: boolean;
}

/**
 * The class number a key press asks for: a digit 1 to 9 without Ctrl, Command
 * or Alt; while an input method composes the key reads "Process" and the code
 * names the digit or numpad key (without Shift). Null for any other key.
 */
export function digitOfKey(e: KeyLike): number | null {
  const d = anyDigitOfKey(e);
  return d === 0 ? null : d;
}

/** Like `digitOfKey`, with 0 as well (the second digit of class 10, 20, 30). */
export function anyDigitOfKey(e: KeyLike): number | null {
  if (e.ctrlKey || e.metaKey || e.altKey) return null;
  if (/^[0-9]$/.test(e.key)) return Number(e.key);
  if (e.key === 'Process' && !e.shiftKey) {
    const m = /^(?:Digit|Numpad)([0-9])$/.exec(e.code ?? '');
    if (m) return Number(m[1]);
  }
  return null;
}

/** How long a first digit waits for a second one when class numbers run to two digits. */
export const DIGIT_WAIT_MS = 900;

/**
 * Class numbers typed as digits. One digit moves at once, unless a class of
 * two digits begins with it (1 with 10 or more classes): then it waits for a
 * second digit, and when none comes within the wait, it stands for itself.
 * `pending` is the digit still waiting ('' when none); two digits that make
 * no class (15 of 14) move nobody.
 */
export function typedClass(pending: string, digit: number, k: number): { ban: number | null; pending: string } {
  if (pending !== '') {
    const two = Number(pending + String(digit));
    return { ban: two <= k ? two : null, pending: '' };
  }
  if (digit === 0 || digit > k) return { ban: null, pending: '' };
  if (digit * 10 <= k) return { ban: null, pending: String(digit) };
  return { ban: digit, pending: '' };
}

/** Whether typing goes into this element (the page's keys then stay out of the way). */
export function isTypingTarget(el: Element | null): boolean {
  if (!el) return false;
  const tag = el.tagName;
  if (tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT') return true;
  return (el as HTMLElement).isContentEditable === true;
}

// ---- open problems ----

export interface Problem {
  text: string;
  target: number | null;
}

/**
 * Where a failing check row points: its subject; else, among its students
 * that have a class, the first one of the class holding most of them (the
 * class met first wins a tie); else its first student.
 */
export function problemTarget(row: Pick<CheckRow, 'subjectId' | 'ids'>, mapping: StudentToBan): number | null {
  if (row.subjectId != null) return row.subjectId;
  const firstOf = new Map<number, number>();
  const count = new Map<number, number>();
  for (const id of row.ids) {
    const ban = classOf(mapping, id);
    if (ban === null) continue;
    if (!firstOf.has(ban)) firstOf.set(ban, id);
    count.set(ban, (count.get(ban) ?? 0) + 1);
  }
  let best: number | null = null;
  for (const [ban, n] of count) if (best === null || n > count.get(best)!) best = ban;
  if (best !== null) return firstOf.get(best)!;
  return row.ids[0] ?? null;
}

/** The open problems of one check list and every student its rows look at. */
interface CheckedList {
  problems: Problem[];
  ids: Set<number>;
}

/** The open problems of a working mapping, kept to be brought up to date after a change. */
export interface ProblemScan {
  students: readonly EngineStudent[];
  groups: readonly BanGroup[];
  config: BanConfig;
  mapping: StudentToBan;
  lists: CheckedList[];
  problems: Problem[];
}

/** Students whose class differs between two mappings. */
function movedBetween(a: StudentToBan, b: StudentToBan): Set<number> {
  const out = new Set<number>();
  for (const key of Object.keys(a)) if (classOf(b, Number(key)) !== a[key]) out.add(Number(key));
  for (const key of Object.keys(b)) if (classOf(a, Number(key)) !== b[key]) out.add(Number(key));
  return out;
}

/**
 * The failing request, same-name and group rows over the working mapping, in
 * that order, brought up to date from an earlier scan over
 * the same students, groups and config: a row of a check depends only on the
 * classes of the students it names, and which rows a check has does not
 * depend on the mapping, so a check none of whose students moved stands as it
 * was; the others are taken again.
 */
export function scanProblems(
  students: readonly EngineStudent[],
  groups: readonly BanGroup[],
  mapping: StudentToBan,
  config: BanConfig,
  previous: ProblemScan | null,
): ProblemScan {
  const reusable = previous && previous.students === students && previous.groups === groups && previous.config === config;
  const moved = reusable ? movedBetween(previous.mapping, mapping) : null;
  const checks: [string, () => CheckRow[]][] = [
    ['다른반 요청', () => diffRequestChecks(students, mapping, config)],
    ['같은반 요청', () => sameRequestChecks(students, mapping, config)],
    ['동명이인', () => sameNameChecks(students, mapping, config)],
    ['비중복 그룹', () => groupSpreadChecks(students, groups, mapping, config)],
  ];
  const lists = checks.map(([title, check], i): CheckedList => {
    const before = previous?.lists[i];
    if (moved && before && ![...moved].some((id) => before.ids.has(id))) return before;
    const rows = check();
    const ids = new Set(rows.flatMap((row) => row.ids));
    const problems = rows.filter((row) => !row.ok).map((row) => ({ text: `${title} · ${row.subject}`, target: problemTarget(row, mapping) }));
    return { problems, ids };
  });
  const problems = previous && lists.every((l, i) => l === previous.lists[i]) ? previous.problems : lists.flatMap((l) => l.problems);
  return { students, groups, config, mapping, lists, problems };
}

/** The problems button's tooltip: what it does, then the first twelve problems. */
export function problemsTooltip(problems: readonly Problem[]): string {
  const lines = ['누를 때마다 다음 문제 학생을 보여 줍니다', ...problems.slice(0, 12).map((p) => p.text)];
  if (problems.length > 12) lines.push(`… 외 ${problems.length - 12}건`);
  return lines.join('\n');
}

// ---- cards ----

/** The card's label: previous class (name, else number, else "-"), "-", the number with two digits or "--". */
export function cardLabel(s: Pick<EngineStudent, 'prevClassName' | 'prevClass' | 'prevClassOrder'>): string {
  const cls = s.prevClassName ? s.prevClassName : s.prevClass != null ? String(s.prevClass) : '-';
  const order = s.prevClassOrder != null ? String(s.prevClassOrder).padStart(2, '0') : '--';
  return `${cls}-${order}`;
}

export function rankLabel(criterion: string | undefined): string {
  return criterion === 'BIRTHDAY' ? '생년월일순위' : '성적순위';
}

/**
 * Rank within the previous class and gender: by birth date ascending under
 * BIRTHDAY, by score descending otherwise; ties by id. None under NAME.
 */
export function prevClassRanks(students: readonly EngineStudent[], criterion: string | undefined): Map<number, number> {
  const out = new Map<number, number>();
  if (criterion === 'NAME') return out;
  const byBirth = criterion === 'BIRTHDAY';
  const groups = new Map<string, EngineStudent[]>();
  for (const s of students) {
    if (byBirth ? !s.birth : s.scoreTotal == null) continue;
    const key = `${s.prevClass ?? ''}|${s.gender}`;
    let list = groups.get(key);
    if (!list) groups.set(key, (list = []));
    list.push(s);
  }
  for (const list of groups.values()) {
    list.sort((a, b) => {
      if (byBirth) {
        const ab = a.birth ?? '';
        const bb = b.birth ?? '';
        if (ab !== bb) return ab < bb ? -1 : 1;
      } else if (a.scoreTotal !== b.scoreTotal) return (b.scoreTotal ?? 0) - (a.scoreTotal ?? 0);
      return a.id - b.id;
    });
    list.forEach((s, i) => out.set(s.id, i + 1));
  }
  return out;
}

export type Relation = 'same' | 'diff' | 'twin' | 'samename' | 'group' | 'curban';

export const relationTags: Record<'same' | 'diff' | 'twin' | 'group', { icon: string; label: string }> = {
  same: { icon: '🤝', label: '같은반 요청' },
  diff: { icon: '⛔', label: '다른반 요청' },
  twin: { icon: '👯', label: '쌍생아' },
  group: { icon: '🧩', label: '비중복 그룹' },
};

/** How a card's student relates to the selected student. */
export function relationsTo(s: EngineStudent, sel: EngineStudent, groups: readonly BanGroup[]): Relation[] {
  if (s.id === sel.id) return [];
  const out: Relation[] = [];
  if (s.sameBanIds.includes(sel.id) || sel.sameBanIds.includes(s.id)) out.push('same');
  if (s.diffBanIds.includes(sel.id) || sel.diffBanIds.includes(s.id)) out.push('diff');
  if (s.twinIds.includes(sel.id) || sel.twinIds.includes(s.id)) out.push('twin');
  if (s.name.replace(/\s/g, '') === sel.name.replace(/\s/g, '')) out.push('samename');
  if (groups.some((g) => g.memberIds.includes(s.id) && g.memberIds.includes(sel.id))) out.push('group');
  if (s.prevClass != null && s.prevClass === sel.prevClass) out.push('curban');
  return out;
}

/**
 * The relations of every other student to the selected one, as the card's
 * style classes ("rel-same rel-group"); students without one are left out.
 */
export function relationsOf(sel: EngineStudent, students: readonly EngineStudent[], groups: readonly BanGroup[]): Map<number, string> {
  const mine = groups.filter((g) => g.memberIds.includes(sel.id));
  const out = new Map<number, string>();
  for (const s of students) {
    const rel = relationsTo(s, sel, mine);
    if (rel.length > 0) out.set(s.id, rel.map((r) => `rel-${r}`).join(' '));
  }
  return out;
}

const ko = new Intl.Collator('ko');

/** A column of the board. */
export interface BoardColumn {
  /** Class number, or null for the unplaced column. */
  ban: number | null;
  name: string;
  students: EngineStudent[];
}

/**
 * The place of each student in the board's name order (boys first, then name
 * in Korean collation); students that the order cannot tell apart share one.
 */
export function nameRanks(records: readonly EngineStudent[]): Map<number, number> {
  const byName = (a: EngineStudent, b: EngineStudent) =>
    a.gender !== b.gender ? (a.gender === 'M' ? -1 : 1) : ko.compare(a.name, b.name);
  const sorted = [...records].sort(byName);
  const out = new Map<number, number>();
  let rank = 0;
  sorted.forEach((s, i) => {
    if (i > 0 && byName(sorted[i - 1], s) !== 0) rank = i;
    out.set(s.id, rank);
  });
  return out;
}

/** Same students, whatever their order. */
function sameMembers(a: readonly EngineStudent[], b: readonly EngineStudent[]): boolean {
  if (a.length !== b.length) return false;
  const ids = new Set(a.map((s) => s.id));
  return b.every((s) => ids.has(s.id));
}

/**
 * The board's columns: one per class, then the unplaced students when there
 * are any, each with boys first, then name in Korean collation, then class
 * number (none last). A column of `previous` (built over the same
 * records, config and names) whose students are still the same is kept as it
 * was: neither its numbering nor its order can have changed.
 */
export function boardColumns(
  records: readonly EngineStudent[],
  mapping: StudentToBan,
  config: BanConfig,
  names: readonly string[],
  ranks: ReadonlyMap<number, number>,
  previous: readonly BoardColumn[],
): BoardColumn[] {
  const k = names.length;
  const per: EngineStudent[][] = Array.from({ length: k }, () => []);
  const none: EngineStudent[] = [];
  for (const r of records) {
    const ban = classOf(mapping, r.id);
    if (ban !== null && ban >= 1 && ban <= k) per[ban - 1].push(r);
    else none.push(r);
  }
  const lists: [number | null, string, EngineStudent[]][] = per.map((list, i) => [i + 1, names[i], list]);
  if (none.length > 0) lists.push([null, '미배정', none]);
  const before = new Map(previous.map((c) => [c.ban, c]));
  const kept = lists.map(([ban, name, list]) => {
    const old = before.get(ban);
    return old && old.name === name && sameMembers(old.students, list) ? old : null;
  });
  const redrawn = lists.filter((_, i) => kept[i] === null).flatMap(([, , list]) => list);
  const orderNumbers = classOrderNumbers(redrawn, mapping, config);
  const numberOf = (id: number) => orderNumbers.get(id) ?? Infinity;
  return lists.map(([ban, name, list], i) => {
    if (kept[i]) return kept[i];
    const students = [...list].sort((a, b) => {
      const byRank = ranks.get(a.id)! - ranks.get(b.id)!;
      if (byRank !== 0) return byRank;
      const na = numberOf(a.id);
      const nb = numberOf(b.id);
      return na === nb ? 0 : na < nb ? -1 : 1;
    });
    return { ban, name, students };
  });
}

interface ColumnStats {
  m: number;
  f: number;
  total: number;
  guide: number;
  guideCount: number;
  study: number;
  studyCount: number;
  special: number;
}

/** Head counts and attribute sums of a class over its regular students. */
export function columnStats(list: readonly EngineStudent[]): ColumnStats {
  const st: ColumnStats = { m: 0, f: 0, total: 0, guide: 0, guideCount: 0, study: 0, studyCount: 0, special: 0 };
  for (const s of list) {
    if (!isRegular(s)) continue;
    st.total += 1;
    if (s.gender === 'M') st.m += 1;
    else st.f += 1;
    if (s.guideScore > 0) {
      st.guide += s.guideScore;
      st.guideCount += 1;
    }
    if (s.studyScore > 0) {
      st.study += s.studyScore;
      st.studyCount += 1;
    }
    if (s.specialEdu) st.special += 1;
  }
  return st;
}

/** The transfer badge of a card, or null for a regular student. */
export function transferBadge(s: Pick<EngineStudent, 'transferType'>): string | null {
  if (isRegular(s)) return null;
  return isOverQuota(s) ? '정원외' : '전출';
}

const genderWord = (g: string) => (g === 'F' ? '여' : '남');

/** The selection box's summary of the selected student. */
export function selectionSummary(s: EngineStudent, byId: ReadonlyMap<number, EngineStudent>): string {
  const names = (ids: readonly number[]) =>
    ids
      .map((id) => byId.get(id)?.name)
      .filter((n): n is string => !!n)
      .join(',') || '-';
  return `${genderWord(s.gender)} · 성적 ${s.scoreTotal ?? '-'} · 생년월일 ${formatBirthDate(s.birth) || '-'} · 같은반 ${names(s.sameBanIds)} · 다른반 ${names(s.diffBanIds)} · 비고 ${s.notes || '-'}`;
}

/** The card's tooltip, one fact a line. */
export function cardTooltip(
  s: EngineStudent,
  byId: ReadonlyMap<number, EngineStudent>,
  rank: number | undefined,
  rankName: string,
): string {
  const names = (ids: readonly number[]) =>
    ids
      .map((id) => byId.get(id)?.name)
      .filter((n): n is string => !!n)
      .join(',');
  return [
    `이름: ${s.name}`,
    `현재반-번호: ${cardLabel(s)}`,
    `${rankName}: ${rank ?? '-'}`,
    `생년월일: ${formatBirthDate(s.birth)}`,
    `주소: ${s.address ?? ''}`,
    `쌍생아: ${names(s.twinIds)}`,
    `같은반: ${names(s.sameBanIds)}`,
    `다른반: ${names(s.diffBanIds)}`,
    `균등1: ${s.guideScore || ''} ${s.guideNote ?? ''}`,
    `균등2: ${s.studyScore || ''} ${s.studyNote ?? ''}`,
    `균등3: ${s.specialEdu ? '대상' : ''}`,
    `전출: ${s.transferType ?? ''}`,
    `비고: ${s.notes ?? ''}`,
  ].join('\n');
}

// ---- texts ----

export const LOCKED_TEXT = '예전 버전에서 확정한 결과입니다 — 4단계 실행 표의 [🔒 확정 해제] 를 누르면 고칠 수 있습니다';

export function unsavedMessage(caseCode: string): string {
  return `CASE ${caseCode} 조정 결과가 아직 저장되지 않았습니다.`;
}

export function undoTooltip(depth: number): string {
  return depth > 0
    ? `되돌리기 — 마지막으로 옮긴 것을 되돌립니다 (Ctrl+Z, ${depth}번까지)`
    : '되돌리기 — 되돌릴 것이 없습니다';
}

export function saveTooltip(changed: number): string {
  return changed > 0 ? `${changed}명의 반을 바꿨습니다 — 새 이력으로 저장 (Ctrl+S)` : '바뀐 내용이 없습니다';
}

export function swapToast(a: string, b: string, banA: string, banB: string): string {
  return `${a} ⇄ ${b} 맞바꿈 (${banA}반 ↔ ${banB}반)`;
}

/** Key of a parked adjustment: one user, scope, case and run. */
export function parkKey(schoolYear: number, grade: number, caseCode: string, runId: number, username: string): string {
  return `${schoolYear}.${grade}.${caseCode}#${runId}.${username}`;
}

// ---- swap hints switch ----

const SWAP_HINTS_KEY = 'corvilex.adjust.swapHints';

/** Whether swap hints show: only a stored "off" turns them off. */
export function readSwapHints(storage: Pick<Storage, 'getItem'> | null | undefined): boolean {
  try {
    return storage?.getItem(SWAP_HINTS_KEY) !== 'off';
  } catch {
    return true;
  }
}

export function writeSwapHints(storage: Pick<Storage, 'setItem'> | null | undefined, on: boolean): void {
  try {
    storage?.setItem(SWAP_HINTS_KEY, on ? 'on' : 'off');
  } catch {
    // a preference that cannot be stored only lasts until the page reloads
  }
}

// ---- spotlight ----

export type SpotWhich = 'M' | 'F' | 'ALL';

export function spotlightKey(prevClass: number | null, ban: number, which: SpotWhich): string {
  return `${prevClass ?? ''}|${ban}|${which}`;
}

export function spotlightLabel(prevLabel: string, banName: string, which: SpotWhich, count: number): string {
  const word = which === 'M' ? '남' : which === 'F' ? '여' : '전체';
  return `현재 ${prevLabel}반 ${word} → ${banName}반 ${count}명`;
}

// ---- incoming student ----

export interface IncomingForm {
  name: string;
  gender: 'M' | 'F';
  prevClass: string;
  prevOrder: string;
  score: string;
  birthDate: string;
  phone: string;
  ban: number;
}

/** One more than the largest previous class number of the scope (1 when none). */
function nextFreePrevClass(students: readonly Pick<Student, 'prevClassNo'>[]): number {
  let max = 0;
  for (const s of students) if (s.prevClassNo != null && s.prevClassNo > max) max = s.prevClassNo;
  return max + 1;
}

type IncomingCheck = { error: string } | { upsert: StudentUpsert };

const blankToNull = (text: string) => (text.trim() === '' ? null : text.trim());

/**
 * The record that adds an incoming student, or the error that stops it: an
 * empty name, a number that is not a number, or a previous class and number
 * that another student holds.
 */
export function incomingStudent(form: IncomingForm, students: readonly Student[]): IncomingCheck {
  const name = form.name.trim();
  if (name === '') return { error: '성명을 입력하세요' };
  const v = form.prevClass.trim().replace(/반$/, '').trim();
  const numeric = /^\d+$/.test(v);
  const orderText = form.prevOrder.trim();
  if (orderText !== '' && !/^\d+$/.test(orderText)) return { error: '현재 번호는 숫자로 입력하세요' };
  const g = orderText === '' ? null : Number(orderText);
  const scoreText = form.score.trim();
  const score = scoreText === '' ? null : Number(scoreText);
  if (score !== null && !Number.isFinite(score)) return { error: '성적은 숫자로 입력하세요' };
  const vKey = numeric ? String(Number(v)) : v;
  if (v !== '' && g !== null) {
    const taken = students.find(
      (s) => (s.prevClassName || (s.prevClassNo != null ? String(s.prevClassNo) : '')) === vKey && s.prevClassOrder === g,
    );
    if (taken) {
      return { error: `${v}반 ${g}번은 이미 ${taken.name} 학생입니다 — 다른 학교에서 왔으면 현재반·번호를 비워 두세요` };
    }
  }
  let prevClassNo: number | null = null;
  let prevClassName: string | null = null;
  if (v !== '' && numeric) prevClassNo = Number(v);
  else if (v !== '') {
    prevClassName = v;
    prevClassNo = students.find((s) => s.prevClassName === v && s.prevClassNo != null)?.prevClassNo ?? nextFreePrevClass(students);
  }
  return {
    upsert: newStudentUpsert({
      prevClassNo,
      prevClassOrder: g,
      name,
      gender: form.gender,
      scoreTotal: score,
      birthDate: blankToNull(form.birthDate),
      phone: blankToNull(form.phone),
      prevClassName,
      notes: '전입생',
      confirmed: true,
    }),
  };
}

// ---- save ----

const MANUAL_WARNING = '수동 조정됨';

export function adjustedLabel(caseCode: string): string {
  return `CASE ${caseCode} 조정 저장`;
}

export function adjustedNote(runId: number): string {
  return `이력 #${runId} 조정`;
}

/**
 * The adjusted run: the base result with the working mapping, "수동 조정됨"
 * added to its warnings, and either its input print extended by the
 * students that only the adjustment placed (prints already there stay), or,
 * without a print, the time the comparison of update times starts from.
 */
export function adjustedOutcome(
  baseResultJson: string,
  baseCreatedAt: string,
  config: BanConfig,
  mapping: StudentToBan,
  fresh: readonly Student[],
): RunOutcome {
  let base: Partial<AssignmentResult> = {};
  try {
    const parsed: unknown = JSON.parse(baseResultJson);
    if (typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed)) base = parsed as Partial<AssignmentResult>;
  } catch {
    // an unreadable base keeps only what the page holds
  }
  const print = readInputPrint(baseResultJson);
  const result: AssignmentResult = {
    studentToBan: mapping,
    banStats: Array.isArray(base.banStats) ? base.banStats : [],
    warnings: [...(Array.isArray(base.warnings) ? base.warnings : []), MANUAL_WARNING],
    durationMillis: typeof base.durationMillis === 'number' ? base.durationMillis : 0,
  };
  if (print) {
    const prints = { ...print.students };
    for (const s of fresh) {
      const key = String(s.id);
      if (classOf(mapping, s.id) !== null && !(key in prints)) prints[key] = studentPrint(s, config.criterion);
    }
    result.inputPrint = { ...print, students: prints };
  } else {
    result.baseRunAt = readBaseRunAt(baseResultJson) ?? baseCreatedAt;
  }
  return { config, result, mapping };
}
