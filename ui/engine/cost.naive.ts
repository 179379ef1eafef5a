// A second, deliberately plain evaluation of the 14 cost terms, written from
// the rules with maps and loops and sharing no code with `CostModel`. Tests
// compare the incremental deltas and the optimiser against it.

import { birthDayNumber } from './dates';
import { classOf, type StudentToBan } from './classMap';
import { isRegular } from './students';
import type { CostOptions, CostVector } from './cost';
import type { EngineStudent } from './input';

const range = (x: number, lo: number, hi: number) => (x < lo ? lo - x : x > hi ? x - hi : 0);

export function naiveCost(rows: readonly EngineStudent[], mapping: StudentToBan, options: CostOptions): CostVector {
  const k = options.classCount;
  const basis = options.basis ?? 'SCORE';
  const users = new Set(options.userGroupIds ?? []);
  const seenIds = new Set<number>();
  const students = rows
    .filter((r) => {
      if (seenIds.has(r.id)) return false;
      seenIds.add(r.id);
      const c = classOf(mapping, r.id);
      return !r.excluded && isRegular(r) && c !== null && Number.isInteger(c) && c >= 1 && c <= k;
    })
    .sort((a, b) => a.id - b.id);
  const n = students.length;
  if (n === 0) return [];
  const cls = new Map(students.map((s) => [s.id, classOf(mapping, s.id)!] as const));
  const present = new Set(students.map((s) => s.id));

  const attrs = (s: EngineStudent): number[] => {
    const g = s.guideScore;
    const st = s.studyScore;
    const sp = s.specialEdu ? 1 : 0;
    const a = [g > 0 ? 1 : 0, st > 0 ? 1 : 0, sp, g >= 2 ? 1 : 0, g >= 3 ? 1 : 0, st >= 2 ? 1 : 0, st >= 3 ? 1 : 0];
    a.push(a[0] + a[1] + a[2]);
    a.push(Math.min(g, 3), Math.min(st, 3));
    a.push(a[8] + a[9] + sp);
    return a;
  };

  const cost = new Array<number>(14).fill(0);
  const classes = Array.from({ length: k }, (_, i) => i + 1);
  const byClass = new Map<number, EngineStudent[]>(classes.map((c) => [c, []]));
  for (const s of students) byClass.get(cls.get(s.id)!)!.push(s);
  const inClass = (c: number) => byClass.get(c)!;

  // Per-class attribute terms.
  const totals = new Array<number>(11).fill(0);
  for (const s of students) attrs(s).forEach((v, d) => (totals[d] += v));
  const termOfAttr = (d: number) => (d < 3 ? 0 : d < 8 ? 5 : 4);
  const boysAll = students.filter((s) => s.gender === 'M').length;
  for (const c of classes) {
    const members = inClass(c);
    const sums = new Array<number>(11).fill(0);
    for (const s of members) attrs(s).forEach((v, d) => (sums[d] += v));
    for (let d = 0; d < 11; d++) {
      cost[termOfAttr(d)] += range(sums[d], Math.floor(totals[d] / k), Math.ceil(totals[d] / k));
    }
    cost[2] += range(members.length, Math.floor(n / k), Math.ceil(n / k));
    const boys = members.filter((s) => s.gender === 'M').length;
    cost[3] +=
      range(boys, Math.floor(boysAll / k), Math.ceil(boysAll / k)) +
      range(members.length - boys, Math.floor((n - boysAll) / k), Math.ceil((n - boysAll) / k));
    if (sums[2] > 0) cost[9] += Math.max(0, members.length - Math.floor(n / k));
  }

  // Same-request sets by a plain flood fill.
  const adjacency = new Map<number, number[]>();
  const addAdj = (a: number, b: number) => {
    adjacency.set(a, [...(adjacency.get(a) ?? []), b]);
    adjacency.set(b, [...(adjacency.get(b) ?? []), a]);
  };
  for (const s of students) for (const o of s.sameBanIds) if (o !== s.id && present.has(o)) addAdj(s.id, o);
  const setOf = new Map<number, number>();
  for (const s of students) {
    if (setOf.has(s.id) || !adjacency.has(s.id)) continue;
    const stack = [s.id];
    const members: number[] = [];
    const visited = new Set([s.id]);
    while (stack.length) {
      const x = stack.pop()!;
      members.push(x);
      for (const y of adjacency.get(x) ?? []) if (!visited.has(y)) (visited.add(y), stack.push(y));
    }
    const root = Math.min(...members);
    for (const m of members) setOf.set(m, root);
  }

  // Request pairs.
  const samePairs = new Set<string>();
  const diffPairs = new Set<string>();
  for (const s of students) {
    for (const o of s.sameBanIds) if (o !== s.id && present.has(o)) samePairs.add([s.id, o].sort((a, b) => a - b).join(','));
    for (const o of s.diffBanIds) if (o !== s.id && present.has(o)) diffPairs.add([s.id, o].sort((a, b) => a - b).join(','));
  }
  for (const p of samePairs) {
    const [a, b] = p.split(',').map(Number);
    if (cls.get(a) !== cls.get(b)) cost[1]++;
  }
  for (const p of diffPairs) {
    const [a, b] = p.split(',').map(Number);
    if (cls.get(a) === cls.get(b)) cost[1]++;
  }

  // Keyed families: holders per key, counted per class.
  const keyed = (term: number, mode: 'range' | 'cap', keysOf: (s: EngineStudent) => string[]) => {
    const holders = new Map<string, EngineStudent[]>();
    for (const s of students) {
      for (const key of keysOf(s)) {
        const list = holders.get(key);
        if (list) list.push(s);
        else holders.set(key, [s]);
      }
    }
    for (const list of holders.values()) {
      const lo = mode === 'range' ? Math.floor(list.length / k) : 0;
      const hi = Math.ceil(list.length / k);
      const perClass = new Map<number, number>();
      for (const s of list) perClass.set(cls.get(s.id)!, (perClass.get(cls.get(s.id)!) ?? 0) + 1);
      for (const c of classes) cost[term] += range(perClass.get(c) ?? 0, lo, hi);
    }
  };
  const onceInSet = (tag: (s: EngineStudent) => string | null) => {
    const counted = new Set<string>();
    return (s: EngineStudent): boolean => {
      const t = tag(s);
      if (t === null) return false;
      const set = setOf.get(s.id);
      if (set === undefined) return true;
      const mark = `${set}/${t}`;
      if (counted.has(mark)) return false;
      counted.add(mark);
      return true;
    };
  };
  const name = (s: EngineStudent) => s.name.replace(/\s/g, '');
  const firstWithName = onceInSet(name);
  const nameCounted = new Set(students.filter((s) => firstWithName(s)).map((s) => s.id));
  keyed(6, 'cap', (s) => (nameCounted.has(s.id) ? [name(s)] : []));
  // Groups: user groups always, other groups once per set, in id order.
  const groupCounted = new Map<number, number[]>();
  const autoSeen = new Set<string>();
  for (const s of students) {
    const list: number[] = [];
    for (const g of new Set(s.groupIds)) {
      if (users.has(g)) list.push(g);
      else {
        const set = setOf.get(s.id);
        const mark = `${set}/${g}`;
        if (set !== undefined && autoSeen.has(mark)) continue;
        if (set !== undefined) autoSeen.add(mark);
        list.push(g);
      }
    }
    groupCounted.set(s.id, list);
  }
  keyed(1, 'cap', (s) => groupCounted.get(s.id)!.filter((g) => users.has(g)).map(String));
  keyed(6, 'cap', (s) => groupCounted.get(s.id)!.filter((g) => !users.has(g)).map(String));
  keyed(7, 'range', (s) => (s.prevClass === null ? [] : [`${s.prevClass}/${s.gender}`]));
  keyed(8, 'range', (s) => (s.prevClass === null ? [] : [String(s.prevClass)]));
  if (options.address) {
    keyed(8, 'range', (s) => {
      const a = (s.address ?? '').replace(/\s/g, '');
      return a === '' ? [] : ['addr:' + a];
    });
  }
  keyed(11, 'cap', (s) => (name(s).length >= 2 ? [name(s).slice(-2)] : []));

  // Averages, from exact decimal sums (values scaled to whole numbers).
  const score = (s: EngineStudent) => (typeof s.scoreTotal === 'number' ? s.scoreTotal : null);
  const birth = (s: EngineStudent) => birthDayNumber(s.birth);
  const scaleOf = (value: (s: EngineStudent) => number | null) => {
    const vals = students.map(value).filter((v): v is number => v !== null);
    for (let scale = 1; scale <= 1e6; scale *= 10) {
      if (vals.every((v) => Math.abs(v * scale - Math.round(v * scale)) <= 1e-7 * Math.max(1, Math.abs(v * scale)))) return scale;
    }
    return 1;
  };
  /** Class means in scaled units, for classes holding a value. */
  const classMeans = (value: (s: EngineStudent) => number | null, scale: number) => {
    const means: number[] = [];
    for (const c of classes) {
      const vals = inClass(c).map(value).filter((v): v is number => v !== null);
      if (vals.length) means.push(vals.reduce((a, v) => a + Math.round(v * scale), 0) / vals.length);
    }
    return means;
  };
  const spread = (value: (s: EngineStudent) => number | null, unit: number) => {
    const scale = scaleOf(value);
    const means = classMeans(value, scale);
    if (!means.length) return 0;
    return Math.floor((Math.max(...means) - Math.min(...means)) / scale / unit + 0.5);
  };
  if (basis === 'BIRTH') {
    cost[10] = spread(birth, 30);
    cost[12] = spread(score, 0.1);
  } else {
    cost[10] = spread(score, 0.1);
    const scale = scaleOf(score);
    const all = students.map(score).filter((v): v is number => v !== null);
    const overall = all.length ? all.reduce((a, v) => a + Math.round(v * scale), 0) / all.length : 0;
    for (const m of classMeans(score, scale)) cost[13] += ((m - overall) / scale) ** 2;
  }
  return cost;
}
