// Balancing phases of the automatic engine: previous classes within each new
// class, groups, same names and requests, score averages, the transferring
// students, the equal-distribution attributes and the head counts. Every loop
// is bounded by its cycle limit. A cycle that changes nothing would be
// repeated identically by the next one, so such loops stop early.

import { LegacyHashtable, pickCurBanSwap, pickCurBanSwapAll, type CurBanSwap } from './hashtable';
import type { LegacyStudent } from './students';
import { KEEP_ALL, type LegacyState, type Placed } from './state';

const CURBAN_CYCLES = 90;
const GROUP_CYCLES = 31;
const SAME_NAME_CYCLES = 20;
const SAME_REQUEST_CYCLES = 20;
const DIFF_REQUEST_CYCLES = 10;
const GRADE_AVERAGE_CYCLES = 51;
const FINAL_RETRY_CYCLES = 50;
const EQUAL_FINAL_CYCLES = 50;
const TOTAL_BALANCE_CYCLES = 50;
const SPECIAL_CYCLES = 30;
const NORMAL_CYCLES = 100;

interface RuleRow {
  noSameReq: boolean;
  brvoFixed: boolean;
  brvoEq: boolean;
  brvosFixed: boolean;
  brvosEq: boolean;
  cond: 'full' | 'diff' | 'none';
}

const row = (
  noSameReq: boolean,
  brvoFixed: boolean,
  brvoEq: boolean,
  brvosFixed: boolean,
  brvosEq: boolean,
  cond: RuleRow['cond'],
): RuleRow => ({ noSameReq, brvoFixed, brvoEq, brvosFixed, brvosEq, cond });

/** Previous-class swap rules, tried in this order (mover m, partner v). */
const CURBAN_RULES: readonly RuleRow[] = [
  row(true, true, false, true, false, 'full'),
  row(true, true, false, true, false, 'diff'),
  row(true, true, false, true, false, 'none'),
  row(true, true, false, false, true, 'diff'),
  row(true, true, false, false, true, 'none'),
  row(true, true, false, false, false, 'diff'),
  row(true, true, false, false, false, 'none'),
  row(true, false, true, false, true, 'diff'),
  row(false, false, true, false, true, 'diff'),
  row(false, false, true, false, true, 'none'),
  row(true, false, false, false, false, 'diff'),
  row(false, false, false, false, false, 'none'),
];

function halves(key: string): [string, string] {
  const at = key.indexOf('@');
  return [key.slice(0, at), key.slice(at + 1)];
}

function tryCurBanSwap(st: LegacyState, pick: CurBanSwap): boolean {
  if (!pick.MaxKey1 || !pick.MaxKey2) return false;
  const [c1, p1] = halves(pick.MaxKey1);
  const [c2, p2] = halves(pick.MaxKey2);
  const gender = pick.Gender1;
  // Not fixed by rule, of the gender, not transferring, in class c1 from
  // previous class p1 (movers) or in c2 from p2 (partners); in walk order.
  const movers: Placed[] = [];
  const partners: Placed[] = [];
  for (const r of st.walk()) {
    if (r.vo.gender !== gender || r.vo.reason4 !== null) continue;
    const mover = r.ban === c1 && r.vo.curBan === p1;
    const partner = r.ban === c2 && r.vo.curBan === p2;
    if ((!mover && !partner) || st.scoreFixed.has(r.vo.uploadNo)) continue;
    if (mover) movers.push(r);
    if (partner) partners.push(r);
  }
  if (movers.length === 0 || partners.length === 0) return false;
  for (const rule of CURBAN_RULES) {
    for (const m of movers) {
      if (rule.noSameReq && m.vo.reqSameText !== null) continue;
      if (rule.brvoFixed && st.banFixed.has(m.vo.uploadNo)) continue;
      if (rule.brvoEq && st.hasEqualReason(m.vo)) continue;
      for (const v of partners) {
        if (rule.brvosFixed && st.banFixed.has(v.vo.uploadNo)) continue;
        if (rule.brvosEq && st.hasEqualReason(v.vo)) continue;
        if (rule.cond === 'full' && (st.sameNameConflict(m, v) || st.diffBanConflict(m, v))) continue;
        if (rule.cond === 'diff' && st.diffBanConflict(m, v)) continue;
        st.swap(m, v);
        st.updatePreviousYearStudentCount();
        return true;
      }
    }
  }
  return false;
}

/** Evens out the previous classes within each new class by same-gender swaps. */
export function curbanBalancePhase(st: LegacyState): void {
  if (st.resultAll.size === 0 || st.keepRank === KEEP_ALL) return;
  // Cycles 1-29 boys, 30-59 girls, 60-90 both genders.
  const segments: [number, number, () => CurBanSwap][] = [
    [1, 29, () => pickCurBanSwap(st.mCurBanCnt, 'M')],
    [30, 59, () => pickCurBanSwap(st.fCurBanCnt, 'F')],
    [60, CURBAN_CYCLES, () => pickCurBanSwapAll(st.allCurBanCnt, st.mCurBanCnt, st.fCurBanCnt)],
  ];
  for (const [first, last, pick] of segments) {
    for (let cycle = first; cycle <= last; cycle++) {
      st.updatePreviousYearStudentCount();
      // A cycle that finds nothing leaves everything as it was, so the rest of its kind would too.
      if (!tryCurBanSwap(st, pick())) break;
    }
  }
}

/** Spreads the members of each group over the classes by swaps within previous class and gender. */
export function groupPhase(st: LegacyState): void {
  if (st.keepRank === KEEP_ALL) return;
  const k = st.k;
  for (const group of st.groupList) {
    const cap = Math.ceil(group.memberNos.length / k);
    for (let cycle = 0; cycle < GROUP_CYCLES; cycle++) {
      const counts = new LegacyHashtable<number, number>();
      for (let c = 1; c <= k; c++) counts.put(c, 0);
      for (const no of group.memberNos) {
        const r = st.placed(no);
        if (r) counts.put(Number(r.ban), counts.getOrDefault(Number(r.ban), 0) + 1);
      }
      const values = counts.values();
      const max = Math.max(...values);
      const min = Math.min(...values);
      if (max <= cap && max - min <= 1) break;
      const maxClasses = new Set(counts.entries().filter(([, v]) => v === max).map(([c]) => String(c)));
      const minClasses = new Set(counts.entries().filter(([, v]) => v === min).map(([c]) => String(c)));
      let swapped = false;
      members: for (const no of group.memberNos) {
        const r = st.placed(no);
        if (!r || !maxClasses.has(r.ban) || st.banFixed.has(no) || st.scoreFixed.has(no)) continue;
        for (const g of st.walk()) {
          if (g.ban === r.ban || g.vo.curBan !== r.vo.curBan || g.vo.gender !== r.vo.gender) continue;
          if (st.scoreFixed.has(g.vo.uploadNo)) continue;
          if (!minClasses.has(g.ban) || st.banFixed.has(g.vo.uploadNo)) continue;
          if (st.sameNameConflict(r, g) || st.diffBanConflict(r, g)) continue;
          st.swap(r, g);
          swapped = true;
          break members;
        }
      }
      if (!swapped) break;
    }
  }
}

/** The first movable upload number of a list. */
function firstMovable(st: LegacyState, nos: readonly string[]): string | null {
  for (const no of nos) if (st.movable(no)) return no;
  return null;
}

/** Splits same names and repairs requests by swaps with plain students. */
export function validationPhases(st: LegacyState): void {
  if (st.resultAll.size === 0 || st.keepRank === KEEP_ALL) return;

  st.reloadResultAll();
  for (let cycle = 0; cycle < SAME_NAME_CYCLES; cycle++) {
    const fails = st.validSameNameFails();
    if (fails.length === 0) break;
    let changed = false;
    for (const group of fails) {
      const no = firstMovable(st, group);
      if (no !== null && st.exchangeWithCandidate(no, null, null, true)) changed = true;
    }
    if (!changed) break;
  }

  st.reloadResultAll();
  for (let cycle = 0; cycle < SAME_REQUEST_CYCLES; cycle++) {
    const fails = st.validPairFails(st.samebanRaw, true);
    if (!fails.some((f) => f.anyFail)) break;
    let changed = false;
    for (const rec of fails) {
      const partner = firstMovable(st, rec.failNos);
      if (partner !== null && st.exchangeWithCandidate(partner, rec.ban, rec.uploadNo, false)) changed = true;
    }
    if (!changed) break;
  }

  st.reloadResultAll();
  for (let cycle = 0; cycle < DIFF_REQUEST_CYCLES; cycle++) {
    const fails = st.validPairFails(st.diffBanRaw, false);
    if (!fails.some((f) => f.anyFail)) break;
    let changed = false;
    for (const rec of fails) {
      const partner = firstMovable(st, rec.failNos);
      if (partner !== null && st.exchangeWithCandidate(partner, null, null, true)) changed = true;
    }
    if (!changed) break;
  }
}

const round = (x: number, digits: number) => Math.round(x * 10 ** digits) / 10 ** digits;

/** Under GRADE: swaps a strong student of the highest-average class with a weak one. */
export function gradeAveragePhase(st: LegacyState): void {
  if (st.config.criterion !== 'GRADE' || st.resultAll.size === 0 || st.keepRank === KEEP_ALL) return;
  const k = st.k;
  for (let cycle = 0; cycle < GRADE_AVERAGE_CYCLES; cycle++) {
    const records = st.walk();
    const mean = round(records.reduce((sum, r) => sum + r.vo.gradeSeq, 0) / records.length, 2);
    const sums = new Array<number>(k + 1).fill(0);
    for (const r of records) sums[Number(r.ban)] += r.vo.gradeSeq;
    const avg = new Array<number>(k + 1).fill(0);
    for (let c = 1; c <= k; c++) {
      const n = st.banStudentCnt.getOrDefault(c, 0);
      avg[c] = n === 0 ? 0 : round(sums[c] / n, 3);
    }
    let high = 0;
    let low = 1;
    for (let c = 1; c <= k; c++) {
      if (avg[c] > 0 && (high === 0 || avg[c] > avg[high])) high = c;
      if (avg[c] < avg[low]) low = c;
    }
    if (high === 0) return;
    if (avg[high] <= 1.03 * mean && avg[low] >= 0.97 * mean) return;
    const highBan = String(high);
    const lowBan = String(low);
    let swapped = false;
    outer: for (const y of records) {
      const yn = y.vo.uploadNo;
      if (st.groupStudentNos.has(yn) || st.banFixed.has(yn) || st.scoreFixed.has(yn)) continue;
      if (y.ban !== highBan || !(y.vo.gradeSeq > 1.03 * mean)) continue;
      for (const w of records) {
        const wn = w.vo.uploadNo;
        if (w === y || st.banFixed.has(wn) || st.scoreFixed.has(wn)) continue;
        if (w.vo.gender !== y.vo.gender || w.vo.curBan !== y.vo.curBan) continue;
        if (st.sameNameConflict(y, w) || st.diffBanConflict(y, w)) continue;
        if (!(w.vo.gradeSeq < 0.97 * mean)) continue;
        const intoLow = !st.groupStudentNos.has(wn) && w.ban === lowBan;
        // A third class below 0.97, 0.98 or 0.99 of the mean: below 0.99 of it.
        const fromWeakOther = w.ban !== highBan && w.ban !== lowBan && avg[Number(w.ban)] < 0.99 * mean;
        if (!intoLow && !fromWeakOther) continue;
        st.swap(y, w);
        swapped = true;
        break outer;
      }
    }
    if (!swapped) return;
  }
}

/** Puts each transferring or over-quota student into a smallest class, fewest such students first. */
export function transferPhase(st: LegacyState): void {
  st.countStudentsByBanAndGender();
  for (const s of st.banuploadlist) {
    if (s.reason4 === null) continue;
    const entries = st.banStudentCnt.entries();
    const min = Math.min(...entries.map(([, v]) => v));
    const reason4Count = new Map<string, number>();
    for (const r of st.walk()) if (r.vo.reason4 !== null) reason4Count.set(r.ban, (reason4Count.get(r.ban) ?? 0) + 1);
    let best = 0;
    let bestCount = Infinity;
    for (const [c, v] of entries) {
      if (v !== min) continue;
      const n = reason4Count.get(String(c)) ?? 0;
      if (n < bestCount) {
        best = c;
        bestCount = n;
      }
    }
    st.insertStudent(best, s);
    st.banStudentCnt.put(best, st.banStudentCnt.getOrDefault(best, 0) + 1);
  }
}

/** Swaps a group member out of a fullest class with a candidate from an emptiest one. */
function retryGroup(st: LegacyState, counts: number[], memberNos: readonly string[]): boolean {
  const k = st.k;
  const values = counts.slice(1, k + 1);
  const max = Math.max(...values);
  const min = Math.min(...values);
  const member = memberNos.find((no) => {
    const r = st.placed(no);
    return r !== undefined && counts[Number(r.ban)] === max && !st.banFixed.has(no) && !st.scoreFixed.has(no);
  });
  if (member === undefined) return false;
  let candidates = st.optimalCandidates(member, null, true, null);
  if (candidates === null || candidates.length === 0) candidates = st.optimalCandidates(member, null, false, null);
  const partner = candidates?.find((c) => !st.scoreFixed.has(c.vo.uploadNo) && counts[Number(c.ban)] === min);
  if (!partner) return false;
  st.swap(st.placed(member)!, partner);
  return true;
}

/** The name, request and group repairs again, now with partners of any previous class. */
export function finalRetryPhase(st: LegacyState): void {
  if (st.resultAll.size === 0 || st.keepRank === KEEP_ALL) return;
  st.reloadResultAll();
  for (let cycle = 0; cycle < FINAL_RETRY_CYCLES; cycle++) {
    let found = false;
    let changed = false;

    for (const group of st.validSameNameFails()) {
      found = true;
      const no = firstMovable(st, group);
      if (no !== null && st.exchangeWithCandidate(no, null, null, false)) changed = true;
    }
    for (const rec of st.validPairFails(st.samebanRaw, true)) {
      if (!rec.anyFail) continue;
      found = true;
      const partner = firstMovable(st, rec.failNos);
      if (partner !== null && st.exchangeWithCandidate(partner, rec.ban, rec.uploadNo, false)) changed = true;
    }
    for (const rec of st.validPairFails(st.diffBanRaw, false)) {
      if (!rec.anyFail) continue;
      found = true;
      const partner = firstMovable(st, rec.failNos);
      if (partner !== null && st.exchangeWithCandidate(partner, null, null, false)) changed = true;
    }
    for (const group of st.validGroupFails()) {
      const counts = st.groupCounts(group);
      const values = counts.slice(1);
      const cap = Math.ceil(group.memberNos.length / st.k);
      const max = Math.max(...values);
      if (!(max > cap || max - Math.min(...values) > 1)) continue;
      found = true;
      if (retryGroup(st, counts, group.memberNos)) changed = true;
    }
    if (!found || !changed) break;
  }
  st.reloadResultAll();
}

const EQUAL_TAGS: readonly [string, (s: LegacyStudent) => boolean][] = [
  ['eq1', (s) => s.reason1 !== null],
  ['eq2', (s) => s.reason2 !== null],
  ['eq12', (s) => s.reason1 !== null || s.reason2 !== null],
  ['eq123', (s) => s.reason1 !== null || s.reason2 !== null || s.reason3 !== null],
];

/** Evens the equal-distribution attributes by swaps with plain students of the same gender. */
export function equalFinalPhase(st: LegacyState): void {
  if (st.resultAll.size === 0) return;
  const k = st.k;
  st.reloadResultAll();
  const exhausted = new Set<string>();
  for (let cycle = 0; cycle < EQUAL_FINAL_CYCLES; cycle++) {
    const records = st.walk();
    let work: { tag: string; has: (s: LegacyStudent) => boolean; counts: number[]; max: number; min: number } | null = null;
    for (const [tag, has] of EQUAL_TAGS) {
      const counts = new Array<number>(k + 1).fill(0);
      for (const r of records) if (has(r.vo)) counts[Number(r.ban)]++;
      const values = counts.slice(1);
      const max = Math.max(...values);
      const min = Math.min(...values);
      if (max - min >= 2 && !exhausted.has(tag)) {
        work = { tag, has, counts, max, min };
        break;
      }
    }
    if (work === null) break;
    const { tag, has, counts, max, min } = work;
    let swapped = false;
    for (const h of records) {
      const hn = h.vo.uploadNo;
      if (counts[Number(h.ban)] !== max || st.scoreFixed.has(hn) || st.banFixed.has(hn) || !has(h.vo)) continue;
      let candidates = st.optimalCandidates(hn, null, true, null);
      if (candidates === null || candidates.length === 0) candidates = st.optimalCandidates(hn, null, false, null);
      const partner = candidates?.find(
        (c) =>
          !st.scoreFixed.has(c.vo.uploadNo) && counts[Number(c.ban)] === min && c.vo.gender === h.vo.gender && !has(c.vo),
      );
      if (!partner) continue;
      st.swap(h, partner);
      exhausted.clear();
      swapped = true;
      break;
    }
    if (!swapped) exhausted.add(tag);
  }
  st.reloadResultAll();
}

/** Classes 1..k as numbers. */
function classes(k: number): number[] {
  return Array.from({ length: k }, (_, i) => i + 1);
}

/** Moves students out of classes above their capacity; special-education classes hold fewer. */
export function adjustTotalBanStudentBalance(st: LegacyState): void {
  const k = st.k;
  const total = st.walk().length;
  if (total === 0) return;
  const base = Math.ceil(total / k);
  const start = st.banCounts();
  const capacity = classes(k).map((c) => (start[c].special > 0 ? base - start[c].special : base));
  const cap = (c: number) => capacity[c - 1];
  for (let cycle = 0; cycle < TOTAL_BALANCE_CYCLES; cycle++) {
    const counts = st.banCounts();
    let over = 0;
    for (const c of classes(k)) {
      if (counts[c].total > cap(c) && (over === 0 || counts[c].total > counts[over].total)) over = c;
    }
    if (over === 0) return;
    const overBan = String(over);
    const targetFor = (s: LegacyStudent): number => {
      let best = 0;
      for (const c of classes(k)) {
        if (c === over || counts[c].total >= cap(c)) continue;
        if (best === 0) {
          best = c;
          continue;
        }
        const g = (x: number) => (s.gender === 'M' ? counts[x].boys : counts[x].girls);
        if (counts[c].total < counts[best].total || (counts[c].total === counts[best].total && g(c) < g(best))) best = c;
      }
      return best;
    };
    let moved = false;
    const passes: ((s: LegacyStudent) => boolean)[] = [
      (s) => !st.banFixed.has(s.uploadNo) && !st.hasEqualReason(s),
      (s) => !st.banFixed.has(s.uploadNo) && s.reason3 === null,
    ];
    outer: for (const accept of passes) {
      for (const r of st.walk()) {
        if (r.ban !== overBan || !accept(r.vo)) continue;
        const target = targetFor(r.vo);
        if (target === 0) continue;
        r.ban = String(target);
        moved = true;
        break outer;
      }
    }
    if (!moved) return;
  }
}

/** Keeps special-education classes at least two below the largest other class. */
export function adjustSpecialEducationBanStudentCount(st: LegacyState): void {
  const k = st.k;
  const start = st.banCounts();
  const special = new Set(classes(k).filter((c) => start[c].special > 0));
  if (special.size === 0) return;
  for (let cycle = 0; cycle < SPECIAL_CYCLES; cycle++) {
    const counts = st.banCounts();
    let largest = 0;
    for (const c of classes(k)) {
      if (!special.has(c) && (largest === 0 || counts[c].total > counts[largest].total)) largest = c;
    }
    if (largest === 0) return;
    const u = counts[largest].total;
    let from = 0;
    for (const c of classes(k)) {
      if (special.has(c) && counts[c].total > u - 2 && (from === 0 || counts[c].total > counts[from].total)) from = c;
    }
    if (from === 0) return;
    const fromBan = String(from);
    let moved = false;
    for (const m of st.walk()) {
      const mn = m.vo.uploadNo;
      if (m.ban !== fromBan || m.vo.reason3 !== null || st.scoreFixed.has(mn) || st.banFixed.has(mn)) continue;
      let candidates = st.optimalCandidates(mn, null, true, null);
      if (candidates === null || candidates.length === 0) candidates = st.optimalCandidates(mn, null, false, null);
      const targets = new Set(
        (candidates ?? []).filter((c) => !st.scoreFixed.has(c.vo.uploadNo)).map((c) => Number(c.ban)),
      );
      let target = 0;
      const g = (c: number) => (m.vo.gender === 'M' ? counts[c].boys : counts[c].girls);
      for (const c of classes(k)) {
        if (!targets.has(c) || special.has(c)) continue;
        if (target === 0 || g(c) < g(target)) target = c;
      }
      if (target === 0) continue;
      m.ban = String(target);
      moved = true;
      break;
    }
    if (!moved) return;
  }
}

/** Brings the classes without special-education students within one of each other. */
export function adjustNormalBanBalanceWithin2(st: LegacyState): void {
  const k = st.k;
  const start = st.banCounts();
  const normal = classes(k).filter((c) => start[c].special === 0);
  if (normal.length <= 1) return;
  const fixed = (s: LegacyStudent) => st.banFixed.has(s.uploadNo) || st.scoreFixed.has(s.uploadNo);
  const passes: ((s: LegacyStudent) => boolean)[] = [
    (s) => !fixed(s) && s.reason1 === null && s.reason2 === null,
    (s) => !fixed(s) && s.reason1 === null,
    (s) => !st.scoreFixed.has(s.uploadNo) && s.reason1 === null,
    (s) => s.reason1 === null,
    () => true,
  ];
  for (let cycle = 0; cycle < NORMAL_CYCLES; cycle++) {
    const counts = st.banCounts();
    let largest = normal[0];
    let smallest = normal[0];
    for (const c of normal) {
      if (counts[c].total > counts[largest].total) largest = c;
      if (counts[c].total < counts[smallest].total) smallest = c;
    }
    if (counts[largest].total - counts[smallest].total < 2) return;
    const largestBan = String(largest);
    let mover: Placed | undefined;
    for (const accept of passes) {
      mover = st.walk().find((r) => r.ban === largestBan && r.vo.reason3 === null && accept(r.vo));
      if (mover) break;
    }
    if (!mover) return;
    mover.ban = String(smallest);
  }
}
