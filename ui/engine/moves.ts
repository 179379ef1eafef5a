// What a hand move on the adjustment page would break, and swap partners
// with whom a swap breaks nothing and does not worsen the previous-class spread.

import type { BanGroup } from '../api/types';
import { classCountOf, compactName } from './checks';
import { className, type BanConfig } from './config';
import { classOf, type StudentToBan } from './classMap';
import { isRegular } from './students';
import type { EngineStudent } from './input';

type NamingConfig = Pick<BanConfig, 'classCount' | 'classNameType' | 'customClassNames'>;

export interface SwapSuggestion {
  id: number;
  ban: number;
  spreadDelta: number;
  scoreDiff: number | null;
}

const UNASSIGNED = '미배정';

function classWords(ban: number | null, config: NamingConfig): string {
  return ban === null ? UNASSIGNED : `${className(ban, config)}반`;
}

/** Indexes over the students and groups, built once per call. */
interface Context {
  students: readonly EngineStudent[];
  byId: ReadonlyMap<number, EngineStudent>;
  /** Who names each student in their same-class or different-class requests, in roster order. */
  namedBy: Record<'sameBanIds' | 'diffBanIds', Map<number, number[]>>;
  byName: ReadonlyMap<string, EngineStudent[]>;
  /** Groups listing each student, in group order. */
  groupsOf: ReadonlyMap<number, BanGroup[]>;
  /** Known regular members of each group, each once. */
  membersOf: ReadonlyMap<BanGroup, EngineStudent[]>;
  headCounts: WeakMap<StudentToBan, number[]>;
}

/**
 * One context per roster and group list: the page asks for moves and swap
 * partners over the same lists many times. The lists are taken as they are
 * given (never changed in place afterwards), so their indexes hold.
 */
const contexts = new WeakMap<readonly EngineStudent[], WeakMap<readonly BanGroup[], Context>>();

function contextOf(students: readonly EngineStudent[], groups: readonly BanGroup[]): Context {
  let byGroups = contexts.get(students);
  if (!byGroups) contexts.set(students, (byGroups = new WeakMap()));
  let ctx = byGroups.get(groups);
  if (!ctx) byGroups.set(groups, (ctx = makeContext(students, groups)));
  return ctx;
}

/** Everyone whose class the checks of a move of `student` look at, besides the student. */
function relatedTo(ctx: Context, student: EngineStudent): Set<number> {
  const ids = new Set<number>();
  for (const key of ['sameBanIds', 'diffBanIds'] as const) for (const p of partnersOf(ctx, student, key)) ids.add(p.id);
  for (const s of ctx.byName.get(compactName(student.name)) ?? []) ids.add(s.id);
  for (const group of ctx.groupsOf.get(student.id) ?? []) for (const m of ctx.membersOf.get(group)!) ids.add(m.id);
  ids.delete(student.id);
  return ids;
}

function makeContext(students: readonly EngineStudent[], groups: readonly BanGroup[]): Context {
  const byId = new Map(students.map((s) => [s.id, s]));
  const namedBy = { sameBanIds: new Map<number, number[]>(), diffBanIds: new Map<number, number[]>() };
  const byName = new Map<string, EngineStudent[]>();
  for (const s of students) {
    for (const key of ['sameBanIds', 'diffBanIds'] as const) {
      for (const id of new Set(s[key])) {
        if (id === s.id) continue;
        let list = namedBy[key].get(id);
        if (!list) namedBy[key].set(id, (list = []));
        list.push(s.id);
      }
    }
    const name = compactName(s.name);
    let same = byName.get(name);
    if (!same) byName.set(name, (same = []));
    same.push(s);
  }
  const groupsOf = new Map<number, BanGroup[]>();
  const membersOf = new Map<BanGroup, EngineStudent[]>();
  for (const group of groups) {
    const ids = [...new Set(group.memberIds)];
    for (const id of ids) {
      let list = groupsOf.get(id);
      if (!list) groupsOf.set(id, (list = []));
      list.push(group);
    }
    membersOf.set(
      group,
      ids.map((id) => byId.get(id)).filter((m): m is EngineStudent => m !== undefined && isRegular(m)),
    );
  }
  return { students, byId, namedBy, byName, groupsOf, membersOf, headCounts: new WeakMap() };
}

/** Known partners of a request kind, in either direction, each once. */
function partnersOf(ctx: Context, student: EngineStudent, key: 'sameBanIds' | 'diffBanIds'): EngineStudent[] {
  const ids = new Set<number>();
  for (const id of student[key]) if (id !== student.id && ctx.byId.has(id)) ids.add(id);
  for (const id of ctx.namedBy[key].get(student.id) ?? []) ids.add(id);
  return [...ids].map((id) => ctx.byId.get(id)!);
}

/** Regular head count of each class 1..k. */
function headCounts(ctx: Context, mapping: StudentToBan, k: number): number[] {
  const cached = ctx.headCounts.get(mapping);
  if (cached && cached.length === k) return cached;
  const counts = new Array<number>(k).fill(0);
  for (const s of ctx.students) {
    if (!isRegular(s)) continue;
    const ban = classOf(mapping, s.id);
    if (ban !== null && ban >= 1 && ban <= k) counts[ban - 1]++;
  }
  ctx.headCounts.set(mapping, counts);
  return counts;
}

/** A student's class in one mapping, or null. */
type ClassLookup = (id: number) => number | null;

const lookupIn = (mapping: StudentToBan): ClassLookup => (id) => classOf(mapping, id);

/**
 * What moving `studentId` from its class in `oldOf` to its class in `newOf`
 * breaks. `counts` are the regular head counts per class before and after
 * (after is the same array when the change keeps every class's size).
 */
function issuesFor(
  ctx: Context,
  oldOf: ClassLookup,
  newOf: ClassLookup,
  studentId: number,
  config: NamingConfig,
  counts: { before: number[]; after: number[] },
): string[] {
  const student = ctx.byId.get(studentId);
  if (!student) return [];
  const k = classCountOf(config);
  const oldBan = oldOf(studentId);
  const d = newOf(studentId);
  const texts: string[] = [];

  if (isRegular(student)) {
    for (const p of partnersOf(ctx, student, 'sameBanIds')) {
      const pNew = newOf(p.id);
      if (oldBan !== null && oldOf(p.id) === oldBan && pNew !== d) {
        texts.push(`같은반 요청 상대 ${p.name}(${classWords(pNew, config)})와 갈라집니다`);
      }
    }
    for (const p of partnersOf(ctx, student, 'diffBanIds')) {
      if (d !== null && oldOf(p.id) !== oldBan && newOf(p.id) === d) {
        texts.push(`다른반 요청 상대 ${p.name} 와 같은 반이 됩니다`);
      }
    }
    if (d !== null) {
      const namesakes = (ctx.byName.get(compactName(student.name)) ?? []).filter((s) => s.id !== studentId);
      const joins = namesakes.some((s) => newOf(s.id) === d);
      const hadOne = oldBan !== null && namesakes.some((s) => oldOf(s.id) === oldBan);
      if (joins && !hadOne) texts.push(`${classWords(d, config)}에 같은 이름(${student.name}) 학생이 있습니다`);

      for (const group of ctx.groupsOf.get(studentId) ?? []) {
        const members = ctx.membersOf.get(group)!;
        const cap = Math.ceil(members.length / Math.max(1, k));
        let j = 0;
        let s = 0;
        for (const m of members) {
          if (newOf(m.id) === d) j++;
          if (oldOf(m.id) === d) s++;
        }
        if (j > cap && j > s) {
          texts.push(`'${group.groupCode}' 학생이 ${classWords(d, config)}에 ${j}명이 됩니다 (반마다 ${cap}명까지)`);
        }
      }
    }
  }

  if (k > 0 && counts.after !== counts.before) {
    const gapOf = (list: number[]) => Math.max(...list) - Math.min(...list);
    const { before, after } = counts;
    const gap = gapOf(after);
    if (gap >= 3 && gap > gapOf(before)) {
      const max = Math.max(...after);
      const min = Math.min(...after);
      const maxBan = after.indexOf(max) + 1;
      const minBan = after.indexOf(min) + 1;
      texts.push(
        `반 인원 차가 ${gap}명이 됩니다 (${classWords(maxBan, config)} ${max}명 · ${classWords(minBan, config)} ${min}명)`,
      );
    }
  }
  return texts;
}

/** What moving one student from the old mapping to the new one would break; empty when nothing. */
export function moveIssues(
  students: readonly EngineStudent[],
  groups: readonly BanGroup[],
  oldMapping: StudentToBan,
  newMapping: StudentToBan,
  studentId: number,
  config: NamingConfig,
): string[] {
  const ctx = contextOf(students, groups);
  const k = classCountOf(config);
  const counts = { before: headCounts(ctx, oldMapping, k), after: headCounts(ctx, newMapping, k) };
  return issuesFor(ctx, lookupIn(oldMapping), lookupIn(newMapping), studentId, config, counts);
}

function spreadKey(s: EngineStudent): string | null {
  return s.prevClass == null ? null : `${s.prevClass}|${s.gender}`;
}

/**
 * Per class up to `perBan` students of the same profile with whom swapping
 * the selected student breaks nothing and does not worsen the spread of the
 * previous classes.
 */
export function swapSuggestions(
  students: readonly EngineStudent[],
  groups: readonly BanGroup[],
  mapping: StudentToBan,
  studentId: number,
  config: NamingConfig,
  options: { perBan?: number } = {},
): SwapSuggestion[] {
  const perBan = options.perBan ?? 1;
  const ctx = contextOf(students, groups);
  const s = ctx.byId.get(studentId);
  if (!s || !isRegular(s)) return [];
  const sBan = classOf(mapping, s.id);
  if (sBan === null) return [];
  const k = classCountOf(config);

  // Regular students with a class and a key, counted per key and class.
  const keyTotals = new Map<string, number>();
  const cellCounts = new Map<string, number>();
  for (const st of students) {
    const key = spreadKey(st);
    const ban = classOf(mapping, st.id);
    if (key === null || ban === null || !isRegular(st)) continue;
    keyTotals.set(key, (keyTotals.get(key) ?? 0) + 1);
    cellCounts.set(`${key}#${ban}`, (cellCounts.get(`${key}#${ban}`) ?? 0) + 1);
  }
  const cellCost = (key: string, count: number) => {
    const t = keyTotals.get(key) ?? 0;
    const lo = Math.floor(t / Math.max(1, k));
    const hi = Math.ceil(t / Math.max(1, k));
    return count < lo ? lo - count : count > hi ? count - hi : 0;
  };
  const count = (key: string, ban: number) => cellCounts.get(`${key}#${ban}`) ?? 0;

  const candidates = students.filter(
    (y) =>
      y.id !== s.id &&
      isRegular(y) &&
      classOf(mapping, y.id) !== null &&
      classOf(mapping, y.id) !== sBan &&
      y.gender === s.gender &&
      y.guideScore === s.guideScore &&
      y.studyScore === s.studyScore &&
      y.specialEdu === s.specialEdu,
  );
  const current = lookupIn(mapping);
  const sizes = headCounts(ctx, mapping, k);
  const sameSizes = { before: sizes, after: sizes };
  // The checks of the selected student's side look only at the students related
  // to it: for any other partner, that side depends on the partner's class alone.
  const related = relatedTo(ctx, s);
  const selectedBreaks = new Map<number, boolean>();
  const kept: SwapSuggestion[] = [];
  for (const y of candidates) {
    const p = classOf(mapping, y.id)!;
    // The swap seen through the current mapping: only the two change class, and
    // no class changes size (both are regular), so no head count is taken.
    const swapped: ClassLookup = (id) => (id === s.id ? p : id === y.id ? sBan : classOf(mapping, id));
    let breaks = related.has(y.id) ? undefined : selectedBreaks.get(p);
    if (breaks === undefined) {
      breaks = issuesFor(ctx, current, swapped, s.id, config, sameSizes).length > 0;
      if (!related.has(y.id)) selectedBreaks.set(p, breaks);
    }
    if (breaks) continue;
    if (issuesFor(ctx, current, swapped, y.id, config, sameSizes).length > 0) continue;

    let spreadDelta = 0;
    const sKey = spreadKey(s);
    const yKey = spreadKey(y);
    if (sKey !== null && yKey !== null && sKey !== yKey) {
      const cells: [string, number][] = [
        [sKey, sBan],
        [sKey, p],
        [yKey, sBan],
        [yKey, p],
      ];
      const change = (key: string, ban: number) =>
        (key === sKey ? (ban === sBan ? -1 : 1) : 0) + (key === yKey ? (ban === sBan ? 1 : -1) : 0);
      for (const [key, ban] of cells) {
        const before = count(key, ban);
        spreadDelta += cellCost(key, before + change(key, ban)) - cellCost(key, before);
      }
    }
    if (spreadDelta > 0) continue;
    const scoreDiff =
      typeof s.scoreTotal === 'number' && typeof y.scoreTotal === 'number'
        ? Math.abs(s.scoreTotal - y.scoreTotal)
        : null;
    kept.push({ id: y.id, ban: p, spreadDelta, scoreDiff });
  }
  kept.sort(
    (a, b) =>
      a.ban - b.ban ||
      a.spreadDelta - b.spreadDelta ||
      (a.scoreDiff ?? 0) - (b.scoreDiff ?? 0) ||
      a.id - b.id,
  );
  const result: SwapSuggestion[] = [];
  const taken = new Map<number, number>();
  for (const suggestion of kept) {
    const n = taken.get(suggestion.ban) ?? 0;
    if (n >= perBan) continue;
    taken.set(suggestion.ban, n + 1);
    result.push(suggestion);
  }
  return result;
}
