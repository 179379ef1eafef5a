// State of one automatic-engine run and the operations its placement and
// balancing phases share: the result table, the counters, the request and
// name lists, the conflict tests and the swap-candidate search.

import { LegacyHashSet, LegacyHashtable, curBanKey } from './hashtable';
import { isBlank, labelOf, type LegacyGroup, type LegacyStudent } from './students';

export interface LegacyEngineConfig {
  classCount: number;
  criterion: string;
  fixedRank: number;
  maleRankRule: number;
  femaleRankRule: number;
  /** Keep students sharing a given name apart at the first placement level. */
  softNameSplit?: boolean;
}

/** A placed student: its row and its class as text. */
export interface Placed {
  vo: LegacyStudent;
  ban: string;
}

/** A name clash: a student whose full (or given) name another student also has. */
export interface NameEntry {
  firstname: string;
  uploadNo: string;
  name: string;
}

/** A request between two students, as entered or reversed. */
export interface RequestPair {
  uploadNo: string;
  name: string;
  otherNo: string;
  otherName: string;
}

/** One requester's result in `validPairFails`. */
export interface PairFail {
  uploadNo: string;
  name: string;
  ban: string;
  failNos: string[];
  anyFail: boolean;
}

export interface ClassCounts {
  total: number;
  boys: number;
  girls: number;
  special: number;
}

/** Plain comparison of UTF-16 code units, no locale. */
export function cmpText(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

export const KEEP_ALL = 100;

type Counter = LegacyHashtable<number, number>;
type CurBanCounter = LegacyHashtable<string, number>;

function classCounter(k: number): Counter {
  const t: Counter = new LegacyHashtable();
  for (let c = 1; c <= k; c++) t.put(c, 0);
  return t;
}

function bump<K extends number | string>(t: LegacyHashtable<K, number>, key: K, by = 1): void {
  t.add(key, by);
}

/** See `LegacyState.plainRecords`. */
interface PlainRecords {
  records: Placed[];
  /** Per gender ('M', 'F'): the records in walk order. */
  byGender: Map<string, PlainRecord[]>;
  /** Per gender and previous class ("<gender>@<curBan>"): the records in walk order. */
  byGenderAndPrev: Map<string, PlainRecord[]>;
}

interface PlainRecord {
  r: Placed;
  inGroup: boolean;
  /** Whether the name-clash list holds the record's name. */
  namesakes: boolean;
  /** Whether the record has different-class requests. */
  diffPairs: boolean;
}

/** Cells of the previous-class counters per class and previous class (class-major). */
interface PrevCountCells {
  records: Placed[];
  /** Index of each record's previous class among the texts, -1 when blank. */
  textOf: Int32Array;
  textCount: number;
  /** Scratch: each record's cell index. */
  slot: Int32Array;
  male: { value: number }[];
  female: { value: number }[];
  all: { value: number }[];
}

export class LegacyState {
  readonly k: number;
  readonly config: LegacyEngineConfig;
  /** The engine's students in input order. */
  readonly students: LegacyStudent[];
  readonly groups: LegacyGroup[];

  readonly log: string[] = [];
  private readonly logged = new Set<string>();

  banuploadlist: LegacyStudent[] = [];
  banuploadlistReal: LegacyStudent[] = [];
  equalList1: LegacyStudent[] = [];
  equalList2: LegacyStudent[] = [];
  equalList3: LegacyStudent[] = [];
  readonly uploadNoMap = new Map<string, LegacyStudent>();
  sameNameList: NameEntry[] = [];
  softNameList: NameEntry[] = [];
  samebanRaw: RequestPair[] = [];
  diffBanRaw: RequestPair[] = [];
  samebanList: RequestPair[] = [];
  diffBanList: RequestPair[] = [];
  groupList: LegacyGroup[] = [];
  readonly groupStudentNos = new Set<string>();

  // Indexes over the lists above, built once by `indexLists`.
  readonly samePairsOf = new Map<string, RequestPair[]>();
  readonly diffPairsOf = new Map<string, RequestPair[]>();
  readonly sameNamesOf = new Map<string, NameEntry[]>();
  readonly softNamesOf = new Map<string, NameEntry[]>();
  readonly inSameNameList = new Set<string>();
  readonly inSoftNameList = new Set<string>();
  /** Label -> the requesters whose request text holds it (their own label or a partner's), in list order. */
  private readonly requestersOf = new Map<string, LegacyStudent[]>();

  /** Placed by the fixed rule, in the order they were fixed. */
  readonly scoreFixed = new Set<string>();
  readonly banFixed = new Set<string>();
  readonly fixedRankOf = new Map<string, number>();
  keepRank = 1;

  banEqual1: Counter;
  banEqual2: Counter;
  banEqual3: Counter;
  banEqual12: Counter;
  banEqual123: Counter;
  banStudentCnt: Counter;
  banMStudentCnt: Counter;
  banFStudentCnt: Counter;
  readonly mCurBanCnt: CurBanCounter = new LegacyHashtable();
  readonly fCurBanCnt: CurBanCounter = new LegacyHashtable();
  readonly allCurBanCnt: CurBanCounter = new LegacyHashtable();
  totalCurBanCnt = 1;
  maxAllFixedCnt = 0;
  minAllFixedCnt = 0;
  maxMFixedCnt = 0;
  maxFFixedCnt = 0;
  mCurBanCntMax = 0;
  fCurBanCntMax = 0;

  resultAll: LegacyHashtable<string, Placed> = new LegacyHashtable();
  private walkCache: Placed[] | null = null;

  constructor(students: readonly LegacyStudent[], groups: readonly LegacyGroup[], config: LegacyEngineConfig) {
    this.k = config.classCount;
    this.config = config;
    // The engine writes ranks into its rows; it works on copies.
    this.students = students.map((s) => ({ ...s, udval2: 0 }));
    this.groups = groups.map((g) => ({ groupid: g.groupid, memberNos: [...g.memberNos] }));
    this.banEqual1 = classCounter(this.k);
    this.banEqual2 = classCounter(this.k);
    this.banEqual3 = classCounter(this.k);
    this.banEqual12 = classCounter(this.k);
    this.banEqual123 = classCounter(this.k);
    this.banStudentCnt = classCounter(this.k);
    this.banMStudentCnt = classCounter(this.k);
    this.banFStudentCnt = classCounter(this.k);
  }

  addLog(text: string): void {
    if (this.logged.has(text)) return;
    this.logged.add(text);
    this.log.push(text);
  }

  /** Builds the lookup indexes once the lists are final. */
  indexLists(): void {
    const push = <T>(map: Map<string, T[]>, key: string, value: T) => {
      const list = map.get(key);
      if (list) list.push(value);
      else map.set(key, [value]);
    };
    for (const p of this.samebanList) push(this.samePairsOf, p.uploadNo, p);
    for (const p of this.diffBanList) push(this.diffPairsOf, p.uploadNo, p);
    for (const e of this.sameNameList) {
      push(this.sameNamesOf, e.firstname, e);
      this.inSameNameList.add(e.uploadNo);
    }
    for (const e of this.softNameList) {
      push(this.softNamesOf, e.firstname, e);
      this.inSoftNameList.add(e.uploadNo);
    }
    for (const a of this.banuploadlistReal) {
      if (a.reqSameText === null) continue;
      for (const label of new Set([labelOf(a), ...a.reqSameLabels])) push(this.requestersOf, label, a);
    }
  }

  // ---- placement records

  isPlaced(uploadNo: string): boolean {
    return this.resultAll.containsKey(uploadNo);
  }

  placed(uploadNo: string): Placed | undefined {
    return this.resultAll.get(uploadNo);
  }

  insertStudent(ban: number, student: LegacyStudent): void {
    this.resultAll.put(student.uploadNo, { vo: student, ban: String(ban) });
    this.walkCache = null;
    this.inserts++;
  }

  /** Counts the insertions into the result table. */
  private inserts = 0;
  /** The table the last reload built, from which records in which order, with their classes then. */
  private reloaded: { table: LegacyHashtable<string, Placed>; inserts: number; records: Placed[]; bans: string[] } | null = null;

  /** The placed records in walk order. Swaps and moves change records in place, so the list stays valid. */
  walk(): Placed[] {
    if (this.walkCache === null) this.walkCache = this.resultAll.values();
    return this.walkCache;
  }

  /** Rebuilds the result table with its records ordered by class (numeric), name and upload number. */
  reloadResultAll(): void {
    // Upload numbers are the table's keys, so the order is total and depends
    // only on the records and their classes: when neither changed since the
    // last reload, it would build the very same table again.
    const last = this.reloaded;
    if (last !== null && last.table === this.resultAll && last.inserts === this.inserts) {
      let same = true;
      for (let i = 0; i < last.records.length && same; i++) same = last.records[i].ban === last.bans[i];
      if (same) return;
    }
    const records = this.resultAll
      .values()
      .map((r) => ({ r, c: Number(r.ban) }))
      .sort((a, b) => a.c - b.c || cmpText(a.r.vo.name, b.r.vo.name) || cmpText(a.r.vo.uploadNo, b.r.vo.uploadNo))
      .map(({ r }) => r);
    this.resultAll = new LegacyHashtable();
    for (const r of records) this.resultAll.put(r.vo.uploadNo, r);
    this.walkCache = null;
    this.reloaded = { table: this.resultAll, inserts: this.inserts, records, bans: records.map((r) => r.ban) };
  }

  swap(a: Placed, b: Placed): void {
    const ban = a.ban;
    a.ban = b.ban;
    b.ban = ban;
  }

  // ---- counters

  bumpCurBan(ban: number, student: LegacyStudent): void {
    const key = curBanKey(ban, student.curBan);
    bump(this.allCurBanCnt, key);
    bump(student.gender === 'M' ? this.mCurBanCnt : this.fCurBanCnt, key);
  }

  /** Counts one more student of the given gender in the class counters. */
  countInClass(ban: number, student: LegacyStudent): void {
    bump(this.banStudentCnt, ban);
    bump(student.gender === 'M' ? this.banMStudentCnt : this.banFStudentCnt, ban);
  }

  /** Subtracts k while above k; 1 when the result is below 1. */
  wrapBan(n: number): number {
    let v = n;
    while (v > this.k) v -= this.k;
    return v < 1 ? 1 : v;
  }

  countStudentsByBanAndGender(): void {
    for (const t of [this.banStudentCnt, this.banMStudentCnt, this.banFStudentCnt]) {
      t.clear();
      for (let c = 1; c <= this.k; c++) t.put(c, 0);
    }
    for (const r of this.walk()) this.countInClass(Number(r.ban), r.vo);
  }

  /**
   * Recounts the previous-class counters from the placed records. While the
   * placed records stay the same ones, every key the count touches is known
   * from the last full recount, so the values are reset and counted through
   * the counters' cells alone.
   */
  updatePreviousYearStudentCount(): void {
    const cache = this.prevCountCells;
    if (cache !== null && cache.records === this.walk() && this.recountCells(cache)) return;
    this.recountPreviousYear();
    this.prevCountCells = this.previousYearCells();
  }

  /** The cells of the last full recount, with the placed records it counted. */
  private prevCountCells: PrevCountCells | null = null;

  /** Recounts through the cells; false (nothing changed) when a record's key is not among them. */
  private recountCells(cache: PrevCountCells): boolean {
    const records = cache.records;
    const n = records.length;
    const slots = cache.slot;
    for (let i = 0; i < n; i++) {
      const c = this.classNumber.get(records[i].ban);
      if (c === undefined || cache.textOf[i] < 0) return false;
      slots[i] = (c - 1) * cache.textCount + cache.textOf[i];
    }
    for (const cell of cache.male) cell.value = 0;
    for (const cell of cache.female) cell.value = 0;
    for (const cell of cache.all) cell.value = 0;
    for (let i = 0; i < n; i++) {
      (records[i].vo.gender === 'M' ? cache.male : cache.female)[slots[i]].value++;
      cache.all[slots[i]].value++;
    }
    return true;
  }

  /** Class number of each class text "1".."k". */
  private readonly classNumber = new Map<string, number>();

  /** The cells of every key the last full recount reset, for the records it counted. */
  private previousYearCells(): PrevCountCells | null {
    const records = this.walk();
    if (this.classNumber.size === 0) for (let c = 1; c <= this.k; c++) this.classNumber.set(String(c), c);
    const textIndex = new Map<string, number>();
    const textOf = new Int32Array(records.length);
    records.forEach((r, i) => {
      if (isBlank(r.vo.curBan)) {
        textOf[i] = -1;
        return;
      }
      let t = textIndex.get(r.vo.curBan);
      if (t === undefined) textIndex.set(r.vo.curBan, (t = textIndex.size));
      textOf[i] = t;
    });
    const texts = [...textIndex.keys()];
    const male: { value: number }[] = [];
    const female: { value: number }[] = [];
    const all: { value: number }[] = [];
    for (let c = 1; c <= this.k; c++) {
      for (const text of texts) {
        const key = curBanKey(c, text);
        const m = this.mCurBanCnt.cell(key);
        const f = this.fCurBanCnt.cell(key);
        const a = this.allCurBanCnt.cell(key);
        if (m === null || f === null || a === null) return null;
        male.push(m);
        female.push(f);
        all.push(a);
      }
    }
    return { records, textOf, textCount: texts.length, slot: new Int32Array(records.length), male, female, all };
  }

  private recountPreviousYear(): void {
    const set = new LegacyHashSet();
    for (const r of this.walk()) if (!isBlank(r.vo.curBan)) set.add(r.vo.curBan);
    const texts = set.values();
    for (let c = 1; c <= this.k; c++) {
      for (const text of texts) {
        const key = curBanKey(c, text);
        this.mCurBanCnt.put(key, 0);
        this.fCurBanCnt.put(key, 0);
        this.allCurBanCnt.put(key, 0);
      }
    }
    for (const r of this.walk()) {
      const key = curBanKey(r.ban, r.vo.curBan);
      bump(r.vo.gender === 'M' ? this.mCurBanCnt : this.fCurBanCnt, key);
      bump(this.allCurBanCnt, key);
    }
  }

  /** Per class 1..k: total, boys, girls and special-education students over the placed records. */
  banCounts(): ClassCounts[] {
    const counts: ClassCounts[] = Array.from({ length: this.k + 1 }, () => ({ total: 0, boys: 0, girls: 0, special: 0 }));
    for (const r of this.walk()) {
      const c = counts[Number(r.ban)];
      if (!c) continue;
      c.total++;
      if (r.vo.gender === 'M') c.boys++;
      else c.girls++;
      if (r.vo.reason3 !== null) c.special++;
    }
    return counts;
  }

  // ---- same-class request texts

  /** Requesters whose request text names the label and who count at this moment (not fixed). */
  private liveRequesters(student: LegacyStudent): LegacyStudent[] {
    return (this.requestersOf.get(labelOf(student)) ?? []).filter((a) => !this.scoreFixed.has(a.uploadNo));
  }

  /** Some request text names the student (its own text counts). Labels match exactly. */
  hasSamebanText(student: LegacyStudent): boolean {
    return this.liveRequesters(student).length > 0;
  }

  /**
   * Every upload number of every request text that names the student, in
   * order, except its own and those of placed students; may repeat a student.
   */
  samebanPartnersByText(student: LegacyStudent): LegacyStudent[] {
    const out: LegacyStudent[] = [];
    for (const a of this.liveRequesters(student)) {
      for (const no of [a.uploadNo, ...a.sameBanNos]) {
        if (no === student.uploadNo || this.isPlaced(no)) continue;
        const partner = this.uploadNoMap.get(no);
        if (partner) out.push(partner);
      }
    }
    return out;
  }

  // ---- conflicts and candidates

  private nameConflictOneWay(a: LegacyStudent, bBan: string, strict: boolean): boolean | null {
    for (const e of this.sameNamesOf.get(a.name) ?? []) {
      if (this.scoreFixed.has(e.uploadNo) || e.uploadNo === a.uploadNo) continue;
      const r = this.placed(e.uploadNo);
      if (r === undefined) {
        if (strict) return null;
        continue;
      }
      if (r.ban === bBan) return true;
    }
    return false;
  }

  /**
   * A namesake of a (not a, not fixed by rule) sits in b's class, or one of b
   * in a's class. The strict form answers null when it meets an unplaced
   * namesake before a conflict.
   */
  sameNameConflict(a: Placed, b: Placed, strict = false): boolean | null {
    const ab = this.nameConflictOneWay(a.vo, b.ban, strict);
    if (ab !== false) return ab;
    return this.nameConflictOneWay(b.vo, a.ban, strict);
  }

  private diffConflictOneWay(a: LegacyStudent, bBan: string): boolean {
    if (this.scoreFixed.has(a.uploadNo)) return false;
    for (const p of this.diffPairsOf.get(a.uploadNo) ?? []) {
      if (this.placed(p.otherNo)?.ban === bBan) return true;
    }
    return false;
  }

  /** A different-class partner of a sits in b's class, or one of b in a's class. */
  diffBanConflict(a: Placed, b: Placed): boolean {
    return this.diffConflictOneWay(a.vo, b.ban) || this.diffConflictOneWay(b.vo, a.ban);
  }

  hasEqualReason(s: LegacyStudent): boolean {
    return s.reason1 !== null || s.reason2 !== null || s.reason3 !== null;
  }

  hasAnyReason(s: LegacyStudent): boolean {
    return this.hasEqualReason(s) || s.reason4 !== null;
  }

  /** The record when placed, not fixed by rule and without any reason. */
  movable(uploadNo: string): Placed | null {
    const r = this.placed(uploadNo);
    if (r === undefined || this.scoreFixed.has(uploadNo) || this.hasAnyReason(r.vo)) return null;
    return r;
  }

  /**
   * Swap partners for a student, in walk order: same gender, plain (no
   * reasons, no requests, in no group when no class is given), no name or
   * different-class conflict. Null when the student is not placed or the
   * strict name test meets an unplaced namesake. May hold students fixed by rule.
   */
  optimalCandidates(uploadNo: string, cls: string | null, sameCurBan: boolean, exclude: string | null): Placed[] | null {
    const me = this.placed(uploadNo);
    if (me === undefined) return null;
    const out: Placed[] = [];
    if (me.vo.reason4 !== null) return out;
    const plain = this.plainRecords();
    // With its own previous class only, just those records can pass.
    const list =
      (sameCurBan
        ? plain.byGenderAndPrev.get(`${me.vo.gender}@${me.vo.curBan}`)
        : plain.byGender.get(me.vo.gender)) ?? [];
    // me's own name and different-class tests against a class, once per class met:
    // 0 none, 1 a name conflict, 2 an unplaced namesake, 3 a different-class conflict.
    const mine = new Map<string, number>();
    for (let i = 0; i < list.length; i++) {
      const entry = list[i];
      const r = entry.r;
      const s = r.vo;
      if (r === me || s.uploadNo === uploadNo) continue;
      // The excluded student is matched by its whole upload number.
      if (exclude !== null && s.uploadNo === exclude) continue;
      if (cls !== null && r.ban !== cls) continue;
      if (sameCurBan && s.curBan !== me.vo.curBan) continue;
      if (cls === null && entry.inGroup) continue;
      let own = mine.get(r.ban);
      if (own === undefined) {
        const name = this.nameConflictOneWay(me.vo, r.ban, true);
        own = name === null ? 2 : name ? 1 : this.diffConflictOneWay(me.vo, r.ban) ? 3 : 0;
        mine.set(r.ban, own);
      }
      if (own === 2) return null;
      if (own === 1) continue;
      if (entry.namesakes) {
        const name = this.nameConflictOneWay(s, me.ban, true);
        if (name === null) return null;
        if (name) continue;
      }
      if (own === 3) continue;
      if (entry.diffPairs && this.diffConflictOneWay(s, me.ban)) continue;
      out.push(r);
    }
    return out;
  }

  private plainCache: PlainRecords | null = null;

  /**
   * The placed records that can be swap partners whatever the student (no
   * reasons, no same-class requests), per gender in walk order, with what
   * else about them stays fixed while the records do.
   */
  private plainRecords(): PlainRecords {
    const records = this.walk();
    if (this.plainCache !== null && this.plainCache.records === records) return this.plainCache;
    const cache: PlainRecords = { records, byGender: new Map(), byGenderAndPrev: new Map() };
    const push = (map: Map<string, PlainRecord[]>, key: string, entry: PlainRecord) => {
      const list = map.get(key);
      if (list) list.push(entry);
      else map.set(key, [entry]);
    };
    for (const r of records) {
      const s = r.vo;
      if (this.hasAnyReason(s) || this.samePairsOf.has(s.uploadNo)) continue;
      const entry: PlainRecord = {
        r,
        inGroup: this.groupStudentNos.has(s.uploadNo),
        namesakes: this.sameNamesOf.has(s.name),
        diffPairs: this.diffPairsOf.has(s.uploadNo),
      };
      push(cache.byGender, s.gender, entry);
      push(cache.byGenderAndPrev, `${s.gender}@${s.curBan}`, entry);
    }
    this.plainCache = cache;
    return cache;
  }

  /** Swaps the student with the first candidate not fixed by rule, preferring its own previous class. */
  exchangeWithCandidate(uploadNo: string, cls: string | null, exclude: string | null, fallbackSameCurBan: boolean): boolean {
    let candidates = this.optimalCandidates(uploadNo, cls, true, exclude);
    if (candidates === null || candidates.length === 0) {
      candidates = this.optimalCandidates(uploadNo, cls, fallbackSameCurBan, exclude);
    }
    const partner = candidates?.find((c) => !this.scoreFixed.has(c.vo.uploadNo));
    if (!partner) return false;
    this.swap(this.placed(uploadNo)!, partner);
    return true;
  }

  /** Same-name groups (names longer than two characters) sharing classes; upload numbers by class text, then number. */
  validSameNameFails(): string[][] {
    const out: string[][] = [];
    for (const list of this.sameNameRecords()) {
      if (new Set(list.map((r) => r.ban)).size >= list.length) continue;
      out.push(
        [...list].sort((a, b) => cmpText(a.ban, b.ban) || cmpText(a.vo.uploadNo, b.vo.uploadNo)).map((r) => r.vo.uploadNo),
      );
    }
    return out;
  }

  private sameNameCache: { records: Placed[]; lists: Placed[][] } | null = null;

  /**
   * The placed records sharing a name longer than two characters (not
   * transferring), per name in name order, each list in walk order; names
   * held by one record are left out. Kept while the records stay the same.
   */
  private sameNameRecords(): Placed[][] {
    const records = this.walk();
    if (this.sameNameCache !== null && this.sameNameCache.records === records) return this.sameNameCache.lists;
    const byName = new Map<string, Placed[]>();
    for (const r of records) {
      // Only names the name-clash list holds can occur twice among these records.
      if (r.vo.reason4 !== null || r.vo.name.length <= 2 || !this.sameNamesOf.has(r.vo.name)) continue;
      const list = byName.get(r.vo.name);
      if (list) list.push(r);
      else byName.set(r.vo.name, [r]);
    }
    const lists: Placed[][] = [];
    for (const name of [...byName.keys()].sort(cmpText)) {
      const list = byName.get(name)!;
      if (list.length >= 2) lists.push(list);
    }
    this.sameNameCache = { records, lists };
    return lists;
  }

  /** Per requester: the partners of the raw pairs that break the request (same or different class). */
  validPairFails(pairs: readonly RequestPair[], same: boolean): PairFail[] {
    const records = new Map<string, PairFail>();
    // Each record with its sort text "<uploadNo>:<name>".
    const sorted: { rec: PairFail; text: string }[] = [];
    for (const p of pairs) {
      const a = this.placed(p.uploadNo);
      const b = this.placed(p.otherNo);
      if (!a || !b || a.vo.reason4 !== null || b.vo.reason4 !== null) continue;
      const key = `${p.uploadNo}\u0000${a.ban}`;
      let rec = records.get(key);
      if (!rec) {
        records.set(key, (rec = { uploadNo: p.uploadNo, name: a.vo.name, ban: a.ban, failNos: [], anyFail: false }));
        sorted.push({ rec, text: `${rec.uploadNo}:${rec.name}` });
      }
      if ((a.ban !== b.ban) === same) {
        rec.failNos.push(p.otherNo);
        rec.anyFail = true;
      }
    }
    return sorted.sort((x, y) => cmpText(x.text, y.text)).map((x) => x.rec);
  }

  /** Per-class counts of a group's placed members, classes 1..k. */
  groupCounts(group: LegacyGroup): number[] {
    const counts = new Array<number>(this.k + 1).fill(0);
    for (const no of group.memberNos) {
      const r = this.placed(no);
      if (r) counts[Number(r.ban)]++;
    }
    return counts;
  }

  /** Groups with a placed member whose largest per-class count differs from ceil(members / k). */
  validGroupFails(): LegacyGroup[] {
    return this.groupList.filter((g) => {
      if (!g.memberNos.some((no) => this.isPlaced(no))) return false;
      const counts = this.groupCounts(g).slice(1);
      return Math.max(...counts) !== Math.ceil(g.memberNos.length / this.k);
    });
  }
}
