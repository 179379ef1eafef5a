// Lexicographic optimiser: local search on the 14-term cost vector by single
// moves, pair swaps, moves of whole same-request sets with exchange partners,
// and swaps that clear a conflict. Pinned students move only under a stricter
// rule. The search is deterministic: candidates are always tried in index
// order (id ascending) and classes in ascending number; lists the search
// builds of its own (partners, members of a set, students of a class met
// while collecting conflicts) follow the roster order.

import type { StudentToBan } from './classMap';
import {
  ATTR_COUNT,
  CostModel,
  PEEK_EAGER,
  PEEK_LAZY,
  TERM_COUNT,
  T_EQ,
  T_EQ2,
  T_EQP,
  T_GENDER,
  T_HEAD,
  T_REQ,
  T_RULE,
  T_SPECIAL,
  isBetterCost,
  type CostOptions,
  type CostVector,
  type PeekMode,
} from './cost';
import type { EngineStudent } from './input';

export interface OptimizerOptions extends CostOptions {
  /** Ids of students whose moves are restricted. */
  pinned?: Iterable<number>;
  /** Pin rank (fixed rank) per pinned id; a pinned id without one has rank 1. */
  pinnedRank?: ReadonlyMap<number, number> | Readonly<Record<string, number>>;
  /** Unless false, pinned students of rank 1 never swap among equal ranks. */
  protectTopRank?: boolean;
  /** The most passes of one round. */
  maxPasses?: number;
}

export interface OptimizerResult {
  moves: number;
  passes: number;
  before: CostVector;
  after: CostVector;
}

const FIRST_TEN = 10;
// Kinds of swap partners in the swap scan.
const FREE = 0;
const REQUESTS = 1;
const PINNED = 2;
/** The terms of the first stage that decide a change with pinned students once EQ, EQP and EQ2 do not grow. */
const PINNED_FIRST = [T_REQ, T_HEAD, T_GENDER];

function rankOf(ranks: OptimizerOptions['pinnedRank'], id: number): number | undefined {
  if (!ranks) return undefined;
  if (ranks instanceof Map) return ranks.get(id);
  const r = (ranks as Readonly<Record<string, number>>)[String(id)];
  return typeof r === 'number' ? r : undefined;
}

class Search {
  readonly m: CostModel;
  readonly n: number;
  readonly k: number;
  readonly pinned: Uint8Array;
  readonly pinRank: Int32Array;
  readonly lowestSwappable: number;
  readonly maxPasses: number;
  /** Cluster number of each student, -1 when it has no same partners. */
  readonly clusterOf: Int32Array;
  /** Members of each cluster, in roster order. */
  readonly clusters: Int32Array[];
  /** Student indices in roster order. */
  readonly rosterOrder: Int32Array;
  /** Per gender (0 girls, 1 boys): the students outside every same-request set, in index order. */
  readonly outsideByGender: Int32Array[];
  /** Conflict-swap weight of each student. */
  readonly weight: Int32Array;

  /** Students without partners and without user groups. */
  readonly reqFree: Uint8Array;
  /** Per student: FREE (unpinned, no partners, no user groups), REQUESTS (unpinned otherwise) or PINNED. */
  private readonly partnerKind: Uint8Array;
  /** Per student: its attribute signature times two plus its gender (its memo slot within a class). */
  private readonly sigMale: Int32Array;
  /** Number of distinct attribute signatures. */
  readonly sigCount: number;

  // The first stage of a chain swap's delta (the terms up to EQ2, and
  // SPECIAL) depends on a partner t without partners and user groups only
  // through t's class, attribute signature and gender. While one conflicting
  // student s is matched, the placement and the first change stay as they
  // are, so the stage and its verdict are kept per such slot; a new epoch
  // starts with each s.
  private memoEpoch = 0;
  /** The epoch the memo of the chain step reads and writes. */
  private currentEpoch = 0;
  /** Calls of `chainTry`, and per source key the call and epoch it last had. */
  private chainCalls = 0;
  private readonly sourceCall: Int32Array;
  private readonly sourceEpoch: Int32Array;
  private readonly memoStamp: Int32Array;
  private readonly memoVerdict: Int8Array;
  private readonly memoDelta: Float64Array;
  private readonly memoSpecial: Int32Array;
  /** REQ change of the scanned student moving alone to each class. */
  private readonly ownReq: Int32Array;
  /**
   * Per student t and class x: the REQ change of a swap of t with a student
   * of x without partners and user groups, stamped with the placement's
   * version plus one.
   */
  private readonly reqStamp: Int32Array;
  private readonly reqValue: Int32Array;

  /** Whether any optimised student is pinned (the hybrid run pins nobody). */
  readonly anyPinned: boolean;
  level = 0;
  hard = false;
  moves = 0;
  passes = 0;
  acceptedInPass = 0;

  // Scratch buffers.
  private readonly d1 = new Float64Array(TERM_COUNT);
  private readonly d2 = new Float64Array(TERM_COUNT);
  private readonly dsum = new Float64Array(TERM_COUNT);
  private readonly movers: Int32Array;
  private readonly targets: Int32Array;
  private readonly from: Int32Array;
  private readonly pair = new Int32Array(2);
  private readonly all: Int32Array;
  private readonly moveMark: Uint8Array;
  private readonly seenMark: Int32Array;
  private seenEpoch = 0;

  constructor(model: CostModel, options: OptimizerOptions) {
    this.m = model;
    this.n = model.n;
    this.k = model.k;
    const n = this.n;
    this.pinned = new Uint8Array(n);
    this.pinRank = new Int32Array(n);
    for (const id of options.pinned ?? []) {
      const i = model.indexOfId(id);
      if (i < 0) continue;
      this.pinned[i] = 1;
      const r = rankOf(options.pinnedRank, id);
      this.pinRank[i] = r === undefined ? 1 : r;
    }
    this.anyPinned = this.pinned.some((p) => p === 1);
    this.lowestSwappable = options.protectTopRank === false ? 1 : 2;
    this.maxPasses = options.maxPasses ?? 20;

    this.rosterOrder = Int32Array.from({ length: n }, (_, i) => i).sort(
      (a, b) => model.rowPos[a] - model.rowPos[b],
    );

    // Same-request clusters, found depth-first from the lowest unvisited index.
    this.clusterOf = new Int32Array(n).fill(-1);
    this.clusters = [];
    for (let start = 0; start < n; start++) {
      if (this.clusterOf[start] >= 0 || model.sameStart[start] === model.sameStart[start + 1]) continue;
      const id = this.clusters.length;
      const members: number[] = [];
      const stack = [start];
      this.clusterOf[start] = id;
      while (stack.length > 0) {
        const i = stack.pop()!;
        members.push(i);
        for (let p = model.sameStart[i], e = model.sameStart[i + 1]; p < e; p++) {
          const j = model.sameList[p];
          if (this.clusterOf[j] < 0) {
            this.clusterOf[j] = id;
            stack.push(j);
          }
        }
      }
      members.sort((a, b) => model.rowPos[a] - model.rowPos[b]);
      this.clusters.push(Int32Array.from(members));
    }

    this.weight = new Int32Array(n);
    for (let i = 0; i < n; i++) {
      this.weight[i] =
        4 * model.attr[i * ATTR_COUNT + 10] +
        2 * (model.groupStart[i + 1] - model.groupStart[i]) +
        (model.diffStart[i + 1] - model.diffStart[i]);
    }

    this.reqFree = new Uint8Array(n);
    let sigCount = 0;
    for (let i = 0; i < n; i++) {
      if (model.attrSig[i] >= sigCount) sigCount = model.attrSig[i] + 1;
      const noPartners = model.sameStart[i] === model.sameStart[i + 1] && model.diffStart[i] === model.diffStart[i + 1];
      this.reqFree[i] = noPartners && model.reqKeyEnd[i] === model.keyStart[i] ? 1 : 0;
    }
    this.sigCount = sigCount;
    this.partnerKind = new Uint8Array(n);
    this.sigMale = new Int32Array(n);
    for (let i = 0; i < n; i++) {
      this.partnerKind[i] = this.pinned[i] ? PINNED : this.reqFree[i] ? FREE : REQUESTS;
      this.sigMale[i] = model.attrSig[i] * 2 + model.male[i];
    }
    const slots = (this.k + 1) * sigCount * 2;
    this.memoStamp = new Int32Array(slots);
    this.memoVerdict = new Int8Array(slots);
    this.memoDelta = new Float64Array(slots * TERM_COUNT);
    this.memoSpecial = new Int32Array(slots);
    this.sourceCall = new Int32Array(slots * 2);
    this.sourceEpoch = new Int32Array(slots * 2);
    this.ownReq = new Int32Array(this.k + 1);
    this.reqStamp = new Int32Array(n * (this.k + 1));
    this.reqValue = new Int32Array(n * (this.k + 1));

    const maxMovers = 2 * n + 4;
    this.movers = new Int32Array(maxMovers);
    this.targets = new Int32Array(maxMovers);
    this.from = new Int32Array(maxMovers);
    this.all = new Int32Array(maxMovers);
    this.moveMark = new Uint8Array(n);
    this.seenMark = new Int32Array(n);
    const outside: number[][] = [[], []];
    for (let i = 0; i < n; i++) if (this.clusterOf[i] < 0) outside[model.male[i]].push(i);
    this.outsideByGender = outside.map((list) => Int32Array.from(list));
  }

  equalRankPair(s: number, t: number): boolean {
    if (!this.pinned[s] || !this.pinned[t]) return false;
    if (this.m.male[s] !== this.m.male[t]) return false;
    const r = this.pinRank[s];
    return r === this.pinRank[t] && this.lowestSwappable <= r && r <= this.level;
  }

  accept(delta: Float64Array, movers: ArrayLike<number>, count: number): boolean {
    if (!this.anyPinned) return isBetterCost(delta);
    let anyPinned = false;
    for (let i = 0; i < count; i++) {
      if (this.pinned[movers[i]]) {
        anyPinned = true;
        break;
      }
    }
    if (!anyPinned) return isBetterCost(delta);
    if (count === 2 && this.equalRankPair(movers[0], movers[1])) return isBetterCost(delta);
    if (delta[T_EQ] > 0 || delta[T_EQP] > 0 || delta[T_EQ2] > 0) return false;
    for (const t of [T_REQ, T_HEAD, T_GENDER, T_RULE]) {
      if (delta[t] < 0) return true;
      if (delta[t] > 0) return false;
    }
    return false;
  }

  /** Applies a change and keeps it when accepted. */
  plainTry(movers: Int32Array, targets: Int32Array, count: number, from: Int32Array): boolean {
    this.m.delta(movers, targets, count, this.d1, from);
    if (this.accept(this.d1, movers, count)) {
      this.accepted();
      return true;
    }
    this.m.undo(movers, from, count);
    return false;
  }

  private accepted(): void {
    this.moves++;
    this.acceptedInPass++;
    this.lastChangeAt = this.scanning;
  }

  /** The student step 1 is at, -1 outside step 1. */
  private scanning = -1;
  /** Where the last accepted change of the pass was made: the student of step 1, -1 elsewhere. */
  private lastChangeAt = -1;

  /**
   * How much of a delta the acceptance of these students needs: a plain
   * lexicographic comparison may stop at the first deciding stage; the pinned
   * rule reads several terms, so it gets every term before the averages.
   */
  private modeFor(movers: Int32Array, count: number): PeekMode {
    if (!this.anyPinned) return PEEK_EAGER;
    let anyPinned = false;
    for (let i = 0; i < count; i++) if (this.pinned[movers[i]]) anyPinned = true;
    if (!anyPinned) return PEEK_EAGER;
    if (count === 2 && this.equalRankPair(movers[0], movers[1])) return PEEK_EAGER;
    return PEEK_LAZY;
  }

  /**
   * Whether the change judged in d1 together with a swap of s and t is
   * accepted (the movers of both in `all`; `plain`: none of them is pinned,
   * so the lexicographic order judges). The swap's delta is computed in
   * stages, and the later stages only when the terms already final leave
   * the verdict open; the verdict is the one of the complete sum.
   */
  private acceptWithSwap(all: Int32Array, count: number, s: number, t: number, plain: boolean, memo: boolean): boolean {
    const m = this.m;
    const d1 = this.d1;
    const d2 = this.d2;
    const sum = this.dsum;
    if (memo) {
      // The first stage and its verdict from the memo of s (d1 is fixed while it lasts).
      const slot = this.memoSlot(t);
      let verdict: number;
      if (this.memoStamp[slot] === this.currentEpoch) {
        verdict = this.memoVerdict[slot];
        if (verdict === 0) this.recall(slot, d2);
      } else {
        m.peekSwapFirst(s, t, d2);
        verdict = plain ? this.plainFirstVerdict(d1, d2) : this.pinnedFirstVerdict(d1, d2);
        this.remember(slot, d2, verdict);
      }
      if (verdict !== 0) return verdict > 0;
      for (let i = 0; i <= T_EQ2; i++) sum[i] = d1[i] + d2[i];
    } else {
      if (m.cls[s] === m.cls[t]) {
        for (let i = 0; i < TERM_COUNT; i++) sum[i] = d1[i];
        return this.accept(sum, all, count);
      }
      m.peekSwapFirstWith(s, t, this.swapReq(s, t), d2);
      // EQ to EQ2 are final now.
      for (let i = 0; i <= T_EQ2; i++) sum[i] = d1[i] + d2[i];
    }
    if (plain) {
      for (let i = 0; i <= T_EQ2; i++) {
        if (sum[i] < 0) return true;
        if (sum[i] > 0) return false;
      }
    } else {
      if (sum[T_EQ] > 0 || sum[T_EQP] > 0 || sum[T_EQ2] > 0) return false;
      if (sum[T_REQ] !== 0) return sum[T_REQ] < 0;
      if (sum[T_HEAD] !== 0) return sum[T_HEAD] < 0;
      if (sum[T_GENDER] !== 0) return sum[T_GENDER] < 0;
    }
    m.peekSwapKeys(s, t, d2);
    // Every term before AVG is final now.
    for (let i = T_EQ2 + 1; i < FIRST_TEN; i++) sum[i] = d1[i] + d2[i];
    if (!plain) return this.accept(sum, all, count);
    for (let i = T_EQ2 + 1; i < FIRST_TEN; i++) {
      if (sum[i] < 0) return true;
      if (sum[i] > 0) return false;
    }
    m.peekSwapAverages(s, t, d2);
    for (let i = FIRST_TEN; i < TERM_COUNT; i++) sum[i] = d1[i] + d2[i];
    return this.accept(sum, all, count);
  }

  /**
   * The REQ change of a swap of s and t (in different classes). When s has
   * no partners and no user groups it depends on t and s's class alone, and
   * is kept per student and class while nothing moves.
   */
  private swapReq(s: number, t: number): number {
    const m = this.m;
    if (!this.reqFree[s]) return m.swapReqChange(s, t);
    const at = t * (this.k + 1) + m.cls[s];
    const version = m.version + 1;
    if (this.reqStamp[at] === version) return this.reqValue[at];
    const req = m.swapReqChange(s, t);
    this.reqStamp[at] = version;
    this.reqValue[at] = req;
    return req;
  }

  /** The lexicographic verdict of the terms EQ to EQ2 of d1 + d2: 1 accept, -1 refuse, 0 open. */
  private plainFirstVerdict(d1: Float64Array, d2: Float64Array): number {
    for (let i = 0; i <= T_EQ2; i++) {
      const v = d1[i] + d2[i];
      if (v !== 0) return v < 0 ? 1 : -1;
    }
    return 0;
  }

  /** The pinned students' rule on the terms EQ to EQ2 of d1 + d2: 1 accept, -1 refuse, 0 open. */
  private pinnedFirstVerdict(d1: Float64Array, d2: Float64Array): number {
    if (d1[T_EQ] + d2[T_EQ] > 0 || d1[T_EQP] + d2[T_EQP] > 0 || d1[T_EQ2] + d2[T_EQ2] > 0) return -1;
    for (const i of PINNED_FIRST) {
      const v = d1[i] + d2[i];
      if (v !== 0) return v < 0 ? 1 : -1;
    }
    return 0;
  }

  private memoSlot(t: number): number {
    const m = this.m;
    return (m.cls[t] * this.sigCount + m.attrSig[t]) * 2 + m.male[t];
  }

  /** Stores a first stage and its verdict (1 accept, -1 refuse, 0 open) in the memo. */
  private remember(slot: number, first: Float64Array, verdict: number): void {
    this.memoStamp[slot] = this.currentEpoch;
    this.memoVerdict[slot] = verdict;
    if (verdict === 0) this.memoDelta.set(first, slot * TERM_COUNT);
  }

  /** Copies a remembered first stage into `out`. */
  private recall(slot: number, out: Float64Array): void {
    const base = slot * TERM_COUNT;
    for (let z = 0; z < TERM_COUNT; z++) out[z] = this.memoDelta[base + z];
  }

  /** Plain try of a swap, judged before anything moves. */
  trySwap(s: number, t: number): boolean {
    const m = this.m;
    this.pair[0] = s;
    this.pair[1] = t;
    m.peekSwap(s, t, this.d1, this.modeFor(this.pair, 2));
    if (!this.accept(this.d1, this.pair, 2)) return false;
    const cs = m.cls[s];
    m.moveRaw(s, m.cls[t]);
    m.moveRaw(t, cs);
    this.accepted();
    return true;
  }

  /** Plain try of a single move, judged before anything moves. */
  tryMove(s: number, c: number): boolean {
    this.pair[0] = s;
    this.m.peekMove(s, c, this.d1, this.modeFor(this.pair, 1));
    if (!this.accept(this.d1, this.pair, 1)) return false;
    this.m.moveRaw(s, c);
    this.accepted();
    return true;
  }

  /** Students the change left in conflict in their new classes, each once. */
  private collectConflicts(movers: Int32Array, targets: Int32Array, count: number): number[] {
    const m = this.m;
    const K1 = this.k + 1;
    const epoch = ++this.seenEpoch;
    const out: number[] = [];
    const add = (j: number) => {
      if (this.seenMark[j] !== epoch) {
        this.seenMark[j] = epoch;
        out.push(j);
      }
    };
    for (let x = 0; x < count; x++) {
      const s = movers[x];
      const c = targets[x];
      for (let p = m.diffStart[s], e = m.diffStart[s + 1]; p < e; p++) {
        const j = m.diffList[p];
        if (m.cls[j] === c) add(j);
      }
      const nameKey = m.nameKey[s];
      const sa = s * ATTR_COUNT;
      for (let r = 0; r < this.n; r++) {
        const j = this.rosterOrder[r];
        if (j === s || m.cls[j] !== c || this.moveMark[j]) continue;
        if (this.seenMark[j] === epoch) continue;
        let hit = nameKey >= 0 && m.nameKey[j] === nameKey;
        if (!hit) {
          for (let p = m.groupStart[s], e = m.groupStart[s + 1]; p < e && !hit; p++) {
            const q = m.groupList[p];
            if (m.counts[q * K1 + c] <= m.keyHigh[q]) continue;
            for (let r2 = m.groupStart[j], e2 = m.groupStart[j + 1]; r2 < e2; r2++) {
              if (m.groupList[r2] === q) {
                hit = true;
                break;
              }
            }
          }
        }
        if (!hit) {
          const ja = j * ATTR_COUNT;
          const ca = c * ATTR_COUNT;
          for (let d = 0; d < ATTR_COUNT; d++) {
            if (m.attr[sa + d] > 0 && m.attr[ja + d] > 0 && m.attrSum[ca + d] > m.attrHigh[d]) {
              hit = true;
              break;
            }
          }
        }
        if (hit) add(j);
      }
    }
    return out;
  }

  /**
   * Applies a change; when refused, tries to clear a conflict it caused with
   * one more swap, judging both changes together.
   */
  chainTry(movers: Int32Array, targets: Int32Array, count: number): boolean {
    const m = this.m;
    m.delta(movers, targets, count, this.d1, this.from);
    if (this.accept(this.d1, movers, count)) {
      this.accepted();
      return true;
    }
    for (let x = 0; x < count; x++) this.moveMark[movers[x]] = 1;
    const conflicts = this.collectConflicts(movers, targets, count);
    const all = this.all;
    for (let x = 0; x < count; x++) all[x] = movers[x];
    let accepted = false;
    // Whether the movers of the first change are all unpinned.
    let moversFree = true;
    if (this.anyPinned) for (let x = 0; x < count; x++) if (this.pinned[movers[x]]) moversFree = false;
    const cls = m.cls;
    const male = m.male;
    const sig = m.attrSig;
    const pinned = this.pinned;
    const reqFree = this.reqFree;
    const sigCount = this.sigCount;
    const call = ++this.chainCalls;
    outer: for (const s of conflicts) {
      if (this.moveMark[s] || this.clusterOf[s] >= 0) continue;
      // Students without partners and user groups that share a slot and a
      // pin state share the first stages too (the placement stays while
      // they are matched): they share a memo epoch in this call.
      let epoch: number;
      if (reqFree[s]) {
        const key = ((cls[s] * sigCount + sig[s]) * 2 + male[s]) * 2 + pinned[s];
        if (this.sourceCall[key] === call) epoch = this.sourceEpoch[key];
        else {
          epoch = ++this.memoEpoch;
          this.sourceCall[key] = call;
          this.sourceEpoch[key] = epoch;
        }
      } else {
        epoch = ++this.memoEpoch;
      }
      this.currentEpoch = epoch;
      const freeBase = moversFree && !pinned[s];
      const cs = cls[s];
      const ms = male[s];
      const partners = this.outsideByGender[ms];
      for (let x = 0; x < partners.length; x++) {
        const t = partners[x];
        const ct = cls[t];
        if (ct === cs || this.moveMark[t]) continue;
        if ((pinned[s] || pinned[t]) && !this.hard && !this.equalRankPair(s, t)) continue;
        const plain = freeBase && !pinned[t];
        // With a pinned student among the first movers or s, every t is judged
        // by the pinned rule, so the memo serves pinned partners as well.
        const memo = reqFree[t] === 1 && (plain || !freeBase);
        if (memo) {
          const slot = (ct * sigCount + sig[t]) * 2 + male[t];
          if (this.memoStamp[slot] === epoch && this.memoVerdict[slot] < 0) continue;
        }
        all[count] = s;
        all[count + 1] = t;
        if (this.acceptWithSwap(all, count + 2, s, t, plain, memo)) {
          const cs = m.cls[s];
          m.moveRaw(s, m.cls[t]);
          m.moveRaw(t, cs);
          accepted = true;
          break outer;
        }
      }
    }
    for (let x = 0; x < count; x++) this.moveMark[movers[x]] = 0;
    if (accepted) {
      this.accepted();
      return true;
    }
    m.undo(movers, this.from, count);
    return false;
  }

  private hardFrom(cost: CostVector): boolean {
    return cost[T_REQ] + cost[T_HEAD] + cost[T_GENDER] + cost[T_RULE] > 0;
  }

  /** Step 1: single moves, then swaps, for every student. */
  /**
   * Step 1. `unchangedAfter`: the previous pass made its last change in
   * step 1 at this student (else -1) with `hardBefore` as its hard flag.
   * The students after it were then tried, and steps 2 and 3 run, on the
   * placement this pass starts from; when this pass reaches them without a
   * change and with the same flag, they and steps 2 and 3 would find
   * nothing again: false then, the pass can end unchanged.
   */
  private movesAndSwaps(unchangedAfter: number, hardBefore: boolean): boolean {
    const m = this.m;
    this.hard = this.hardFrom(m.evaluate());
    const skipFrom = unchangedAfter >= 0 && this.hard === hardBefore ? unchangedAfter + 1 : this.n + 1;
    for (let s = 0; s < this.n; s++) {
      if (s === skipFrom && this.acceptedInPass === 0) {
        this.scanning = -1;
        return false;
      }
      this.scanning = s;
      let moved = false;
      if (!(this.pinned[s] && !this.hard)) {
        const cs = m.cls[s];
        for (let c = 1; c <= this.k; c++) {
          if (c === cs) continue;
          if (this.tryMove(s, c)) {
            moved = true;
            break;
          }
        }
      }
      if (moved) continue;
      this.swapScan(s);
    }
    this.scanning = -1;
    return true;
  }

  /**
   * Tries swaps of s with every student of another class, in index order,
   * until one is accepted. While neither student is pinned, the first stage
   * of the swap's delta is judged from the class tables before anything is
   * written; and when t has no partners and no user groups, it depends on t
   * only through its class, attribute signature and gender, so it is judged
   * once per such slot, and a slot it refuses is skipped.
   */
  private swapScan(s: number): void {
    const m = this.m;
    const n = this.n;
    const k = this.k;
    const cls = m.cls;
    const pinned = this.pinned;
    const reqFree = this.reqFree;
    const sigCount = this.sigCount;
    const stamp = this.memoStamp;
    const verdicts = this.memoVerdict;
    const specials = this.memoSpecial;
    const ownReq = this.ownReq;
    const d1 = this.d1;
    const cs = cls[s];
    const freeS = !pinned[s];
    const epoch = ++this.memoEpoch;
    if (freeS) {
      if (reqFree[s]) ownReq.fill(0);
      else for (let c = 1; c <= k; c++) ownReq[c] = c === cs ? 0 : m.moveReqChange(s, c);
    }
    const partnerKind = this.partnerKind;
    const sigMale = this.sigMale;
    const classSlots = sigCount * 2;
    for (let t = 0; t < n; t++) {
      const ct = cls[t];
      if (ct === cs) continue;
      const kind = partnerKind[t];
      if (freeS && kind !== PINNED) {
        let verdict: number;
        if (kind === FREE) {
          const slot = ct * classSlots + sigMale[t];
          if (stamp[slot] === epoch) {
            verdict = verdicts[slot];
            if (verdict < 0) continue;
            m.firstSpecial = specials[slot];
          } else {
            verdict = m.swapFirstVerdict(s, t, ownReq[ct]);
            stamp[slot] = epoch;
            verdicts[slot] = verdict;
            specials[slot] = m.firstSpecial;
            if (verdict < 0) continue;
          }
        } else {
          verdict = m.swapFirstVerdict(s, t, this.swapReq(s, t));
          if (verdict < 0) continue;
        }
        if (verdict === 0) {
          const special = m.firstSpecial;
          verdict = m.swapKeysVerdict(s, t, special);
          if (verdict < 0) continue;
          if (verdict === 0) {
            // Every term before AVG is zero: the averages and GIVEN decide.
            d1.fill(0);
            d1[T_SPECIAL] = special;
            m.peekSwapKeys(s, t, d1);
            m.peekSwapAverages(s, t, d1);
            if (!isBetterCost(d1)) continue;
          }
        }
        m.moveRaw(s, ct);
        m.moveRaw(t, cs);
        this.accepted();
        return;
      } else if (!this.equalRankPair(s, t)) {
        // A pinned student with one that is not its equal: only when hard, by the pinned rule.
        if (!this.hard || !m.swapPinnedVerdict(s, t, m.swapReqChange(s, t))) continue;
        m.moveRaw(s, ct);
        m.moveRaw(t, cs);
        this.accepted();
        return;
      }
      if (this.trySwap(s, t)) return;
    }
  }

  private differs(a: number, b: number): number {
    const m = this.m;
    let attrs = 0;
    for (let d = 0; d < ATTR_COUNT; d++) {
      if (m.attr[a * ATTR_COUNT + d] !== m.attr[b * ATTR_COUNT + d]) {
        attrs = 1;
        break;
      }
    }
    let groups = 0;
    const la = m.groupStart[a + 1] - m.groupStart[a];
    const lb = m.groupStart[b + 1] - m.groupStart[b];
    if (la !== lb) groups = 1;
    else {
      for (let x = 0; x < la; x++) {
        if (m.groupList[m.groupStart[a] + x] !== m.groupList[m.groupStart[b] + x]) {
          groups = 1;
          break;
        }
      }
    }
    const diffs = m.diffStart[b + 1] > m.diffStart[b] ? 1 : 0;
    return 4 * attrs + 2 * groups + diffs;
  }

  /** Step 2: move each same-request set into one class with exchange partners. */
  private clusterMoves(): void {
    const m = this.m;
    const chosen = new Uint8Array(this.n);
    for (const members of this.clusters) {
      // Class lists as they are now, in index order.
      const lists: number[][] = Array.from({ length: this.k + 1 }, () => []);
      for (let i = 0; i < this.n; i++) lists[m.cls[i]].push(i);
      let split = false;
      for (let x = 1; x < members.length; x++) if (m.cls[members[x]] !== m.cls[members[0]]) split = true;
      for (let c = 1; c <= this.k; c++) {
        let count = 0;
        for (const member of members) {
          if (m.cls[member] !== c) {
            this.movers[count] = member;
            this.targets[count] = c;
            count++;
          }
        }
        if (count === 0) continue;
        const kCount = count;
        let complete = true;
        for (let x = 0; x < kCount; x++) {
          const member = this.movers[x];
          let best = -1;
          let bestScore = Infinity;
          for (const j of lists[c]) {
            if (this.pinned[j] || chosen[j] || this.clusterOf[j] >= 0) continue;
            if (m.male[j] !== m.male[member]) continue;
            const score = this.differs(member, j);
            if (score < bestScore) {
              best = j;
              bestScore = score;
              if (score === 0) break;
            }
          }
          if (best < 0) {
            complete = false;
            break;
          }
          chosen[best] = 1;
          this.movers[count] = best;
          this.targets[count] = m.cls[member];
          count++;
        }
        for (let x = kCount; x < count; x++) chosen[this.movers[x]] = 0;
        if (!complete) continue;
        const ok = split
          ? this.chainTry(this.movers, this.targets, count)
          : this.plainTry(this.movers, this.targets, count, this.from);
        if (ok) break;
      }
    }
  }

  private inConflict(s: number): boolean {
    const m = this.m;
    const c = m.cls[s];
    const K1 = this.k + 1;
    for (let d = 0; d < ATTR_COUNT; d++) {
      if (m.attr[s * ATTR_COUNT + d] > 0 && m.attrSum[c * ATTR_COUNT + d] > m.attrHigh[d]) return true;
    }
    const q = m.nameKey[s];
    if (q >= 0 && m.counts[q * K1 + c] > m.keyHigh[q]) return true;
    for (let p = m.groupStart[s], e = m.groupStart[s + 1]; p < e; p++) {
      const g = m.groupList[p];
      if (m.counts[g * K1 + c] > m.keyHigh[g]) return true;
    }
    for (let p = m.diffStart[s], e = m.diffStart[s + 1]; p < e; p++) {
      if (m.cls[m.diffList[p]] === c) return true;
    }
    return false;
  }

  /** Step 3: swaps that clear a student's conflict in its class. */
  private conflictSwaps(): void {
    const m = this.m;
    const cost = m.evaluate();
    if (cost[T_EQ] + cost[T_REQ] + cost[T_EQP] + cost[T_EQ2] + cost[T_RULE] <= 0) return;
    const best = new Int32Array(this.k + 1);
    const bestWeight = new Int32Array(this.k + 1);
    for (let s = 0; s < this.n; s++) {
      if (this.clusterOf[s] >= 0) continue;
      if (this.pinned[s] && !this.hard) continue;
      if (!this.inConflict(s)) continue;
      const cs = m.cls[s];
      best.fill(-1);
      bestWeight.fill(0x7fffffff);
      const partners = this.outsideByGender[m.male[s]];
      for (let x = 0; x < partners.length; x++) {
        const j = partners[x];
        const c = m.cls[j];
        if (c === cs || this.pinned[j]) continue;
        if (bestWeight[c] === 0) continue;
        if (this.weight[j] < bestWeight[c]) {
          best[c] = j;
          bestWeight[c] = this.weight[j];
        }
      }
      for (let c = 1; c <= this.k; c++) {
        if (c === cs || best[c] < 0) continue;
        this.movers[0] = s;
        this.movers[1] = best[c];
        this.targets[0] = c;
        this.targets[1] = cs;
        if (this.chainTry(this.movers, this.targets, 2)) break;
      }
    }
  }

  /** One round of passes; ends when a pass changes nothing or the first ten terms stall. */
  round(): void {
    let previous = this.m.evaluate().slice(0, FIRST_TEN);
    let unchanged = 0;
    let unchangedAfter = -1;
    let hardBefore = false;
    for (let pass = 0; pass < this.maxPasses; pass++) {
      this.passes++;
      this.acceptedInPass = 0;
      this.lastChangeAt = -1;
      if (!this.movesAndSwaps(unchangedAfter, hardBefore)) return;
      hardBefore = this.hard;
      this.clusterMoves();
      this.conflictSwaps();
      if (this.acceptedInPass === 0) return;
      unchangedAfter = this.lastChangeAt;
      const now = this.m.evaluate().slice(0, FIRST_TEN);
      if (now.every((v, i) => v === previous[i])) {
        unchanged++;
        if (unchanged >= 2) return;
      } else {
        unchanged = 0;
      }
      previous = now;
    }
  }

  /** Swaps among pinned students of equal rank, one rank level at a time. */
  pinLevels(): boolean {
    const m = this.m;
    let maxRank = 0;
    for (let i = 0; i < this.n; i++) if (this.pinned[i] && this.pinRank[i] > maxRank) maxRank = this.pinRank[i];
    let anyAccepted = false;
    for (let r = this.lowestSwappable; r <= maxRank; r++) {
      const cost = m.evaluate();
      if (cost[T_EQ] + cost[T_EQP] + cost[T_EQ2] === 0) break;
      const group: number[] = [];
      for (let i = 0; i < this.n; i++) if (this.pinned[i] && this.pinRank[i] === r) group.push(i);
      if (group.length < 2) continue;
      this.level = r;
      for (;;) {
        let accepted = false;
        for (let x = 0; x < group.length; x++) {
          for (let y = x + 1; y < group.length; y++) {
            const s = group[x];
            const t = group[y];
            if (m.male[s] !== m.male[t] || m.cls[s] === m.cls[t]) continue;
            if (this.trySwap(s, t)) accepted = true;
          }
        }
        if (!accepted) break;
        anyAccepted = true;
      }
    }
    return anyAccepted;
  }
}

/**
 * Improves a placement of the regular students on the cost vector. Changes
 * `mapping` in place: every optimised student gets its final class.
 */
export function optimizeAssignment(
  rows: readonly EngineStudent[],
  mapping: StudentToBan,
  options: OptimizerOptions,
): OptimizerResult {
  const model = new CostModel(rows, mapping, options);
  if (model.n === 0 || model.k < 2) return { moves: 0, passes: 0, before: [], after: [] };
  const search = new Search(model, options);
  const before = model.evaluate();
  search.round();
  if (search.pinLevels()) search.round();
  model.writeInto(mapping);
  return { moves: search.moves, passes: search.passes, before, after: model.evaluate() };
}
