// Set-up and placement phases of the automatic engine: ranks and orders, the
// fixed rule for the top students of each previous class, the equal-
// distribution lists and the general placement of everyone else.

import {
  LegacyHashSet,
  allValuesEqual,
  curBanKey,
  minPrevClassCount,
  minValueEntry,
  minValueKeys,
  minValueKeysAmong,
} from './hashtable';
import { isBlank, reasonPoints, type LegacyStudent } from './students';
import { KEEP_ALL, cmpText, type LegacyState, type NameEntry, type RequestPair } from './state';

const byNumber = (a: number, b: number) => a - b;

/** Previous class as a number when it is all digits, else 10000; then as text. */
function classKey(a: LegacyStudent, b: LegacyStudent): number {
  const num = (s: LegacyStudent) => (/^[0-9]+$/.test(s.curBan) ? Number(s.curBan) : 10000);
  return byNumber(num(a), num(b)) || cmpText(a.curBan, b.curBan);
}

/** "M" before "F". */
const genderKey = (a: LegacyStudent, b: LegacyStudent) => cmpText(b.gender, a.gender);
const tail = (a: LegacyStudent, b: LegacyStudent) => byNumber(a.curClassorder, b.curClassorder) || byNumber(a.id, b.id);

/** Ranks within previous class and gender, the criterion order and the lists the phases read. */
export function prepare(st: LegacyState): void {
  const criterion = st.config.criterion;

  // 1. Ranks within previous class and gender, over every student.
  const rankOrder =
    criterion === 'NAME'
      ? (a: LegacyStudent, b: LegacyStudent) => cmpText(a.name, b.name) || byNumber(a.curClassorder, b.curClassorder)
      : criterion === 'BIRTHDAY'
        ? (a: LegacyStudent, b: LegacyStudent) =>
            cmpText(a.birthDt ?? '', b.birthDt ?? '') || byNumber(a.curClassorder, b.curClassorder)
        : (a: LegacyStudent, b: LegacyStudent) => byNumber(b.gradeSeq, a.gradeSeq) || byNumber(a.curClassorder, b.curClassorder);
  const rankGroups = new Map<string, LegacyStudent[]>();
  for (const s of st.students) {
    const key = `${s.curBan}\u0000${s.gender}`;
    const list = rankGroups.get(key);
    if (list) list.push(s);
    else rankGroups.set(key, [s]);
  }
  for (const list of rankGroups.values()) [...list].sort(rankOrder).forEach((s, i) => (s.udval2 = i + 1));

  // 2. Criterion order.
  let order: (a: LegacyStudent, b: LegacyStudent) => number;
  switch (criterion) {
    case 'NAME':
      order = (a, b) => classKey(a, b) || genderKey(a, b) || cmpText(a.name, b.name) || tail(a, b);
      break;
    case 'BIRTHDAY':
      order = (a, b) => classKey(a, b) || genderKey(a, b) || cmpText(a.birthDt ?? '', b.birthDt ?? '') || tail(a, b);
      break;
    case 'ADDRESS':
      order = (a, b) =>
        classKey(a, b) ||
        genderKey(a, b) ||
        cmpText(a.address ?? '', b.address ?? '') ||
        cmpText(b.birthDt ?? '', a.birthDt ?? '') ||
        tail(a, b);
      break;
    default:
      order = (a, b) => genderKey(a, b) || classKey(a, b) || byNumber(a.udval2, b.udval2) || tail(a, b);
  }
  st.banuploadlist = [...st.students].sort(order);

  // 3. Regular students and the upload-number lookup.
  st.banuploadlistReal = st.banuploadlist.filter((s) => s.reason4 === null);
  for (const s of st.banuploadlist) st.uploadNoMap.set(s.uploadNo, s);

  // 4. Equal lists.
  const equalList = (reason: (s: LegacyStudent) => string | null) =>
    st.banuploadlistReal
      .filter((s) => reason(s) !== null)
      .sort(
        (a, b) =>
          reasonPoints(reason(b)) - reasonPoints(reason(a)) ||
          byNumber(b.gradeSeq, a.gradeSeq) ||
          tail(a, b),
      );
  st.equalList1 = equalList((s) => s.reason1);
  st.equalList2 = equalList((s) => s.reason2);
  st.equalList3 = equalList((s) => s.reason3);

  // 5. Name clashes: full names and given names (the last two characters).
  const given = (name: string) => name.slice(-2);
  const fullCount = new Map<string, number>();
  const givenCount = new Map<string, number>();
  for (const s of st.banuploadlist) {
    if (s.reason4 !== null || s.name.length <= 2) continue;
    fullCount.set(s.name, (fullCount.get(s.name) ?? 0) + 1);
    givenCount.set(given(s.name), (givenCount.get(given(s.name)) ?? 0) + 1);
  }
  const byFirstname = (a: NameEntry, b: NameEntry) => cmpText(a.firstname, b.firstname) || cmpText(a.uploadNo, b.uploadNo);
  const long = st.banuploadlist.filter((s) => s.name.length > 2);
  st.sameNameList = long
    .filter((s) => (fullCount.get(s.name) ?? 0) > 1)
    .map((s) => ({ firstname: s.name, uploadNo: s.uploadNo, name: s.name }))
    .sort(byFirstname);
  st.softNameList = long
    .filter((s) => (givenCount.get(given(s.name)) ?? 0) > 1)
    .map((s) => ({ firstname: given(s.name), uploadNo: s.uploadNo, name: s.name }))
    .sort(byFirstname);

  // 6. Request pairs as entered, then made symmetric.
  const byUploadNo = [...st.banuploadlist].sort((a, b) => cmpText(a.uploadNo, b.uploadNo));
  const rawPairs = (nos: (s: LegacyStudent) => string[]) => {
    const raw: RequestPair[] = [];
    for (const s of byUploadNo) {
      for (const no of [...nos(s)].sort(cmpText)) {
        const other = st.uploadNoMap.get(no);
        if (other) raw.push({ uploadNo: s.uploadNo, name: s.name, otherNo: no, otherName: other.name });
      }
    }
    return raw;
  };
  const symmetric = (raw: RequestPair[]) => {
    const seen = new Set(raw.map((p) => `${p.uploadNo}\u0000${p.otherNo}`));
    const list = [...raw];
    for (const p of raw) {
      const key = `${p.otherNo}\u0000${p.uploadNo}`;
      if (seen.has(key)) continue;
      seen.add(key);
      list.push({ uploadNo: p.otherNo, name: p.otherName, otherNo: p.uploadNo, otherName: p.name });
    }
    return list;
  };
  st.samebanRaw = rawPairs((s) => s.sameBanNos);
  st.samebanList = symmetric(st.samebanRaw);
  st.diffBanRaw = rawPairs((s) => s.diffBanNos);
  st.diffBanList = symmetric(st.diffBanRaw);

  // 7. Groups.
  st.groupList = st.groups
    .map((g) => ({ groupid: g.groupid, memberNos: [...g.memberNos].sort(cmpText) }))
    .sort((a, b) => cmpText(a.groupid, b.groupid));
  for (const g of st.groupList) for (const no of g.memberNos) st.groupStudentNos.add(no);

  st.indexLists();
}

function fix(st: LegacyState, s: LegacyStudent, ban: number, rank: number): void {
  st.insertStudent(ban, s);
  st.scoreFixed.add(s.uploadNo);
  st.banFixed.add(s.uploadNo);
  st.fixedRankOf.set(s.uploadNo, rank);
}

/** Places the top students of each previous class and gender by a rotation over the classes. */
export function fixedAssign(st: LegacyState): void {
  const { k, config } = st;
  const criterion = config.criterion;
  const fixedRank = Number.isFinite(config.fixedRank) ? Math.trunc(config.fixedRank) : 1;
  const next = (c: number) => (c >= k ? 1 : c + 1);
  const withPrevClass = (s: LegacyStudent) => !isBlank(s.curBan) && s.curBan !== '0';

  if (criterion === 'NAME') {
    st.keepRank = Math.min(Math.max(fixedRank, 1), KEEP_ALL);
  } else if (criterion === 'BIRTHDAY' || criterion === 'ADDRESS') {
    st.keepRank = 1;
  } else {
    st.keepRank = Math.min(Math.max(fixedRank, 1), KEEP_ALL);
  }

  for (const gender of ['M', 'F'] as const) {
    const list = st.banuploadlistReal.filter((s) => s.gender === gender && withPrevClass(s));
    const male = gender === 'M';
    if (criterion === 'NAME') {
      const rule = male ? config.maleRankRule : config.femaleRankRule;
      let last: string | null = null;
      let counter = 0;
      let ban = 0;
      for (const s of list) {
        if (s.curBan !== last) {
          last = s.curBan;
          counter = 1;
          ban = Number(s.curBan) + rule;
          while (ban > k) ban -= k;
          if (ban < 1) ban += k;
        } else {
          counter++;
          ban = next(ban);
        }
        if (counter <= st.keepRank) fix(st, s, ban, counter);
      }
    } else if (criterion === 'BIRTHDAY' || criterion === 'ADDRESS') {
      let last: string | null = null;
      for (const s of list) {
        if (s.curBan === last) continue;
        last = s.curBan;
        fix(st, s, st.wrapBan(Number(s.curBan) + (male ? 0 : 1)), 1);
      }
    } else {
      // GRADE (and any criterion without a rule of its own).
      const rule = male ? Math.max(config.maleRankRule, 1) : Math.max(config.femaleRankRule, 2);
      const takenByRank = new Map<number, Set<number>>();
      let last: string | null = null;
      let lastBan = 0;
      for (const s of list) {
        if (s.udval2 < 1 || s.udval2 > st.keepRank) continue;
        const named = st.hasSamebanText(s);
        if (named && st.keepRank !== KEEP_ALL) continue;
        // The rotation continues from the class the previous student of the
        // same previous class finally took (after stepping past taken ranks).
        let ban = s.curBan !== last ? st.wrapBan(Number(s.curBan) + rule - 1) : next(lastBan);
        let taken = takenByRank.get(s.udval2);
        if (!taken) takenByRank.set(s.udval2, (taken = new Set()));
        for (let step = 0; step < k && taken.has(ban); step++) ban = next(ban);
        taken.add(ban);
        last = s.curBan;
        lastBan = ban;
        if (named) st.insertStudent(ban, s);
        else fix(st, s, ban, s.udval2);
      }
    }
  }
}

/** Counters with the classes 1..k, the previous-class counters and the caps of the general phase. */
export function initCounts(st: LegacyState): void {
  const k = st.k;
  // The class counters were created with 1..k at 0 (their walk runs k..1);
  // the fixed students are not counted here.
  const set = new LegacyHashSet();
  for (const s of st.banuploadlistReal) if (!isBlank(s.curBan)) set.add(s.curBan);
  st.totalCurBanCnt = Math.max(set.size, 1);
  const n = st.banuploadlistReal.length;
  const boys = st.banuploadlistReal.filter((s) => s.gender === 'M').length;
  st.maxAllFixedCnt = Math.ceil(n / k);
  st.minAllFixedCnt = Math.trunc((n - 1) / k);
  st.maxMFixedCnt = Math.ceil(boys / k);
  st.maxFFixedCnt = Math.ceil((n - boys) / k);
  st.mCurBanCntMax = Math.ceil(st.maxMFixedCnt / st.totalCurBanCnt);
  st.fCurBanCntMax = Math.ceil(st.maxFFixedCnt / st.totalCurBanCnt);
  const texts = set.values();
  for (let c = 1; c <= k; c++) {
    for (const text of texts) {
      const key = curBanKey(c, text);
      st.mCurBanCnt.put(key, 0);
      st.fCurBanCnt.put(key, 0);
      st.allCurBanCnt.put(key, 0);
    }
  }
}

/** Pass filter: 1 different-class requests, 2 full-name twins, 3 same-class requests, 4 everyone. */
function goFlagFor(st: LegacyState, pass: number, s: LegacyStudent): boolean {
  switch (pass) {
    case 1:
      return st.diffPairsOf.has(s.uploadNo);
    case 2:
      return st.inSameNameList.has(s.uploadNo);
    case 3:
      return st.samePairsOf.has(s.uploadNo);
    default:
      return true;
  }
}

const EQUAL3_WARNING = '균등3 배분 경고: 모든 반에 이미 균등3 학생이 있음 (최대 1명 제한) → 일반 배정: ';

function assignEqualList(st: LegacyState, list: readonly LegacyStudent[], pass: number): void {
  for (const s of list) {
    if (st.scoreFixed.has(s.uploadNo) || st.isPlaced(s.uploadNo) || !goFlagFor(st, pass, s)) continue;
    const partners = (st.samePairsOf.get(s.uploadNo) ?? [])
      .filter((p) => !st.isPlaced(p.otherNo))
      .map((p) => st.uploadNoMap.get(p.otherNo))
      .filter((p): p is LegacyStudent => p !== undefined);
    const group = [s, ...partners];
    let p1 = 0;
    let p2 = 0;
    let p3 = 0;
    for (const g of group) {
      p1 += reasonPoints(g.reason1);
      p2 += reasonPoints(g.reason2);
      p3 += reasonPoints(g.reason3);
    }
    let candidates: number[];
    if (s.reason1 !== null) {
      candidates = minValueKeys(st.banEqual1);
    } else if (s.reason2 !== null) {
      candidates = minValueKeysAmong(st.banEqual12, minValueKeys(st.banEqual2));
    } else {
      const free: number[] = [];
      for (let c = 1; c <= st.k; c++) if (st.banEqual3.get(c) === 0) free.push(c);
      candidates = minValueKeysAmong(st.banEqual12, free);
    }
    if (candidates.length === 0) {
      st.addLog(EQUAL3_WARNING + s.name);
      continue;
    }
    const ban = candidates[0];
    const add = (t: typeof st.banEqual1, v: number) => t.put(ban, t.getOrDefault(ban, 0) + v);
    add(st.banEqual1, p1);
    add(st.banEqual2, p2);
    add(st.banEqual3, p3);
    add(st.banEqual12, p1 + p2);
    add(st.banEqual123, p1 + p2 + p3);
    for (const g of group) {
      st.countInClass(ban, g);
      st.insertStudent(ban, g);
      st.banFixed.add(g.uploadNo);
      st.bumpCurBan(ban, g);
    }
  }
}

/** Places the equal-distribution students, four passes over the three lists. */
export function equalPhase(st: LegacyState): void {
  if (st.keepRank === KEEP_ALL) return;
  for (let pass = 1; pass <= 4; pass++) {
    assignEqualList(st, st.equalList1, pass);
    assignEqualList(st, st.equalList2, pass);
    assignEqualList(st, st.equalList3, pass);
  }
}

/** Classes of the placed entries (not the student, not fixed by rule) that share the student's name. */
function nameClasses(st: LegacyState, s: LegacyStudent, entries: readonly NameEntry[] | undefined, listed: boolean): Set<string> {
  const out = new Set<string>();
  if (!listed) return out;
  for (const e of entries ?? []) {
    if (e.uploadNo === s.uploadNo || st.scoreFixed.has(e.uploadNo)) continue;
    const r = st.placed(e.uploadNo);
    if (r) out.add(r.ban);
  }
  return out;
}

/** Places every remaining regular student: levels of head-count rules, tiers of previous-class rules. */
export function generalPhase(st: LegacyState): void {
  st.countStudentsByBanAndGender();
  if (st.keepRank === KEEP_ALL) return;
  const k = st.k;
  for (let pass = 1; pass <= 4; pass++) {
    for (const r of st.banuploadlistReal) {
      if (st.scoreFixed.has(r.uploadNo) || st.isPlaced(r.uploadNo) || !goFlagFor(st, pass, r)) continue;
      const diffClasses = new Set<string>();
      for (const p of st.diffPairsOf.get(r.uploadNo) ?? []) {
        const placed = st.placed(p.otherNo);
        if (placed) diffClasses.add(placed.ban);
      }
      const names = nameClasses(st, r, st.sameNamesOf.get(r.name), st.inSameNameList.has(r.uploadNo));
      const givens = nameClasses(st, r, st.softNamesOf.get(r.name.slice(-2)), st.inSoftNameList.has(r.uploadNo));

      const minTotal = minValueEntry(st.banStudentCnt)![1];
      const allEqual = allValuesEqual(st.banStudentCnt);
      const male = r.gender === 'M';
      const G = male ? st.banMStudentCnt : st.banFStudentCnt;
      const genderMin = minValueEntry(G)![1];
      const genderMax = male ? st.maxMFixedCnt : st.maxFFixedCnt;
      const P = male ? st.mCurBanCnt : st.fCurBanCnt;
      const p = r.curBan;
      const pAllMin = minPrevClassCount(st.allCurBanCnt, p, k);
      const pMin = minPrevClassCount(P, p, k);
      const pMax = male ? st.mCurBanCntMax : st.fCurBanCntMax;

      // The counts of each class, read once for the whole search.
      const gOf = new Int32Array(k + 1);
      const tOf = new Int32Array(k + 1);
      const allOf = new Int32Array(k + 1);
      const mineOf = new Int32Array(k + 1);
      const blocked = new Uint8Array(k + 1);
      const givenBlocked = new Uint8Array(k + 1);
      for (let c = 1; c <= k; c++) {
        gOf[c] = G.getOrDefault(c, 0);
        tOf[c] = st.banStudentCnt.getOrDefault(c, 0);
        const key = curBanKey(c, p);
        allOf[c] = st.allCurBanCnt.getOrDefault(key, 0);
        mineOf[c] = P.getOrDefault(key, 0);
        const ban = String(c);
        blocked[c] = diffClasses.has(ban) || names.has(ban) ? 1 : 0;
        givenBlocked[c] = givens.has(ban) ? 1 : 0;
      }

      let chosen = 0;
      search: for (let level = 1; level <= 5; level++) {
        for (let tier = 1; tier <= 4; tier++) {
          for (let c = 1; c <= k; c++) {
            const g = gOf[c];
            const t = tOf[c];
            if (g >= genderMax || t >= st.maxAllFixedCnt) continue;
            if (level <= 4 && blocked[c]) continue;
            if (st.config.softNameSplit && level === 1 && givenBlocked[c]) continue;
            const levelOk =
              level === 1
                ? (t < st.minAllFixedCnt || allEqual) && g === genderMin
                : level === 2
                  ? g === genderMin
                  : level === 3
                    ? g === genderMin + 1 || t === minTotal
                    : level === 4
                      ? g === genderMin + 2 || t === minTotal
                      : true;
            if (!levelOk) continue;
            const T = allOf[c];
            const L = mineOf[c];
            const tierOk =
              tier === 1
                ? T === pAllMin && L === pMin && L < pMax
                : tier === 2
                  ? T === pAllMin && L === pMin + 1 && L < pMax
                  : tier === 3
                    ? T === pAllMin && L < pMax
                    : true;
            if (!tierOk) continue;
            chosen = c;
            break search;
          }
        }
      }
      if (chosen === 0) chosen = minValueEntry(G)![0];

      place(st, r, chosen);
      for (const partner of st.samebanPartnersByText(r)) {
        if (st.isPlaced(partner.uploadNo)) continue;
        place(st, partner, chosen);
        st.banFixed.add(partner.uploadNo);
      }
      if (st.hasSamebanText(r)) st.banFixed.add(r.uploadNo);
    }
  }
}

function place(st: LegacyState, s: LegacyStudent, ban: number): void {
  st.insertStudent(ban, s);
  st.countInClass(ban, s);
  st.bumpCurBan(ban, s);
}
