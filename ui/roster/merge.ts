// Matching the rows of a re-uploaded roster with the stored students, so that
// every stored student keeps its id (and with it its requests, twin links,
// group memberships and run snapshots) when the new file still stands for it.
import type { Student } from '../api/types';
import type { RosterRow } from '../sheets/import';
import { koCollator, relationItemText } from '../sheets';

// ---------------------------------------------------------------------------
// Shared helpers

type RowLike = Pick<RosterRow, 'prevClassName' | 'prevClass' | 'prevClassOrder'>;
type StudentLike = Pick<Student, 'prevClassName' | 'prevClassNo' | 'prevClassOrder'>;

function isStudent(x: RowLike | StudentLike): x is StudentLike {
  return 'prevClassNo' in x;
}

/** "<class label>-<order>", a missing part written "-". */
export function classOrderKey(x: RowLike | StudentLike): string {
  const label = isStudent(x) ? (x.prevClassName ?? x.prevClassNo) : (x.prevClassName ?? x.prevClass);
  const l = label === null || label === undefined ? '-' : String(label).trim();
  const o = x.prevClassOrder === null || x.prevClassOrder === undefined ? '-' : String(x.prevClassOrder);
  return `${l === '' ? '-' : l}-${o}`;
}

export function prevClassLabel(s: Pick<Student, 'prevClassName' | 'prevClassNo'>): string {
  if (s.prevClassName !== null && s.prevClassName !== undefined) return s.prevClassName.trim();
  return s.prevClassNo === null || s.prevClassNo === undefined ? '-' : String(s.prevClassNo);
}

export function rowClassLabel(r: Pick<RosterRow, 'prevClassName' | 'prevClass'>): string {
  if (r.prevClassName !== null && r.prevClassName !== undefined) return r.prevClassName.trim();
  return r.prevClass === null || r.prevClass === undefined ? '-' : String(r.prevClass);
}

/** How a stored student is named in messages: 3-12 or 한빛1단지-4. */
export function classOrderText(s: StudentLike): string {
  const c = s.prevClassName ?? (s.prevClassNo === null || s.prevClassNo === undefined ? '-' : String(s.prevClassNo));
  const o = s.prevClassOrder === null || s.prevClassOrder === undefined ? '-' : String(s.prevClassOrder);
  return `${c}-${o}`;
}

export const noSpace = (t: string | null | undefined): string => (t ?? '').replace(/\s+/g, '');

export function sameName(a: string | null | undefined, b: string | null | undefined): boolean {
  return noSpace(a) === noSpace(b);
}

/** Same length (at least 2) and at most one position differs; identical names qualify too. */
export function oneCharDiffers(a: string | null | undefined, b: string | null | undefined): boolean {
  const x = Array.from(noSpace(a));
  const y = Array.from(noSpace(b));
  if (x.length !== y.length || x.length < 2) return false;
  let diff = 0;
  for (let i = 0; i < x.length; i++) if (x[i] !== y[i] && ++diff > 1) return false;
  return true;
}

function birthDiffers(s: Student, r: RosterRow): boolean {
  return !!s.birthDate && !!r.birth && s.birthDate !== r.birth;
}

function birthSame(s: Student, r: RosterRow): boolean {
  return !!s.birthDate && s.birthDate === r.birth;
}

/** The prefix of a class-derived school number, or null when the number is not one. */
function classDerivedPrefix(no: string | null, label: string, order: number | null): string | null {
  if (!no || !/^[0-9]+$/.test(no) || order === null || no.length < 2) return null;
  if (no.slice(-2) !== String(order).padStart(2, '0')) return null;
  const head = no.slice(0, -2);
  if (label === '' || !head.endsWith(label)) return null;
  return head.slice(0, head.length - label.length);
}

function numberDiffers(s: Student, r: RosterRow): boolean {
  if (!s.studentNo || !r.studentNo || s.studentNo === r.studentNo) return false;
  if (classOrderKey(s) === classOrderKey(r)) return true;
  const ps = classDerivedPrefix(s.studentNo, prevClassLabel(s), s.prevClassOrder);
  const pr = classDerivedPrefix(r.studentNo, rowClassLabel(r), r.prevClassOrder);
  return !(ps !== null && pr !== null && ps === pr);
}

function numberSame(s: Student, r: RosterRow): boolean {
  return (
    !!s.studentNo &&
    s.studentNo === r.studentNo &&
    classDerivedPrefix(s.studentNo, prevClassLabel(s), s.prevClassOrder) === null
  );
}

export interface ClassGroup {
  label: string;
  classNo: number | null;
  students: Student[];
}

export function classGroups(students: readonly Student[]): ClassGroup[] {
  const groups = new Map<string, ClassGroup>();
  for (const s of students) {
    const label = prevClassLabel(s);
    let g = groups.get(label);
    if (!g) {
      g = { label, classNo: s.prevClassNo, students: [] };
      groups.set(label, g);
    }
    g.students.push(s);
  }
  const list = [...groups.values()];
  for (const g of list) g.students.sort((a, b) => (a.prevClassOrder ?? 0) - (b.prevClassOrder ?? 0));
  return list.sort((a, b) => (a.classNo ?? 0) - (b.classNo ?? 0) || koCollator.compare(a.label, b.label));
}

export function relationText(ids: readonly number[], students: readonly Student[]): string {
  const byId = new Map(students.map((s) => [s.id, s]));
  return ids
    .map((id) => byId.get(id))
    .filter((s): s is Student => s !== undefined)
    .map((s) => relationItemText(prevClassLabel(s), s.prevClassOrder, s.name))
    .join(', ');
}

// ---------------------------------------------------------------------------
// Merge

interface MergeOption {
  id: number;
  text: string;
  notes: string[];
}

interface MergeAsk {
  row: number;
  rowText: string;
  why: string | null;
  options: MergeOption[];
}

export interface RosterMerge {
  pairs: Array<{ row: RosterRow; old: Student | null }>;
  removed: Student[];
  asks: MergeAsk[];
  renumberedRows: Array<{ row: number; text: string; linked: boolean }>;
}

export interface MergeOptions {
  /** true: every ask takes its first option; a map: pair index → chosen id. */
  linkAsks?: boolean | ReadonlyMap<number, number> | Readonly<Record<number, number>>;
  /** Pair indexes whose renumbering link the user declined. */
  keepApart?: ReadonlySet<number>;
}

const mergeReasons = {
  oneCharAtOrigin: '원래 자리에 이름이 한 글자 다른 학생이 있음',
  sameNameMany: '같은 반에 같은 이름이 여럿',
  oneChar: '이름 한 글자 다름',
  classMoved: '반이 바뀜',
} as const;

function optionNotes(s: Student, r: RosterRow): string[] {
  const notes: string[] = [];
  if (s.gender !== r.gender) notes.push('성별 다름');
  if (numberDiffers(s, r)) notes.push('학번 다름');
  if (birthDiffers(s, r)) notes.push('생년월일 다름');
  if (birthSame(s, r)) notes.push('생년월일 같음');
  if (numberSame(s, r)) notes.push('학번 같음');
  return notes;
}

function chosenAnswer(linkAsks: MergeOptions['linkAsks'], ask: MergeAsk): number | null {
  if (linkAsks === true) return ask.options[0]?.id ?? null;
  if (!linkAsks) return null;
  if (linkAsks instanceof Map) return linkAsks.get(ask.row) ?? null;
  const v = (linkAsks as Record<number, number>)[ask.row];
  return v === undefined ? null : v;
}

export function mergeRoster(stored: readonly Student[], rows: readonly RosterRow[], options: MergeOptions = {}): RosterMerge {
  const keepApart = options.keepApart ?? new Set<number>();
  const pairs = rows.map((row) => ({ row, old: null as Student | null }));
  const asked = new Set<number>();
  const closed = new Set<number>();
  const unmatched = new Set<number>(stored.map((s) => s.id));
  const asks: MergeAsk[] = [];
  const renumberedRows: RosterMerge['renumberedRows'] = [];

  const byKey = new Map<string, Student[]>();
  const byClass = new Map<string, Student[]>();
  for (const s of stored) {
    const k = classOrderKey(s);
    byKey.set(k, [...(byKey.get(k) ?? []), s]);
    const c = prevClassLabel(s);
    byClass.set(c, [...(byClass.get(c) ?? []), s]);
  }
  const rowsByClass = new Map<string, number[]>();
  const rowsByKey = new Map<string, number[]>();
  rows.forEach((r, i) => {
    const c = rowClassLabel(r);
    rowsByClass.set(c, [...(rowsByClass.get(c) ?? []), i]);
    const k = classOrderKey(r);
    rowsByKey.set(k, [...(rowsByKey.get(k) ?? []), i]);
  });

  const isOpen = (i: number) => pairs[i].old === null && !asked.has(i) && !closed.has(i);
  const link = (i: number, s: Student) => {
    pairs[i].old = s;
    unmatched.delete(s.id);
  };
  const rowText = (r: RosterRow) => `${rowClassLabel(r)}-${r.prevClassOrder} ${r.name}`;
  const ask = (i: number, why: string | null, options: Student[]) => {
    asked.add(i);
    const r = rows[i];
    asks.push({
      row: i,
      rowText: rowText(r),
      why,
      options: options.map((s) => ({ id: s.id, text: `${classOrderText(s)} ${s.name}`, notes: optionNotes(s, r) })),
    });
  };
  const listCount = (r: RosterRow) => (byClass.get(rowClassLabel(r)) ?? []).filter((s) => sameName(s.name, r.name)).length;
  const fileCount = (r: RosterRow) =>
    (rowsByClass.get(rowClassLabel(r)) ?? []).filter((j) => sameName(rows[j].name, r.name)).length;

  // 1. Same place, same name.
  pairs.forEach((p, i) => {
    const r = p.row;
    const there = (byKey.get(classOrderKey(r)) ?? []).filter((s) => sameName(s.name, r.name));
    if (there.length !== 1) return;
    const s = there[0];
    if (!unmatched.has(s.id) || birthDiffers(s, r)) return;
    if (listCount(r) !== fileCount(r) && !birthSame(s, r) && !numberSame(s, r)) return;
    if (s.gender !== r.gender || numberDiffers(s, r)) ask(i, null, [s]);
    else link(i, s);
  });

  // 2. Same class, same name, other order.
  pairs.forEach((p, i) => {
    if (!isOpen(i)) return;
    const r = p.row;
    const same = (byClass.get(rowClassLabel(r)) ?? []).filter((s) => unmatched.has(s.id) && sameName(s.name, r.name));
    if (same.length === 0) return;
    const single = listCount(r) === 1 && fileCount(r) === 1;
    const candidates = single ? same : same.filter((s) => birthSame(s, r) || numberSame(s, r));
    const fit = candidates.filter((s) => !birthDiffers(s, r));
    if (fit.length === 1) {
      const s = fit[0];
      const key = classOrderKey(s);
      if (s.gender !== r.gender || numberDiffers(s, r)) {
        ask(i, null, [s]);
      } else if (
        key !== classOrderKey(r) &&
        !birthSame(s, r) &&
        !numberSame(s, r) &&
        (rowsByKey.get(key) ?? []).some((j) => !sameName(rows[j].name, s.name) && oneCharDiffers(rows[j].name, s.name))
      ) {
        ask(i, mergeReasons.oneCharAtOrigin, [s]);
      } else if (key === classOrderKey(r)) {
        link(i, s);
      } else {
        const linked = !keepApart.has(i);
        renumberedRows.push({ row: i, text: `${classOrderText(s)} ${s.name} → ${rowText(r)}`, linked });
        if (linked) link(i, s);
        else closed.add(i);
      }
      return;
    }
    if (single) {
      ask(i, null, same);
    } else {
      const key = classOrderKey(r);
      const sorted = [...same].sort(
        (a, b) =>
          Number(classOrderKey(b) === key) - Number(classOrderKey(a) === key) ||
          (a.prevClassOrder ?? 0) - (b.prevClassOrder ?? 0),
      );
      ask(i, mergeReasons.sameNameMany, sorted);
    }
  });

  // 3. Same place, one letter different.
  pairs.forEach((p, i) => {
    if (!isOpen(i)) return;
    const r = p.row;
    const there = (byKey.get(classOrderKey(r)) ?? []).filter((s) => unmatched.has(s.id));
    if (there.length !== 1) return;
    const s = there[0];
    if (oneCharDiffers(s.name, r.name) && !sameName(s.name, r.name) && !birthDiffers(s, r)) {
      ask(i, mergeReasons.oneChar, [s]);
    }
  });

  // 4. Same class, one letter different.
  const linkedRows = () => new Set(pairs.flatMap((p, i) => (p.old ? [i] : [])));
  pairs.forEach((p, i) => {
    if (!isOpen(i)) return;
    const r = p.row;
    const near = (byClass.get(rowClassLabel(r)) ?? []).filter((s) => unmatched.has(s.id) && oneCharDiffers(s.name, r.name));
    if (near.length !== 1) return;
    const s = near[0];
    if (sameName(s.name, r.name) || birthDiffers(s, r)) return;
    const linked = linkedRows();
    const rowsLike = (rowsByClass.get(rowClassLabel(r)) ?? []).filter(
      (j) => !linked.has(j) && oneCharDiffers(rows[j].name, s.name),
    );
    if (rowsLike.length === 1) ask(i, mergeReasons.oneChar, [s]);
  });

  // 5. Class moved.
  pairs.forEach((p, i) => {
    if (!isOpen(i)) return;
    const r = p.row;
    const label = rowClassLabel(r);
    const moved = stored.filter(
      (s) =>
        unmatched.has(s.id) &&
        prevClassLabel(s) !== label &&
        ((!!s.studentNo && s.studentNo === r.studentNo) || (sameName(s.name, r.name) && birthSame(s, r))),
    );
    if (moved.length === 1 && !birthDiffers(moved[0], r)) ask(i, mergeReasons.classMoved, moved);
  });

  // 6. Answers.
  for (const a of asks) {
    const id = chosenAnswer(options.linkAsks, a);
    if (id === null || !a.options.some((o) => o.id === id)) continue;
    if (pairs[a.row].old !== null || !unmatched.has(id)) continue;
    const s = stored.find((x) => x.id === id);
    if (s) link(a.row, s);
  }

  // 7. What no row stands for.
  return { pairs, removed: stored.filter((s) => unmatched.has(s.id)), asks, renumberedRows };
}
