// The optimiser's cost vector: 14 terms compared lexicographically, from the
// hardest rules (even spread of attribute students, requests, class sizes,
// genders) to the softest (previous classes, names, class averages).
//
// `CostModel` keeps the class state of a placement in flat typed arrays and
// judges a move of a few students by a partial evaluation restricted to the
// classes and keys the move touches, so a candidate change allocates nothing.

import { birthDayNumber } from './dates';
import { classOf, type StudentToBan } from './classMap';
import { isRegular } from './students';
import { sameClassRoots, type EngineStudent } from './input';

export const TERM_NAMES = [
  'EQ', 'REQ', 'HEAD', 'GENDER', 'EQP', 'EQ2', 'RULE',
  'SPREADG', 'SPREAD', 'SPECIAL', 'AVG', 'GIVEN', 'AVG2', 'SQ',
] as const;
export const TERM_COUNT = 14;

export const T_EQ = 0;
export const T_REQ = 1;
export const T_HEAD = 2;
export const T_GENDER = 3;
export const T_EQP = 4;
export const T_EQ2 = 5;
export const T_RULE = 6;
export const T_SPREADG = 7;
export const T_SPREAD = 8;
export const T_SPECIAL = 9;
export const T_AVG = 10;
export const T_GIVEN = 11;
export const T_AVG2 = 12;
export const T_SQ = 13;

/** The cost vector as stored and compared: 14 numbers in priority order. */
export type CostVector = number[];

/** Tolerance of the last term (SQ), the only one that is not a whole number. */
export const SQ_EPSILON = 1e-9;

export type ValueBasis = 'SCORE' | 'BIRTH';

/** How much of a delta `peekMove` and `peekSwap` compute. */
export type PeekMode = 0 | 1 | 2;
export const PEEK_FULL: PeekMode = 0;
export const PEEK_LAZY: PeekMode = 1;
export const PEEK_EAGER: PeekMode = 2;

export interface CostOptions {
  classCount: number;
  /** Whose class means are balanced: scores, or birth days then scores. */
  basis?: ValueBasis;
  /** Count the spread of address keys. */
  address?: boolean;
  /** Ids of user groups; every other group counts as an automatic group. */
  userGroupIds?: Iterable<number>;
}

/** Attribute values per student; see `attributeValues`. */
export const ATTR_COUNT = 11;
const ATTR_EQ = [0, 1, 2];
const ATTR_EQ2 = [3, 4, 5, 6, 7];
const ATTR_EQP = [8, 9, 10];
const ATTR_SPECIAL = 2;
/** The term each attribute value feeds. */
const ATTR_TERM = Uint8Array.from([0, 0, 0, 5, 5, 5, 5, 5, 4, 4, 4]);

/** The 11 attribute values of a student, written into `out` at `at`. */
function attributeValues(
  s: Pick<EngineStudent, 'guideScore' | 'studyScore' | 'specialEdu'>,
  out: Int32Array | number[],
  at = 0,
): void {
  const g = Number(s.guideScore) || 0;
  const st = Number(s.studyScore) || 0;
  const sp = s.specialEdu ? 1 : 0;
  const v1 = g > 0 ? 1 : 0;
  const v2 = st > 0 ? 1 : 0;
  const v9 = Math.max(0, Math.min(g, 3));
  const v10 = Math.max(0, Math.min(st, 3));
  out[at] = v1;
  out[at + 1] = v2;
  out[at + 2] = sp;
  out[at + 3] = g >= 2 ? 1 : 0;
  out[at + 4] = g >= 3 ? 1 : 0;
  out[at + 5] = st >= 2 ? 1 : 0;
  out[at + 6] = st >= 3 ? 1 : 0;
  out[at + 7] = v1 + v2 + sp;
  out[at + 8] = v9;
  out[at + 9] = v10;
  out[at + 10] = v9 + v10 + sp;
}

/**
 * The smallest power of ten (up to 10^6) that turns every value into a whole
 * number exactly representable in sums; 1 when there is none.
 */
function decimalScale(values: readonly number[]): number {
  for (let d = 0, scale = 1; d <= 6; d++, scale *= 10) {
    let ok = true;
    for (const v of values) {
      const x = v * scale;
      const r = Math.round(x);
      if (Math.abs(x - r) > 1e-7 * Math.max(1, Math.abs(x)) || Math.abs(r) > 2 ** 40) {
        ok = false;
        break;
      }
    }
    if (ok) return scale;
  }
  return 1;
}

function outOfRange(x: number, lo: number, hi: number): number {
  return x < lo ? lo - x : x > hi ? x - hi : 0;
}

/** Round to the nearest whole number, halves upwards. */
function roundHalfUp(x: number): number {
  return Math.floor(x + 0.5);
}

/**
 * True when a cost delta makes the placement better: the first term that is
 * not zero decides; the last term counts only beyond a tolerance.
 */
export function isBetterCost(delta: ArrayLike<number>): boolean {
  for (let t = 0; t < T_SQ; t++) {
    const d = delta[t];
    if (d < 0) return true;
    if (d > 0) return false;
  }
  return delta[T_SQ] < -SQ_EPSILON;
}

/** Lexicographic order of two cost vectors (-1, 0, 1), the last term with its tolerance. */
export function compareCost(a: ArrayLike<number>, b: ArrayLike<number>): number {
  const n = Math.min(a.length, b.length);
  for (let t = 0; t < n; t++) {
    const tol = t === T_SQ ? SQ_EPSILON : 0;
    if (a[t] < b[t] - tol) return -1;
    if (a[t] > b[t] + tol) return 1;
  }
  return 0;
}

// Key families and the term each feeds.
const FAMILY_PREV = 0;
const FAMILY_PREV_GENDER = 1;
const FAMILY_ADDRESS = 2;
const FAMILY_NAME = 3;
const FAMILY_GIVEN = 4;
const FAMILY_GROUP = 5;

interface PickedStudent {
  row: EngineStudent;
  /** Position in the input rows. */
  pos: number;
  cls: number;
}

/** Optimised students, id ascending; the first row of a repeated id wins. */
function pickOptimised(rows: readonly EngineStudent[], mapping: StudentToBan, k: number): PickedStudent[] {
  const seen = new Set<number>();
  const picked: PickedStudent[] = [];
  rows.forEach((row, pos) => {
    if (seen.has(row.id)) return;
    seen.add(row.id);
    if (row.excluded || !isRegular(row)) return;
    const c = classOf(mapping, row.id);
    if (c === null || !Number.isInteger(c) || c < 1 || c > k) return;
    picked.push({ row, pos, cls: c });
  });
  picked.sort((a, b) => a.row.id - b.row.id);
  return picked;
}

/** The attribute values of each student (n x 11), its signature, and a student of each signature. */
function attributeProfiles(rows: readonly EngineStudent[]): { attr: Int32Array; attrSig: Int32Array; sigStudent: Int32Array } {
  const n = rows.length;
  const attr = new Int32Array(n * ATTR_COUNT);
  for (let i = 0; i < n; i++) attributeValues(rows[i], attr, i * ATTR_COUNT);
  const attrSig = new Int32Array(n);
  const signatures = new Map<string, number>();
  for (let i = 0; i < n; i++) {
    const key = attr.subarray(i * ATTR_COUNT, (i + 1) * ATTR_COUNT).join(',');
    let sig = signatures.get(key);
    if (sig === undefined) signatures.set(key, (sig = signatures.size));
    attrSig[i] = sig;
  }
  const sigStudent = new Int32Array(signatures.size);
  for (let i = n - 1; i >= 0; i--) sigStudent[attrSig[i]] = i;
  return { attr, attrSig, sigStudent };
}

interface ValueTable {
  valueKinds: number;
  /** n x 2 values, scaled. */
  val: Float64Array;
  hasVal: Uint8Array;
  scale: Float64Array;
  unit0: number;
  scoreMean: number;
}

/** The values whose class means are balanced. */
function valueTable(rows: readonly EngineStudent[], basis: ValueBasis): ValueTable {
  const n = rows.length;
  const val = new Float64Array(n * 2);
  const hasVal = new Uint8Array(n * 2);
  let scoreCount = 0;
  for (let i = 0; i < n; i++) {
    const row = rows[i];
    const score = typeof row.scoreTotal === 'number' && Number.isFinite(row.scoreTotal) ? row.scoreTotal : null;
    if (score !== null) scoreCount++;
    if (basis === 'SCORE') {
      if (score !== null) {
        val[i * 2] = score;
        hasVal[i * 2] = 1;
      }
    } else {
      const day = birthDayNumber(row.birth);
      if (day !== null) {
        val[i * 2] = day;
        hasVal[i * 2] = 1;
      }
      if (score !== null) {
        val[i * 2 + 1] = score;
        hasVal[i * 2 + 1] = 1;
      }
    }
  }
  // Values are kept as exact scaled integers where possible, so class sums
  // do not drift as students come and go and a placement's cost does not
  // depend on the order in which it was reached.
  const scale = new Float64Array(2).fill(1);
  for (let v = 0; v < 2; v++) {
    const values: number[] = [];
    for (let i = 0; i < n; i++) if (hasVal[i * 2 + v]) values.push(val[i * 2 + v]);
    const sc = decimalScale(values);
    scale[v] = sc;
    if (sc !== 1) {
      for (let i = 0; i < n; i++) {
        if (hasVal[i * 2 + v]) val[i * 2 + v] = Math.round(val[i * 2 + v] * sc);
      }
    }
  }
  // Mean of all scores, in the scaled units of the SCORE kind.
  let scaledSum = 0;
  for (let i = 0; i < n; i++) if (hasVal[i * 2]) scaledSum += val[i * 2];
  return {
    valueKinds: basis === 'BIRTH' ? 2 : 1,
    val,
    hasVal,
    scale,
    unit0: basis === 'SCORE' ? 0.1 : 30,
    scoreMean: scoreCount > 0 && basis === 'SCORE' ? scaledSum / scoreCount : 0,
  };
}

/** Partners named in a request or naming the student, both directions, as CSR lists in roster order. */
function partnerLists(
  rows: readonly EngineStudent[],
  ids: Int32Array,
  rowPos: Int32Array,
): { sameStart: Int32Array; sameList: Int32Array; diffStart: Int32Array; diffList: Int32Array } {
  const n = rows.length;
  const indexOf = new Map<number, number>();
  for (let i = 0; i < n; i++) indexOf.set(ids[i], i);
  const samePartners: Set<number>[] = Array.from({ length: n }, () => new Set<number>());
  const diffPartners: Set<number>[] = Array.from({ length: n }, () => new Set<number>());
  for (let i = 0; i < n; i++) {
    const row = rows[i];
    for (const other of row.sameBanIds ?? []) {
      const j = indexOf.get(other);
      if (j === undefined || j === i) continue;
      samePartners[i].add(j);
      samePartners[j].add(i);
    }
    for (const other of row.diffBanIds ?? []) {
      const j = indexOf.get(other);
      if (j === undefined || j === i) continue;
      diffPartners[i].add(j);
      diffPartners[j].add(i);
    }
  }
  const byRow = (a: number, b: number) => rowPos[a] - rowPos[b];
  const csr = (lists: Set<number>[]): [Int32Array, Int32Array] => {
    const start = new Int32Array(n + 1);
    for (let i = 0; i < n; i++) start[i + 1] = start[i] + lists[i].size;
    const list = new Int32Array(start[n]);
    for (let i = 0; i < n; i++) list.set([...lists[i]].sort(byRow), start[i]);
    return [start, list];
  };
  const [sameStart, sameList] = csr(samePartners);
  const [diffStart, diffList] = csr(diffPartners);
  return { sameStart, sameList, diffStart, diffList };
}

interface KeySpace {
  family: Uint8Array;
  term: Uint8Array;
  total: Int32Array;
  low: Int32Array;
  high: Int32Array;
  nameKey: Int32Array;
  /** Keys of each student (CSR): REQ-term keys, other live keys, keys held by the student alone. */
  start: Int32Array;
  list: Int32Array;
  reqEnd: Int32Array;
  liveEnd: Int32Array;
  groupStart: Int32Array;
  groupList: Int32Array;
  /** Most live keys after the REQ-term keys of one student. */
  maxLive: number;
}

/**
 * The keys of all families in one flat space. Full names and automatic
 * groups count once per same-request set: only the lowest id of a set
 * carrying the name or group counts.
 */
function keySpace(rows: readonly EngineStudent[], k: number, useAddress: boolean, userGroups: ReadonlySet<number>): KeySpace {
  const n = rows.length;
  const roots = sameClassRoots(rows);
  const keyIndex = new Map<string, number>();
  const families: number[] = [];
  const terms: number[] = [];
  const studentKeys: number[][] = [];
  const studentGroups: number[][] = [];
  const nameKey = new Int32Array(n).fill(-1);
  const countedInSet = new Set<string>();
  const keyOf = (family: number, text: string, term: number): number => {
    const full = family + '\u0000' + text;
    let q = keyIndex.get(full);
    if (q === undefined) {
      q = families.length;
      keyIndex.set(full, q);
      families.push(family);
      terms.push(term);
    }
    return q;
  };
  for (let i = 0; i < n; i++) {
    const row = rows[i];
    const keys: number[] = [];
    const groups: number[] = [];
    const root = roots.get(row.id);
    const onceInSet = (tag: string): boolean => {
      if (root === undefined) return true;
      const mark = root + '\u0000' + tag;
      if (countedInSet.has(mark)) return false;
      countedInSet.add(mark);
      return true;
    };
    if (row.prevClass !== null && row.prevClass !== undefined) {
      const prev = String(row.prevClass);
      keys.push(keyOf(FAMILY_PREV, prev, T_SPREAD));
      keys.push(keyOf(FAMILY_PREV_GENDER, prev + '\u0000' + row.gender, T_SPREADG));
    }
    if (useAddress) {
      const address = (row.address ?? '').replace(/\s/g, '');
      if (address !== '') keys.push(keyOf(FAMILY_ADDRESS, address, T_SPREAD));
    }
    const name = (row.name ?? '').replace(/\s/g, '');
    if (onceInSet('n' + name)) {
      const q = keyOf(FAMILY_NAME, name, T_RULE);
      keys.push(q);
      nameKey[i] = q;
    }
    if (name.length >= 2) keys.push(keyOf(FAMILY_GIVEN, name.slice(-2), T_GIVEN));
    const groupIds = [...new Set(row.groupIds ?? [])];
    for (const g of groupIds) {
      const user = userGroups.has(g);
      if (!user && !onceInSet('g' + g)) continue;
      const q = keyOf(FAMILY_GROUP, String(g), user ? T_REQ : T_RULE);
      keys.push(q);
      groups.push(q);
    }
    studentKeys.push(keys);
    studentGroups.push(groups.sort((a, b) => a - b));
  }
  const Q = families.length;
  const family = Uint8Array.from(families);
  const term = Uint8Array.from(terms);
  const total = new Int32Array(Q);
  const low = new Int32Array(Q);
  const high = new Int32Array(Q);
  const start = new Int32Array(n + 1);
  const groupStart = new Int32Array(n + 1);
  for (let i = 0; i < n; i++) {
    start[i + 1] = start[i] + studentKeys[i].length;
    groupStart[i + 1] = groupStart[i] + studentGroups[i].length;
  }
  const list = new Int32Array(start[n]);
  const reqEnd = new Int32Array(n);
  const groupList = new Int32Array(groupStart[n]);
  for (let i = 0; i < n; i++) {
    // Keys feeding REQ (user groups) first, so a staged delta can judge them early.
    const ordered = [...studentKeys[i].filter((q) => terms[q] === T_REQ), ...studentKeys[i].filter((q) => terms[q] !== T_REQ)];
    list.set(ordered, start[i]);
    reqEnd[i] = start[i] + studentKeys[i].filter((q) => terms[q] === T_REQ).length;
    groupList.set(studentGroups[i], groupStart[i]);
    for (const q of studentKeys[i]) total[q]++;
  }
  for (let q = 0; q < Q; q++) {
    const rangeMode = family[q] === FAMILY_PREV || family[q] === FAMILY_PREV_GENDER || family[q] === FAMILY_ADDRESS;
    low[q] = rangeMode ? Math.floor(total[q] / k) : 0;
    high[q] = Math.ceil(total[q] / k);
  }
  // A key held by one student alone never leaves its bounds (k >= 2): such keys go last.
  const liveEnd = new Int32Array(n);
  let maxLive = 0;
  for (let i = 0; i < n; i++) {
    const from = reqEnd[i];
    const rest = Array.from(list.subarray(from, start[i + 1]));
    const live = k < 2 ? rest : rest.filter((q) => total[q] >= 2);
    const dead = k < 2 ? [] : rest.filter((q) => total[q] < 2);
    list.set([...live, ...dead], from);
    liveEnd[i] = from + live.length;
    maxLive = Math.max(maxLive, live.length);
  }
  return { family, term, total, low, high, nameKey, start, list, reqEnd, liveEnd, groupStart, groupList, maxLive };
}

/** The live keys of each student (positions reqEnd..liveEnd of the key list) ordered by the term they feed. */
function liveKeysByTerm(
  list: Int32Array,
  reqEnd: Int32Array,
  liveEnd: Int32Array,
  term: Uint8Array,
): { list: Int32Array; ruleEnd: Int32Array; spreadgEnd: Int32Array; spreadEnd: Int32Array } {
  const n = reqEnd.length;
  const out = new Int32Array(list.length);
  const ruleEnd = new Int32Array(n);
  const spreadgEnd = new Int32Array(n);
  const spreadEnd = new Int32Array(n);
  for (let i = 0; i < n; i++) {
    let at = reqEnd[i];
    for (const wanted of [T_RULE, T_SPREADG, T_SPREAD, T_GIVEN]) {
      for (let p = reqEnd[i]; p < liveEnd[i]; p++) if (term[list[p]] === wanted) out[at++] = list[p];
      if (wanted === T_RULE) ruleEnd[i] = at;
      else if (wanted === T_SPREADG) spreadgEnd[i] = at;
      else if (wanted === T_SPREAD) spreadEnd[i] = at;
    }
    if (at !== liveEnd[i]) throw new Error('live key of an unexpected term');
  }
  return { list: out, ruleEnd, spreadgEnd, spreadEnd };
}

/**
 * The placement being optimised: profiles of the optimised students (regular,
 * not excluded, placed; index order = id ascending) and the class state.
 */
export class CostModel {
  readonly n: number;
  readonly k: number;
  readonly basis: ValueBasis;
  /** Engine row of each index. */
  readonly rows: EngineStudent[];
  readonly ids: Int32Array;
  /** Position of each index in the input rows (the roster order). */
  readonly rowPos: Int32Array;
  readonly male: Uint8Array;
  /** n x 11 attribute values. */
  readonly attr: Int32Array;
  /** Class of each index, 1..k. */
  readonly cls: Int32Array;
  /** Number of boys among the optimised students. */
  readonly boysTotal: number;

  // Values whose means are balanced: kind 0 is the AVG kind (score under
  // SCORE, birth day under BIRTH); kind 1 is the score under BIRTH.
  readonly valueKinds: number;
  readonly val: Float64Array;
  readonly hasVal: Uint8Array;
  private readonly unit0: number;
  /** Scale of each value kind: values are stored multiplied by it. */
  private readonly scale: Float64Array;
  private readonly scoreMean: number;

  // Keys: one flat space over all families.
  readonly keyCount: number;
  readonly keyTerm: Uint8Array;
  readonly keyFamily: Uint8Array;
  readonly keyLow: Int32Array;
  readonly keyHigh: Int32Array;
  readonly keyTotal: Int32Array;
  private readonly keyStamp: Int32Array;
  /** Per key and class: keys x (k + 1). */
  readonly counts: Int32Array;
  /** Keys of each student (CSR). */
  readonly keyStart: Int32Array;
  readonly keyList: Int32Array;
  /** End of each student's REQ-term keys within its key list (they come first). */
  readonly reqKeyEnd: Int32Array;
  /**
   * End of each student's live keys: after the REQ-term keys come the other
   * keys held by two or more students, then those held by the student alone,
   * whose count can never leave its bounds (k >= 2) and so never changes a term.
   */
  readonly liveKeyEnd: Int32Array;
  /**
   * Each student's live keys again, at the same positions, ordered by the
   * term they feed (RULE, SPREADG, SPREAD, then GIVEN), with the end of
   * the RULE, SPREADG and SPREAD keys.
   */
  private readonly liveByTerm: Int32Array;
  private readonly liveRuleEnd: Int32Array;
  private readonly liveSpreadgEnd: Int32Array;
  private readonly liveSpreadEnd: Int32Array;
  /** Students with equal attribute values share a signature. */
  readonly attrSig: Int32Array;
  /** Number of distinct signatures. */
  readonly sigCount: number;
  /** A student of each signature. */
  private readonly sigStudent: Int32Array;
  /** Per ordered pair of signatures: the attributes that differ and by how much (pairs), built on demand. */
  private readonly sigDiffs: (Int32Array | undefined)[] = [];
  /**
   * Per class c and ordered pair of signatures (a, b): the changes of EQ,
   * EQP, EQ2 and SPECIAL in c when it gives a student of signature a for
   * one of b (four numbers from 4 x the entry). Built on demand; an entry
   * holds while its class keeps the version stored with it (plus one).
   */
  private readonly tradeStamp: Int32Array;
  private readonly tradeTerms: Int32Array;
  /** SPECIAL of the first stage judged last by `swapFirstVerdict`. */
  firstSpecial = 0;
  /** Full-name key of each student, -1 when it carries none. */
  readonly nameKey: Int32Array;
  /** Group keys of each student (CSR), as counted for it. */
  readonly groupStart: Int32Array;
  readonly groupList: Int32Array;

  /** Same and different partners of each student (CSR, in roster order). */
  readonly sameStart: Int32Array;
  readonly sameList: Int32Array;
  readonly diffStart: Int32Array;
  readonly diffList: Int32Array;

  // Class state.
  readonly size: Int32Array;
  readonly boys: Int32Array;
  readonly attrSum: Int32Array;
  readonly valSum: Float64Array;
  readonly valCnt: Int32Array;
  readonly attrLow: Int32Array;
  readonly attrHigh: Int32Array;
  private readonly headLow: number;
  private readonly headHigh: number;
  private readonly boyLow: number;
  private readonly boyHigh: number;
  private readonly girlLow: number;
  private readonly girlHigh: number;

  // The source student of swaps prepared by `prepareSwapSource`: per live
  // key (marked in srcStamp, numbered in srcSlot) and class c its key term's
  // change when it goes to c, and per class the sums of these by term.
  private srcStudent = -1;
  private srcVersion = -1;
  private srcEpoch = 0;
  private readonly srcStamp: Int32Array;
  private readonly srcSlot: Int32Array;
  private readonly srcDelta: Float64Array;
  private readonly srcSum: Float64Array;

  // Scratch of the partial evaluation.
  private epoch = 0;
  private readonly classStamp: Int32Array;
  private readonly moveStamp: Int32Array;
  private readonly affClasses: Int32Array;
  private affCount = 0;
  private keyScratch: Int32Array;
  private keyScratchCount = 0;
  private readonly before = new Float64Array(TERM_COUNT);
  private readonly after = new Float64Array(TERM_COUNT);

  constructor(rows: readonly EngineStudent[], mapping: StudentToBan, options: CostOptions) {
    const k = Math.max(1, Math.floor(options.classCount));
    this.k = k;
    const K1 = k + 1;
    this.basis = options.basis === 'BIRTH' ? 'BIRTH' : 'SCORE';

    const picked = pickOptimised(rows, mapping, k);
    const n = picked.length;
    this.n = n;
    this.rows = picked.map((p) => p.row);
    this.ids = Int32Array.from(picked, (p) => p.row.id);
    this.rowPos = Int32Array.from(picked, (p) => p.pos);
    this.cls = Int32Array.from(picked, (p) => p.cls);
    this.male = Uint8Array.from(picked, (p) => (p.row.gender === 'M' ? 1 : 0));
    let boysTotal = 0;
    for (let i = 0; i < n; i++) boysTotal += this.male[i];
    this.boysTotal = boysTotal;

    const profile = attributeProfiles(this.rows);
    this.attr = profile.attr;
    this.attrSig = profile.attrSig;
    this.sigCount = profile.sigStudent.length;
    this.sigStudent = profile.sigStudent;

    const values = valueTable(this.rows, this.basis);
    this.valueKinds = values.valueKinds;
    this.val = values.val;
    this.hasVal = values.hasVal;
    this.scale = values.scale;
    this.unit0 = values.unit0;
    this.scoreMean = values.scoreMean;

    const partners = partnerLists(this.rows, this.ids, this.rowPos);
    this.sameStart = partners.sameStart;
    this.sameList = partners.sameList;
    this.diffStart = partners.diffStart;
    this.diffList = partners.diffList;

    const keys = keySpace(this.rows, k, options.address === true, new Set<number>(options.userGroupIds ?? []));
    const Q = keys.family.length;
    this.keyCount = Q;
    this.keyFamily = keys.family;
    this.keyTerm = keys.term;
    this.keyTotal = keys.total;
    this.keyLow = keys.low;
    this.keyHigh = keys.high;
    this.nameKey = keys.nameKey;
    this.keyStart = keys.start;
    this.keyList = keys.list;
    this.reqKeyEnd = keys.reqEnd;
    this.liveKeyEnd = keys.liveEnd;
    this.groupStart = keys.groupStart;
    this.groupList = keys.groupList;
    this.keyStamp = new Int32Array(Q);
    const byTerm = liveKeysByTerm(keys.list, keys.reqEnd, keys.liveEnd, keys.term);
    this.liveByTerm = byTerm.list;
    this.liveRuleEnd = byTerm.ruleEnd;
    this.liveSpreadgEnd = byTerm.spreadgEnd;
    this.liveSpreadEnd = byTerm.spreadEnd;
    this.keyScratch = new Int32Array(Math.max(16, Q));
    this.srcStamp = new Int32Array(Q);
    this.srcSlot = new Int32Array(Q);
    this.srcDelta = new Float64Array(Math.max(1, keys.maxLive) * K1);
    this.srcSum = new Float64Array(K1 * TERM_COUNT);

    // Class state.
    this.size = new Int32Array(K1);
    this.boys = new Int32Array(K1);
    this.attrSum = new Int32Array(K1 * ATTR_COUNT);
    this.valSum = new Float64Array(K1 * 2);
    this.valCnt = new Int32Array(K1 * 2);
    this.counts = new Int32Array(Q * K1);
    for (let i = 0; i < n; i++) this.enter(i, this.cls[i]);

    const attrTotal = new Int32Array(ATTR_COUNT);
    for (let i = 0; i < n; i++) for (let d = 0; d < ATTR_COUNT; d++) attrTotal[d] += this.attr[i * ATTR_COUNT + d];
    this.attrLow = attrTotal.map((t) => Math.floor(t / k));
    this.attrHigh = attrTotal.map((t) => Math.ceil(t / k));
    this.headLow = Math.floor(n / k);
    this.headHigh = Math.ceil(n / k);
    this.boyLow = Math.floor(boysTotal / k);
    this.boyHigh = Math.ceil(boysTotal / k);
    this.girlLow = Math.floor((n - boysTotal) / k);
    this.girlHigh = Math.ceil((n - boysTotal) / k);

    this.classVersion = new Int32Array(K1);
    this.tradeStamp = new Int32Array(K1 * this.sigCount * this.sigCount);
    this.tradeTerms = new Int32Array(K1 * this.sigCount * this.sigCount * 4);
    this.classStamp = new Int32Array(K1);
    this.moveStamp = new Int32Array(n);
    this.affClasses = new Int32Array(K1);
  }

  /** Index of a student id, or -1 when it is not optimised. */
  indexOfId(id: number): number {
    // Ids are ascending: binary search.
    let lo = 0;
    let hi = this.n - 1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      const v = this.ids[mid];
      if (v === id) return mid;
      if (v < id) lo = mid + 1;
      else hi = mid - 1;
    }
    return -1;
  }

  private enter(i: number, c: number): void {
    const K1 = this.k + 1;
    this.cls[i] = c;
    this.size[c]++;
    this.boys[c] += this.male[i];
    const a = i * ATTR_COUNT;
    const b = c * ATTR_COUNT;
    for (let d = 0; d < ATTR_COUNT; d++) this.attrSum[b + d] += this.attr[a + d];
    for (let v = 0; v < 2; v++) {
      if (this.hasVal[i * 2 + v]) {
        this.valSum[c * 2 + v] += this.val[i * 2 + v];
        this.valCnt[c * 2 + v]++;
      }
    }
    for (let p = this.keyStart[i], e = this.keyStart[i + 1]; p < e; p++) this.counts[this.keyList[p] * K1 + c]++;
  }

  private leave(i: number): void {
    const K1 = this.k + 1;
    const c = this.cls[i];
    this.size[c]--;
    this.boys[c] -= this.male[i];
    const a = i * ATTR_COUNT;
    const b = c * ATTR_COUNT;
    for (let d = 0; d < ATTR_COUNT; d++) this.attrSum[b + d] -= this.attr[a + d];
    for (let v = 0; v < 2; v++) {
      if (this.hasVal[i * 2 + v]) {
        this.valSum[c * 2 + v] -= this.val[i * 2 + v];
        this.valCnt[c * 2 + v]--;
      }
    }
    for (let p = this.keyStart[i], e = this.keyStart[i + 1]; p < e; p++) this.counts[this.keyList[p] * K1 + c]--;
  }

  /** Counts the changes of the placement; anything derived from the class state holds while it stays. */
  version = 0;

  /** Per class: the `version` of its last change (a student entered or left it). */
  readonly classVersion: Int32Array;

  /** Moves one student without evaluating anything. */
  moveRaw(i: number, c: number): void {
    const from = this.cls[i];
    if (from === c) return;
    const version = ++this.version;
    this.classVersion[from] = version;
    this.classVersion[c] = version;
    this.leave(i);
    this.enter(i, c);
  }

  /** Count of a key in a class. */
  countOf(q: number, c: number): number {
    return this.counts[q * (this.k + 1) + c];
  }

  // ---- Evaluation ----

  private addClassTerms(c: number, out: Float64Array): void {
    const base = c * ATTR_COUNT;
    const sum = this.attrSum;
    let eq = 0;
    for (const d of ATTR_EQ) eq += outOfRange(sum[base + d], this.attrLow[d], this.attrHigh[d]);
    let eqp = 0;
    for (const d of ATTR_EQP) eqp += outOfRange(sum[base + d], this.attrLow[d], this.attrHigh[d]);
    let eq2 = 0;
    for (const d of ATTR_EQ2) eq2 += outOfRange(sum[base + d], this.attrLow[d], this.attrHigh[d]);
    const size = this.size[c];
    const boys = this.boys[c];
    out[T_EQ] += eq;
    out[T_EQP] += eqp;
    out[T_EQ2] += eq2;
    out[T_HEAD] += outOfRange(size, this.headLow, this.headHigh);
    out[T_GENDER] +=
      outOfRange(boys, this.boyLow, this.boyHigh) + outOfRange(size - boys, this.girlLow, this.girlHigh);
    if (sum[base + ATTR_SPECIAL] > 0 && size > this.headLow) out[T_SPECIAL] += size - this.headLow;
  }

  private addKeyTerm(q: number, c: number, out: Float64Array): void {
    const count = this.counts[q * (this.k + 1) + c];
    const lo = this.keyLow[q];
    const hi = this.keyHigh[q];
    if (count < lo) out[this.keyTerm[q]] += lo - count;
    else if (count > hi) out[this.keyTerm[q]] += count - hi;
  }

  /** AVG-style term of one value kind over all classes. */
  private spreadOfMeans(kind: number, unit: number): number {
    let hi = -Infinity;
    let lo = Infinity;
    for (let c = 1; c <= this.k; c++) {
      const cnt = this.valCnt[c * 2 + kind];
      if (cnt === 0) continue;
      const mean = this.valSum[c * 2 + kind] / cnt;
      if (mean > hi) hi = mean;
      if (mean < lo) lo = mean;
    }
    if (hi === -Infinity) return 0;
    return roundHalfUp((hi - lo) / this.scale[kind] / unit);
  }

  private sqOfClass(c: number): number {
    const cnt = this.valCnt[c * 2];
    if (cnt === 0) return 0;
    const d = (this.valSum[c * 2] / cnt - this.scoreMean) / this.scale[0];
    return d * d;
  }

  /** The full cost vector of the current placement. */
  evaluate(): CostVector {
    const out = new Float64Array(TERM_COUNT);
    if (this.n === 0) return Array.from(out);
    for (let c = 1; c <= this.k; c++) this.addClassTerms(c, out);
    for (let q = 0; q < this.keyCount; q++) for (let c = 1; c <= this.k; c++) this.addKeyTerm(q, c, out);
    for (let i = 0; i < this.n; i++) {
      const ci = this.cls[i];
      for (let p = this.sameStart[i], e = this.sameStart[i + 1]; p < e; p++) {
        const j = this.sameList[p];
        if (j > i && this.cls[j] !== ci) out[T_REQ]++;
      }
      for (let p = this.diffStart[i], e = this.diffStart[i + 1]; p < e; p++) {
        const j = this.diffList[p];
        if (j > i && this.cls[j] === ci) out[T_REQ]++;
      }
    }
    out[T_AVG] = this.spreadOfMeans(0, this.unit0);
    if (this.basis === 'BIRTH') {
      out[T_AVG2] = this.spreadOfMeans(1, 0.1);
    } else {
      let sq = 0;
      for (let c = 1; c <= this.k; c++) sq += this.sqOfClass(c);
      out[T_SQ] = sq;
    }
    return Array.from(out);
  }

  private partial(count: number, movers: ArrayLike<number>, out: Float64Array): void {
    out.fill(0);
    const aff = this.affClasses;
    for (let a = 0; a < this.affCount; a++) this.addClassTerms(aff[a], out);
    const keys = this.keyScratch;
    for (let p = 0; p < this.keyScratchCount; p++) {
      const q = keys[p];
      for (let a = 0; a < this.affCount; a++) this.addKeyTerm(q, aff[a], out);
    }
    const epoch = this.epoch;
    let req = 0;
    for (let m = 0; m < count; m++) {
      const i = movers[m];
      const ci = this.cls[i];
      for (let p = this.sameStart[i], e = this.sameStart[i + 1]; p < e; p++) {
        const j = this.sameList[p];
        if (this.moveStamp[j] === epoch && j < i) continue;
        if (this.cls[j] !== ci) req++;
      }
      for (let p = this.diffStart[i], e = this.diffStart[i + 1]; p < e; p++) {
        const j = this.diffList[p];
        if (this.moveStamp[j] === epoch && j < i) continue;
        if (this.cls[j] === ci) req++;
      }
    }
    out[T_REQ] += req;
    out[T_AVG] = this.spreadOfMeans(0, this.unit0);
    if (this.basis === 'BIRTH') {
      out[T_AVG2] = this.spreadOfMeans(1, 0.1);
    } else {
      // The overall mean is fixed, so only the affected classes change SQ.
      let sq = 0;
      for (let a = 0; a < this.affCount; a++) sq += this.sqOfClass(aff[a]);
      out[T_SQ] = sq;
    }
  }

  /**
   * Applies a move of `count` students to their targets and writes the cost
   * difference (after minus before) into `delta` and each student's former
   * class into `from`. The move stays applied; `undo` reverses it.
   */
  delta(
    movers: ArrayLike<number>,
    targets: ArrayLike<number>,
    count: number,
    delta: Float64Array,
    from: Int32Array,
  ): void {
    const epoch = ++this.epoch;
    this.affCount = 0;
    this.keyScratchCount = 0;
    for (let m = 0; m < count; m++) {
      const i = movers[m];
      this.moveStamp[i] = epoch;
      const c0 = this.cls[i];
      const c1 = targets[m];
      if (this.classStamp[c0] !== epoch) {
        this.classStamp[c0] = epoch;
        this.affClasses[this.affCount++] = c0;
      }
      if (this.classStamp[c1] !== epoch) {
        this.classStamp[c1] = epoch;
        this.affClasses[this.affCount++] = c1;
      }
      for (let p = this.keyStart[i], e = this.keyStart[i + 1]; p < e; p++) {
        const q = this.keyList[p];
        if (this.keyStamp[q] !== epoch) {
          this.keyStamp[q] = epoch;
          this.keyScratch[this.keyScratchCount++] = q;
        }
      }
    }
    this.partial(count, movers, this.before);
    for (let m = 0; m < count; m++) {
      const i = movers[m];
      from[m] = this.cls[i];
      this.moveRaw(i, targets[m]);
    }
    this.partial(count, movers, this.after);
    for (let t = 0; t < TERM_COUNT; t++) delta[t] = this.after[t] - this.before[t];
  }

  /** Puts moved students back into the classes recorded by `delta`. */
  undo(movers: ArrayLike<number>, from: ArrayLike<number>, count: number): void {
    for (let m = count - 1; m >= 0; m--) this.moveRaw(movers[m], from[m]);
  }

  // ---- Deltas of a single move or swap, computed without changing anything ----

  private readonly dA = new Int32Array(ATTR_COUNT);

  /** Adds to `out` how the per-class terms of class c change by the given differences. */
  private classDelta(c: number, dSize: number, dBoys: number, sign: number, out: Float64Array): void {
    const base = c * ATTR_COUNT;
    const sum = this.attrSum;
    const dA = this.dA;
    for (let d = 0; d < ATTR_COUNT; d++) {
      const x = dA[d] * sign;
      if (x === 0) continue;
      const s0 = sum[base + d];
      const lo = this.attrLow[d];
      const hi = this.attrHigh[d];
      const v = outOfRange(s0 + x, lo, hi) - outOfRange(s0, lo, hi);
      if (v !== 0) out[ATTR_TERM[d]] += v;
    }
    const size = this.size[c];
    const boys = this.boys[c];
    if (dSize !== 0) out[T_HEAD] += outOfRange(size + dSize, this.headLow, this.headHigh) - outOfRange(size, this.headLow, this.headHigh);
    if (dSize !== 0 || dBoys !== 0) {
      const girls = size - boys;
      const dGirls = dSize - dBoys;
      out[T_GENDER] +=
        outOfRange(boys + dBoys, this.boyLow, this.boyHigh) - outOfRange(boys, this.boyLow, this.boyHigh) +
        outOfRange(girls + dGirls, this.girlLow, this.girlHigh) - outOfRange(girls, this.girlLow, this.girlHigh);
    }
    const sp0 = sum[base + ATTR_SPECIAL];
    const sp1 = sp0 + dA[ATTR_SPECIAL] * sign;
    const before = sp0 > 0 && size > this.headLow ? size - this.headLow : 0;
    const after = sp1 > 0 && size + dSize > this.headLow ? size + dSize - this.headLow : 0;
    if (before !== after) out[T_SPECIAL] += after - before;
  }

  /** Adds the change of key q's term when one holder goes from class a to class b. */
  private keyDelta(q: number, a: number, b: number, out: Float64Array): void {
    const v = this.keyChange(q, a, b);
    if (v !== 0) out[this.keyTerm[q]] += v;
  }

  /** Adds the change of REQ when student i goes from a to b, ignoring its pair with `skip`. */
  private pairDelta(i: number, a: number, b: number, skip: number, out: Float64Array): void {
    const req = this.pairChange(i, a, b, skip);
    if (req !== 0) out[T_REQ] += req;
  }

  /** AVG-style term with class a's and b's value sums and counts adjusted. */
  private spreadWith(kind: number, unit: number, a: number, dSumA: number, dCntA: number, b: number): number {
    let hi = -Infinity;
    let lo = Infinity;
    for (let c = 1; c <= this.k; c++) {
      let sum = this.valSum[c * 2 + kind];
      let cnt = this.valCnt[c * 2 + kind];
      if (c === a) {
        sum += dSumA;
        cnt += dCntA;
      } else if (c === b) {
        sum -= dSumA;
        cnt -= dCntA;
      }
      if (cnt === 0) continue;
      const mean = sum / cnt;
      if (mean > hi) hi = mean;
      if (mean < lo) lo = mean;
    }
    if (hi === -Infinity) return 0;
    return roundHalfUp((hi - lo) / this.scale[kind] / unit);
  }

  private sqWith(c: number, dSum: number, dCnt: number): number {
    const cnt = this.valCnt[c * 2] + dCnt;
    if (cnt === 0) return 0;
    const d = ((this.valSum[c * 2] + dSum) / cnt - this.scoreMean) / this.scale[0];
    return d * d;
  }

  /**
   * The averages' part of a delta: class a gains dSum/dCnt of each value kind
   * and class b loses them.
   */
  private averagesDelta(a: number, b: number, dSum0: number, dCnt0: number, dSum1: number, dCnt1: number, out: Float64Array): void {
    if (dSum0 !== 0 || dCnt0 !== 0) {
      out[T_AVG] = this.spreadWith(0, this.unit0, a, dSum0, dCnt0, b) - this.spreadWith(0, this.unit0, a, 0, 0, b);
      if (this.basis === 'SCORE') {
        out[T_SQ] =
          this.sqWith(a, dSum0, dCnt0) + this.sqWith(b, -dSum0, -dCnt0) - this.sqOfClass(a) - this.sqOfClass(b);
      }
    }
    if (this.basis === 'BIRTH' && (dSum1 !== 0 || dCnt1 !== 0)) {
      out[T_AVG2] = this.spreadWith(1, 0.1, a, dSum1, dCnt1, b) - this.spreadWith(1, 0.1, a, 0, 0, b);
    }
  }

  private firstTenDecided(out: Float64Array): boolean {
    for (let t = 0; t < T_AVG; t++) if (out[t] !== 0) return true;
    return false;
  }

  /** True when one of the terms EQ to EQ2 (indices 0 to 5) is not zero. */
  private firstSixDecided(out: Float64Array): boolean {
    return out[0] !== 0 || out[1] !== 0 || out[2] !== 0 || out[3] !== 0 || out[4] !== 0 || out[5] !== 0;
  }

  /**
   * The cost delta of moving student i to class c, without changing the
   * placement. `mode` FULL fills every term. LAZY leaves the averages out
   * when a term before AVG is not zero (every acceptance rule is then
   * decided). EAGER stops at the first stage that makes one of the six
   * hardest terms non-zero: only for a plain lexicographic comparison.
   */
  peekMove(i: number, c: number, out: Float64Array, mode: PeekMode): void {
    for (let z = 0; z < TERM_COUNT; z++) out[z] = 0;
    const x = this.cls[i];
    if (x === c) return;
    const a = i * ATTR_COUNT;
    for (let d = 0; d < ATTR_COUNT; d++) this.dA[d] = this.attr[a + d];
    const male = this.male[i];
    this.classDelta(x, -1, -male, -1, out);
    this.classDelta(c, 1, male, 1, out);
    this.pairDelta(i, x, c, -1, out);
    const reqEnd = this.reqKeyEnd[i];
    for (let p = this.keyStart[i]; p < reqEnd; p++) this.keyDelta(this.keyList[p], x, c, out);
    if (mode === PEEK_EAGER && this.firstSixDecided(out)) return;
    for (let p = reqEnd, e = this.liveKeyEnd[i]; p < e; p++) this.keyDelta(this.keyList[p], x, c, out);
    if (mode !== PEEK_FULL && this.firstTenDecided(out)) return;
    // Class c gains the student's values, class x loses them.
    this.averagesDelta(c, x, this.val[i * 2], this.hasVal[i * 2], this.val[i * 2 + 1], this.hasVal[i * 2 + 1], out);
  }

  /** The cost delta of swapping students s and t, without changing the placement (modes as `peekMove`). */
  peekSwap(s: number, t: number, out: Float64Array, mode: PeekMode): void {
    if (!this.peekSwapFirst(s, t, out)) return;
    if (mode === PEEK_EAGER && this.firstSixDecided(out)) return;
    this.peekSwapKeys(s, t, out);
    if (mode !== PEEK_FULL && this.firstTenDecided(out)) return;
    this.peekSwapAverages(s, t, out);
  }

  /**
   * First stage of a swap's delta: clears `out` and fills the terms EQ to
   * EQ2 (final after this stage) and SPECIAL. False when s and t share a
   * class (the delta is then zero and the later stages must not run).
   */
  peekSwapFirst(s: number, t: number, out: Float64Array): boolean {
    if (this.cls[s] === this.cls[t]) {
      for (let z = 0; z < TERM_COUNT; z++) out[z] = 0;
      return false;
    }
    this.peekSwapFirstWith(s, t, this.swapReqChange(s, t), out);
    return true;
  }

  /** `peekSwapFirst` of s and t in different classes whose REQ change `req` is known. */
  peekSwapFirstWith(s: number, t: number, req: number, out: Float64Array): void {
    for (let z = 0; z < TERM_COUNT; z++) out[z] = 0;
    const x = this.cls[s];
    const y = this.cls[t];
    const a = this.attrSig[s];
    const b = this.attrSig[t];
    if (a !== b) {
      // Class x gives s for t, class y t for s.
      const ex = this.tradeEntry(x, a, b);
      const ey = this.tradeEntry(y, b, a);
      const terms = this.tradeTerms;
      out[T_EQ] = terms[ex] + terms[ey];
      out[T_EQP] = terms[ex + 1] + terms[ey + 1];
      out[T_EQ2] = terms[ex + 2] + terms[ey + 2];
      out[T_SPECIAL] = terms[ex + 3] + terms[ey + 3];
    }
    const dBoys = this.male[t] - this.male[s];
    if (dBoys !== 0) out[T_GENDER] = this.genderChange(x, dBoys) + this.genderChange(y, -dBoys);
    out[T_REQ] = req;
  }

  /** The attributes that differ between signatures a and b, as (attribute, b minus a) pairs. */
  private sigDiffsOf(a: number, b: number): Int32Array {
    const pair = a * this.sigCount + b;
    let diffs = this.sigDiffs[pair];
    if (diffs === undefined) {
      const list: number[] = [];
      const as = this.sigStudent[a] * ATTR_COUNT;
      const bs = this.sigStudent[b] * ATTR_COUNT;
      for (let d = 0; d < ATTR_COUNT; d++) {
        const v = this.attr[bs + d] - this.attr[as + d];
        if (v !== 0) list.push(d, v);
      }
      this.sigDiffs[pair] = diffs = Int32Array.from(list);
    }
    return diffs;
  }

  /** Position in `tradeTerms` of class c's trade of signature a for b, filled when stale. */
  private tradeEntry(c: number, a: number, b: number): number {
    const e = (c * this.sigCount + a) * this.sigCount + b;
    const stamp = this.classVersion[c] + 1;
    const at = e * 4;
    if (this.tradeStamp[e] === stamp) return at;
    this.tradeStamp[e] = stamp;
    const diffs = this.sigDiffsOf(a, b);
    const base = c * ATTR_COUNT;
    const sum = this.attrSum;
    let eq = 0;
    let eqp = 0;
    let eq2 = 0;
    let dSpecial = 0;
    for (let p = 0; p < diffs.length; p += 2) {
      const d = diffs[p];
      const x = diffs[p + 1];
      if (d === ATTR_SPECIAL) dSpecial = x;
      const s0 = sum[base + d];
      const lo = this.attrLow[d];
      const hi = this.attrHigh[d];
      const v = outOfRange(s0 + x, lo, hi) - outOfRange(s0, lo, hi);
      const term = ATTR_TERM[d];
      if (term === T_EQ) eq += v;
      else if (term === T_EQP) eqp += v;
      else eq2 += v;
    }
    let special = 0;
    const size = this.size[c];
    if (dSpecial !== 0 && size > this.headLow) {
      const sp0 = sum[base + ATTR_SPECIAL];
      const before = sp0 > 0 ? size - this.headLow : 0;
      const after = sp0 + dSpecial > 0 ? size - this.headLow : 0;
      special = after - before;
    }
    const terms = this.tradeTerms;
    terms[at] = eq;
    terms[at + 1] = eqp;
    terms[at + 2] = eq2;
    terms[at + 3] = special;
    return at;
  }

  /** GENDER change of class c when it trades dBoys girls for boys (size unchanged). */
  private genderChange(c: number, dBoys: number): number {
    const boys = this.boys[c];
    const girls = this.size[c] - boys;
    return (
      outOfRange(boys + dBoys, this.boyLow, this.boyHigh) - outOfRange(boys, this.boyLow, this.boyHigh) +
      outOfRange(girls - dBoys, this.girlLow, this.girlHigh) - outOfRange(girls, this.girlLow, this.girlHigh)
    );
  }

  /**
   * The verdict of the first stage of a swap of s and t (as `peekSwapFirst`
   * fills it) when that stage's REQ change is `req`: 1 when its first
   * non-zero term among EQ to EQ2 is negative, -1 when positive, 0 when
   * they are all zero; then the stage is zero but for SPECIAL, which is left
   * in `firstSpecial`. s and t must sit in different classes.
   */
  swapFirstVerdict(s: number, t: number, req: number): number {
    const x = this.cls[s];
    const y = this.cls[t];
    const a = this.attrSig[s];
    const b = this.attrSig[t];
    let eqp = 0;
    let eq2 = 0;
    let special = 0;
    if (a !== b) {
      // Class x gives s for t, class y t for s.
      const ex = this.tradeEntry(x, a, b);
      const ey = this.tradeEntry(y, b, a);
      const terms = this.tradeTerms;
      const eq = terms[ex] + terms[ey];
      if (eq !== 0) return eq < 0 ? 1 : -1;
      eqp = terms[ex + 1] + terms[ey + 1];
      eq2 = terms[ex + 2] + terms[ey + 2];
      special = terms[ex + 3] + terms[ey + 3];
    }
    if (req !== 0) return req < 0 ? 1 : -1;
    const dBoys = this.male[t] - this.male[s];
    if (dBoys !== 0) {
      const gender = this.genderChange(x, dBoys) + this.genderChange(y, -dBoys);
      if (gender !== 0) return gender < 0 ? 1 : -1;
    }
    if (eqp !== 0) return eqp < 0 ? 1 : -1;
    if (eq2 !== 0) return eq2 < 0 ? 1 : -1;
    this.firstSpecial = special;
    return 0;
  }

  /** The change of key q's term when one holder goes from class a to class b. */
  private keyChange(q: number, a: number, b: number): number {
    const K1 = this.k + 1;
    const ca = this.counts[q * K1 + a];
    const cb = this.counts[q * K1 + b];
    const lo = this.keyLow[q];
    const hi = this.keyHigh[q];
    return outOfRange(ca - 1, lo, hi) - outOfRange(ca, lo, hi) + outOfRange(cb + 1, lo, hi) - outOfRange(cb, lo, hi);
  }

  /** The REQ change of student i's requests when it goes from a to b, its pair with `skip` left out. */
  private pairChange(i: number, a: number, b: number, skip: number): number {
    let req = 0;
    for (let p = this.sameStart[i], e = this.sameStart[i + 1]; p < e; p++) {
      const j = this.sameList[p];
      if (j === skip) continue;
      const cj = this.cls[j];
      req += (cj !== b ? 1 : 0) - (cj !== a ? 1 : 0);
    }
    for (let p = this.diffStart[i], e = this.diffStart[i + 1]; p < e; p++) {
      const j = this.diffList[p];
      if (j === skip) continue;
      const cj = this.cls[j];
      req += (cj === b ? 1 : 0) - (cj === a ? 1 : 0);
    }
    return req;
  }

  /**
   * The REQ change of student s going to class c alone (its requests and
   * its keys feeding REQ), as the first stage of a swap with a student
   * without partners and such keys counts it.
   */
  moveReqChange(s: number, c: number): number {
    const x = this.cls[s];
    let req = this.pairChange(s, x, c, -1);
    for (let p = this.keyStart[s], e = this.reqKeyEnd[s]; p < e; p++) req += this.keyChange(this.keyList[p], x, c);
    return req;
  }

  /** The REQ change of a swap of s and t (in different classes), as its first stage counts it. */
  swapReqChange(s: number, t: number): number {
    const x = this.cls[s];
    const y = this.cls[t];
    let req = this.pairChange(s, x, y, t) + this.pairChange(t, y, x, s);
    const ks = this.keyStart[s];
    const kt = this.keyStart[t];
    const rs = this.reqKeyEnd[s];
    const rt = this.reqKeyEnd[t];
    if (ks === rs && kt === rt) return req;
    const epoch = ++this.epoch;
    for (let p = kt; p < rt; p++) this.keyStamp[this.keyList[p]] = epoch;
    // Keys carried by both students do not change; they are marked -epoch.
    for (let p = ks; p < rs; p++) {
      const q = this.keyList[p];
      if (this.keyStamp[q] === epoch) this.keyStamp[q] = -epoch;
      else req += this.keyChange(q, x, y);
    }
    for (let p = kt; p < rt; p++) {
      const q = this.keyList[p];
      if (this.keyStamp[q] !== -epoch) req += this.keyChange(q, y, x);
    }
    return req;
  }

  /**
   * Prepares `peekSwapKeys` for swaps of student s: the change of each of
   * its live keys for every target class. Holds while the placement stays
   * unchanged.
   */
  private prepareSwapSource(s: number): void {
    const K1 = this.k + 1;
    const x = this.cls[s];
    const epoch = ++this.srcEpoch;
    this.srcStudent = s;
    this.srcVersion = this.version;
    this.srcSum.fill(0);
    for (let p = this.reqKeyEnd[s], e = this.liveKeyEnd[s], j = 0; p < e; p++, j++) {
      const q = this.keyList[p];
      this.srcStamp[q] = epoch;
      this.srcSlot[q] = j;
      const ca = this.counts[q * K1 + x];
      const lo = this.keyLow[q];
      const hi = this.keyHigh[q];
      const leave = outOfRange(ca - 1, lo, hi) - outOfRange(ca, lo, hi);
      const term = this.keyTerm[q];
      for (let c = 1; c <= this.k; c++) {
        if (c === x) continue;
        const cb = this.counts[q * K1 + c];
        const v = leave + outOfRange(cb + 1, lo, hi) - outOfRange(cb, lo, hi);
        this.srcDelta[j * K1 + c] = v;
        this.srcSum[c * TERM_COUNT + term] += v;
      }
    }
  }

  /**
   * Second stage of a swap's delta: adds the keys that do not feed REQ;
   * every term but AVG, AVG2 and SQ is then final. Adds s's prepared changes
   * for t's class, takes back those of the keys t carries too (they stay
   * where they are), and adds t's other keys.
   */
  peekSwapKeys(s: number, t: number, out: Float64Array): void {
    if (this.srcStudent !== s || this.srcVersion !== this.version) this.prepareSwapSource(s);
    const K1 = this.k + 1;
    const x = this.cls[s];
    const y = this.cls[t];
    const base = y * TERM_COUNT;
    out[T_RULE] += this.srcSum[base + T_RULE];
    out[T_SPREADG] += this.srcSum[base + T_SPREADG];
    out[T_SPREAD] += this.srcSum[base + T_SPREAD];
    out[T_GIVEN] += this.srcSum[base + T_GIVEN];
    const epoch = this.srcEpoch;
    for (let p = this.reqKeyEnd[t], e = this.liveKeyEnd[t]; p < e; p++) {
      const q = this.keyList[p];
      if (this.srcStamp[q] === epoch) out[this.keyTerm[q]] -= this.srcDelta[this.srcSlot[q] * K1 + y];
      else this.keyDelta(q, y, x, out);
    }
  }

  /**
   * The verdict of the terms RULE to SPECIAL of a swap of s and t whose
   * first stage is zero but for SPECIAL (`special`): 1 when the first of
   * them that is not zero is negative, -1 when positive, 0 when they are
   * all zero. The same sums as `peekSwapKeys`, one term at a time.
   */
  swapKeysVerdict(s: number, t: number, special: number): number {
    if (this.srcStudent !== s || this.srcVersion !== this.version) this.prepareSwapSource(s);
    const K1 = this.k + 1;
    const x = this.cls[s];
    const y = this.cls[t];
    const base = y * TERM_COUNT;
    const epoch = this.srcEpoch;
    const keys = this.liveByTerm;
    let p = this.reqKeyEnd[t];
    let v = this.srcSum[base + T_RULE];
    for (const e = this.liveRuleEnd[t]; p < e; p++) {
      const q = keys[p];
      v += this.srcStamp[q] === epoch ? -this.srcDelta[this.srcSlot[q] * K1 + y] : this.keyChange(q, y, x);
    }
    if (v !== 0) return v < 0 ? 1 : -1;
    v = this.srcSum[base + T_SPREADG];
    for (const e = this.liveSpreadgEnd[t]; p < e; p++) {
      const q = keys[p];
      v += this.srcStamp[q] === epoch ? -this.srcDelta[this.srcSlot[q] * K1 + y] : this.keyChange(q, y, x);
    }
    if (v !== 0) return v < 0 ? 1 : -1;
    v = this.srcSum[base + T_SPREAD];
    for (const e = this.liveSpreadEnd[t]; p < e; p++) {
      const q = keys[p];
      v += this.srcStamp[q] === epoch ? -this.srcDelta[this.srcSlot[q] * K1 + y] : this.keyChange(q, y, x);
    }
    if (v !== 0) return v < 0 ? 1 : -1;
    if (special !== 0) return special < 0 ? 1 : -1;
    return 0;
  }

  /**
   * Whether a swap of s and t (in different classes) passes the rule for
   * pinned students: none of EQ, EQP and EQ2 grows, and the first of REQ,
   * HEAD, GENDER and RULE that changes falls. `req` is the swap's REQ change.
   */
  swapPinnedVerdict(s: number, t: number, req: number): boolean {
    const x = this.cls[s];
    const y = this.cls[t];
    const a = this.attrSig[s];
    const b = this.attrSig[t];
    if (a !== b) {
      const ex = this.tradeEntry(x, a, b);
      const ey = this.tradeEntry(y, b, a);
      const terms = this.tradeTerms;
      if (terms[ex] + terms[ey] > 0 || terms[ex + 1] + terms[ey + 1] > 0 || terms[ex + 2] + terms[ey + 2] > 0) return false;
    }
    if (req !== 0) return req < 0;
    // HEAD does not change in a swap.
    const dBoys = this.male[t] - this.male[s];
    if (dBoys !== 0) {
      const gender = this.genderChange(x, dBoys) + this.genderChange(y, -dBoys);
      if (gender !== 0) return gender < 0;
    }
    if (this.srcStudent !== s || this.srcVersion !== this.version) this.prepareSwapSource(s);
    const K1 = this.k + 1;
    const epoch = this.srcEpoch;
    const keys = this.liveByTerm;
    let rule = this.srcSum[y * TERM_COUNT + T_RULE];
    for (let p = this.reqKeyEnd[t], e = this.liveRuleEnd[t]; p < e; p++) {
      const q = keys[p];
      rule += this.srcStamp[q] === epoch ? -this.srcDelta[this.srcSlot[q] * K1 + y] : this.keyChange(q, y, x);
    }
    return rule < 0;
  }

  /** Last stage of a swap's delta: sets the averages' terms. */
  peekSwapAverages(s: number, t: number, out: Float64Array): void {
    const dSum0 = this.val[t * 2] - this.val[s * 2];
    const dCnt0 = this.hasVal[t * 2] - this.hasVal[s * 2];
    const dSum1 = this.val[t * 2 + 1] - this.val[s * 2 + 1];
    const dCnt1 = this.hasVal[t * 2 + 1] - this.hasVal[s * 2 + 1];
    this.averagesDelta(this.cls[s], this.cls[t], dSum0, dCnt0, dSum1, dCnt1, out);
  }

  /** The current placement as decimal id -> class. */
  writeInto(mapping: StudentToBan): void {
    for (let i = 0; i < this.n; i++) mapping[String(this.ids[i])] = this.cls[i];
  }
}

/** The full cost vector of a mapping (empty when nothing is optimised). */
export function evaluateCost(
  rows: readonly EngineStudent[],
  mapping: StudentToBan,
  options: CostOptions,
): CostVector {
  const model = new CostModel(rows, mapping, options);
  return model.n === 0 ? [] : model.evaluate();
}
