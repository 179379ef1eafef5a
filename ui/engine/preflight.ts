// Pre-run checks: what no assignment can satisfy (errors), what needs a look
// (warnings) and what the engine resolves in a known way (notes), plus the
// request check after teachers' input is merged and small helpers that keep
// requests consistent while they are edited.

import { isAutoGroup } from '../api/groupKinds';
import type { BanGroup } from '../api/types';
import { studentText } from './checks';
import { isActiveRegular, type EngineStudent } from './input';

export type PreflightLevel = 'error' | 'warn' | 'info';

export interface PreflightIssue {
  level: PreflightLevel;
  ids: number[];
  text: string;
}

export const preflightLevelLabels: Record<PreflightLevel, string> = {
  error: '충돌',
  warn: '확인',
  info: '안내',
};

export type RequestIssueKind = 'contradiction' | 'transferTarget' | 'bigChain' | 'hub';

export interface RequestIssue {
  kind: RequestIssueKind;
  ids: number[];
  text: string;
}

export const requestIssueKinds: Record<RequestIssueKind, string> = {
  contradiction: '모순',
  transferTarget: '전출 대상 지목',
  bigChain: '큰 묶음',
  hub: '요청 집중',
};

export type RequestDirection = 'diff' | 'same';

export const requestDirectionLabels: Record<RequestDirection, string> = {
  diff: '서로 다른 반으로 (기본)',
  same: '같은 반으로',
};

/** Steps after which the colouring search gives up. */
const COLOURING_STEP_LIMIT = 200_000;

export type ColouringAnswer = true | false | 'undecided';

const LEVEL_RANK: Record<PreflightLevel, number> = { error: 0, warn: 1, info: 2 };

function pairKey(a: number, b: number): string {
  return a < b ? `${a},${b}` : `${b},${a}`;
}

/** Links a and b both ways. */
function addUndirectedEdge(graph: Map<number, Set<number>>, a: number, b: number): void {
  for (const [x, y] of [
    [a, b],
    [b, a],
  ]) {
    let set = graph.get(x);
    if (!set) graph.set(x, (set = new Set()));
    set.add(y);
  }
}

/** The connected components, in the order of their first node among the graph's keys; each in depth-first order. */
function connectedComponents(graph: ReadonlyMap<number, ReadonlySet<number>>): number[][] {
  const components: number[][] = [];
  const visited = new Set<number>();
  for (const start of graph.keys()) {
    if (visited.has(start)) continue;
    const component: number[] = [];
    const stack = [start];
    visited.add(start);
    while (stack.length > 0) {
      const node = stack.pop()!;
      component.push(node);
      for (const next of graph.get(node)!) {
        if (!visited.has(next)) {
          visited.add(next);
          stack.push(next);
        }
      }
    }
    components.push(component);
  }
  return components;
}

/**
 * Whether the nodes can be coloured with at most k colours so that no two
 * neighbours share one. Depth-first backtracking over the nodes by degree
 * (descending, then id); a node opens at most one new colour, which removes
 * symmetric retries. Gives up after COLOURING_STEP_LIMIT attempts.
 */
export function canColourGraph(
  nodes: readonly number[],
  adjacency: ReadonlyMap<number, ReadonlySet<number>>,
  k: number,
  stepLimit = COLOURING_STEP_LIMIT,
): ColouringAnswer {
  const unique = [...new Set(nodes)];
  const inGraph = new Set(unique);
  const degree = (id: number) => {
    let d = 0;
    for (const n of adjacency.get(id) ?? []) if (n !== id && inGraph.has(n)) d++;
    return d;
  };
  const order = unique
    .map((id) => ({ id, degree: degree(id) }))
    .sort((a, b) => b.degree - a.degree || a.id - b.id)
    .map((n) => n.id);
  if (order.length === 0) return true;
  if (k < 1) return false;
  const index = new Map(order.map((id, i) => [id, i]));
  // Neighbours coloured before each node (earlier in the order).
  const earlier = order.map((id, i) =>
    [...(adjacency.get(id) ?? [])]
      .map((n) => index.get(n))
      .filter((j): j is number => j !== undefined && j < i),
  );
  const colour = new Array<number>(order.length).fill(-1);
  // Highest colour used by nodes 0..i-1, for the node at i.
  const highestBefore = new Array<number>(order.length + 1).fill(-1);
  let steps = 0;
  let i = 0;
  while (i >= 0) {
    if (i === order.length) return true;
    const limit = Math.min(k, highestBefore[i] + 2);
    let next = colour[i] + 1;
    for (; next < limit; next++) {
      if (!earlier[i].some((j) => colour[j] === next)) break;
    }
    if (next >= limit) {
      colour[i] = -1;
      i--;
      continue;
    }
    if (++steps > stepLimit) return 'undecided';
    colour[i] = next;
    highestBefore[i + 1] = Math.max(highestBefore[i], next);
    i++;
  }
  return false;
}

/** Labels of students: the first `shown`, then " 외 <n>명" for the rest. */
function labelList(ids: readonly number[], labelOf: (id: number) => string, shown = 5): string {
  const head = ids.slice(0, shown).map(labelOf).join(', ');
  return ids.length > shown ? `${head} 외 ${ids.length - shown}명` : head;
}

/** Union-find whose roots are always the smallest id of their set. */
class MinRootUnion {
  private parent = new Map<number, number>();
  find(id: number): number {
    let root = id;
    for (let p = this.parent.get(root); p !== undefined && p !== root; p = this.parent.get(root)) root = p;
    let cur = id;
    while (cur !== root) {
      const next = this.parent.get(cur)!;
      this.parent.set(cur, root);
      cur = next;
    }
    return root;
  }
  union(a: number, b: number): void {
    const ra = this.find(a);
    const rb = this.find(b);
    if (ra === rb) return;
    if (ra < rb) this.parent.set(rb, ra);
    else this.parent.set(ra, rb);
  }
}

/** What every section of the pre-run check reads. */
interface PreflightScope {
  k: number;
  byId: ReadonlyMap<number, EngineStudent>;
  labelOf: (id: number) => string;
  /** The active regular students, in roster order. */
  targets: readonly EngineStudent[];
  isTarget: ReadonlySet<number>;
  /** Ids sorted by their place among the targets. */
  byTargetOrder: (ids: Iterable<number>) => number[];
}

function preflightScope(engineStudents: readonly EngineStudent[], classCount: number): PreflightScope {
  const k = Number.isFinite(classCount) && classCount >= 1 ? Math.floor(classCount) : 1;
  const byId = new Map(engineStudents.map((s) => [s.id, s]));
  const labelOf = (id: number) => {
    const s = byId.get(id);
    return s ? studentText(s) : `#${id}`;
  };
  const targets = engineStudents.filter(isActiveRegular);
  const isTarget = new Set(targets.map((s) => s.id));
  const targetIndex = new Map(targets.map((s, i) => [s.id, i]));
  const byTargetOrder = (ids: Iterable<number>) =>
    [...ids].sort((a, b) => (targetIndex.get(a) ?? 0) - (targetIndex.get(b) ?? 0));
  return { k, byId, labelOf, targets, isTarget, byTargetOrder };
}

/** Requests naming students who are not placed with the others. */
function outsideRequestIssues(scope: PreflightScope, issues: PreflightIssue[]): void {
  const { byId, labelOf, targets, isTarget } = scope;
  for (const s of targets) {
    for (const [list, word] of [
      [s.sameBanIds, '같은반'],
      [s.diffBanIds, '다른반'],
    ] as const) {
      for (const id of new Set(list)) {
        const named = byId.get(id);
        if (!named || isTarget.has(id)) continue;
        const what = named.excluded ? '편성 제외' : (named.transferType ?? '');
        issues.push({
          level: 'warn',
          ids: [s.id, id],
          text: `${labelOf(s.id)} → ${labelOf(id)}: ${word} 요청 대상이 ${what} 학생입니다 — 편성 대상이 아니라 마지막에 반을 얹을 때만 맞춥니다`,
        });
      }
    }
  }
}

interface SameClusters {
  /** Members of each cluster (every target is in one), in the order of their first member. */
  clusterByRoot: Map<number, number[]>;
  /** Same-class requests between targets, by unordered pair. */
  samePairs: Set<string>;
  rootOf: (id: number) => number;
}

/** Same-request clusters between targets. */
function sameClusters(scope: PreflightScope): SameClusters {
  const { targets, isTarget } = scope;
  const union = new MinRootUnion();
  const samePairs = new Set<string>();
  for (const s of targets) {
    for (const id of s.sameBanIds) {
      if (id === s.id || !isTarget.has(id)) continue;
      union.union(s.id, id);
      samePairs.add(pairKey(s.id, id));
    }
  }
  const clusterByRoot = new Map<number, number[]>();
  for (const s of targets) {
    const root = union.find(s.id);
    let members = clusterByRoot.get(root);
    if (!members) clusterByRoot.set(root, (members = []));
    members.push(s.id);
  }
  return { clusterByRoot, samePairs, rootOf: (id: number) => union.find(id) };
}

/** Different-class pairs between targets, one per unordered pair. */
function diffPairsOf(scope: PreflightScope): [number, number][] {
  const { targets, isTarget } = scope;
  const diffPairs: [number, number][] = [];
  const seenDiff = new Set<string>();
  for (const s of targets) {
    for (const id of s.diffBanIds) {
      if (id === s.id || !isTarget.has(id)) continue;
      const key = pairKey(s.id, id);
      if (seenDiff.has(key)) continue;
      seenDiff.add(key);
      diffPairs.push([s.id, id]);
    }
  }
  return diffPairs;
}

interface GroupShare {
  group: BanGroup;
  /** Members that are targets, in target order. */
  members: number[];
  /** Most members one class takes. */
  cap: number;
}

const ATTRIBUTE_CHECKS: readonly [string, (s: EngineStudent) => boolean][] = [
  ['생활지도', (s) => s.guideScore > 0],
  ['학습지도', (s) => s.studyScore > 0],
  ['특수교육', (s) => s.specialEdu],
];

/** What one class can take: user and automatic groups with their caps, the class size, the attribute shares. */
interface Shares {
  userGroups: GroupShare[];
  autoGroups: GroupShare[];
  capacity: number;
  attributeShare: number[];
}

function sharesOf(scope: PreflightScope, groups: readonly BanGroup[]): Shares {
  const { k, targets, isTarget, byTargetOrder } = scope;
  const groupsWithMembers = groups.map((g) => {
    const members = byTargetOrder(new Set(g.memberIds.filter((id) => isTarget.has(id))));
    return { group: g, members, cap: Math.ceil(members.length / k), auto: isAutoGroup(g.groupCode) };
  });
  return {
    userGroups: groupsWithMembers.filter((g) => !g.auto),
    autoGroups: groupsWithMembers.filter((g) => g.auto),
    capacity: Math.ceil(targets.length / k),
    attributeShare: ATTRIBUTE_CHECKS.map(([, has]) => Math.ceil(targets.filter(has).length / k)),
  };
}

/** Problems inside one cluster of two or more students. */
function clusterIssues(
  scope: PreflightScope,
  cluster: readonly number[],
  same: SameClusters,
  diffPairs: readonly [number, number][],
  shares: Shares,
  issues: PreflightIssue[],
): void {
  const { k, byId, labelOf } = scope;
  const inCluster = new Set(cluster);
  const clusterList = labelList(cluster, labelOf);
  for (const [a, b] of diffPairs) {
    if (!inCluster.has(a) || !inCluster.has(b)) continue;
    if (same.samePairs.has(pairKey(a, b))) {
      issues.push({
        level: 'error',
        ids: [a, b],
        text: `${labelOf(a)} ↔ ${labelOf(b)}: 같은반 요청과 다른반 요청이 함께 있습니다 — 한쪽을 지우세요`,
      });
    } else {
      issues.push({
        level: 'error',
        ids: [...cluster],
        text: `같은반 요청으로 이어진 묶음(${clusterList}) 안에 ${labelOf(a)} ↔ ${labelOf(b)} 다른반 요청이 있습니다 — 둘 다 지킬 수 없습니다`,
      });
    }
  }
  for (const g of shares.userGroups) {
    const inside = g.members.filter((id) => inCluster.has(id));
    if (inside.length <= g.cap) continue;
    issues.push({
      level: 'error',
      ids: inside,
      text: `비중복 그룹 "${g.group.groupCode}" 의 ${labelList(inside, labelOf)} 이(가) 같은반 요청으로 묶여 있습니다 — 그룹은 서로 다른 반이어야 합니다`,
    });
  }
  ATTRIBUTE_CHECKS.forEach(([word, has], i) => {
    const share = shares.attributeShare[i];
    const holders = cluster.filter((id) => has(byId.get(id)!));
    if (holders.length <= share) return;
    issues.push({
      level: 'error',
      ids: holders,
      text: `${labelList(holders, labelOf)}: 같은반 요청으로 묶였지만 모두 ${word} 학생입니다 — 균등배정은 반마다 ${share}명이라 균등이 먼저 지켜지고 이 요청은 지켜지지 않습니다`,
    });
  });
  for (const g of shares.autoGroups) {
    const inside = g.members.filter((id) => inCluster.has(id));
    if (inside.length <= g.cap) continue;
    issues.push({
      level: 'info',
      ids: inside,
      text: `${labelList(inside, labelOf)}: 같은반 요청이 있어 "${g.group.groupCode}" 이지만 같은 반에 배정합니다`,
    });
  }
  if (cluster.length > shares.capacity) {
    issues.push({
      level: 'error',
      ids: [...cluster],
      text: `같은반 요청으로 ${cluster.length}명이 한 묶음입니다 (${clusterList}) — ${k}개 반이면 한 반 정원이 ${shares.capacity}명이라 다 들어갈 수 없습니다`,
    });
  }
}

/** Conflict graph between cluster roots: different-class pairs and user groups small enough to split. */
function conflictGraph(
  scope: PreflightScope,
  same: SameClusters,
  diffPairs: readonly [number, number][],
  userGroups: readonly GroupShare[],
): Map<number, Set<number>> {
  const { rootOf } = same;
  const graph = new Map<number, Set<number>>();
  const addEdge = (a: number, b: number) => {
    if (a === b) return;
    addUndirectedEdge(graph, a, b);
  };
  for (const [a, b] of diffPairs) addEdge(rootOf(a), rootOf(b));
  for (const g of userGroups) {
    if (g.members.length > scope.k) continue;
    const roots = [...new Set(g.members.map(rootOf))];
    for (let i = 0; i < roots.length; i++) for (let j = i + 1; j < roots.length; j++) addEdge(roots[i], roots[j]);
  }
  return graph;
}

/** Components of the conflict graph that cannot be split over k classes. */
function unsplittableIssues(
  scope: PreflightScope,
  graph: ReadonlyMap<number, ReadonlySet<number>>,
  same: SameClusters,
  issues: PreflightIssue[],
): void {
  const { k, labelOf, byTargetOrder } = scope;
  for (const component of connectedComponents(graph)) {
    if (component.length <= k) continue;
    if (canColourGraph(component, graph, k) !== false) continue;
    const members = byTargetOrder(component.flatMap((root) => same.clusterByRoot.get(root) ?? [root]));
    issues.push({
      level: 'error',
      ids: members,
      text: `다른반 요청·비중복 그룹이 서로 얽혀 ${k}개 반으로는 모두 나눌 수 없습니다 (${labelList(members, labelOf, 6)}) — 요청을 줄이거나 학급수를 늘리세요`,
    });
  }
}

/**
 * Checks a case before the engine runs: every student of the scope (excluded
 * ones included), every group and the class count of the case.
 */
export function preflightCheck(
  engineStudents: readonly EngineStudent[],
  groups: readonly BanGroup[],
  classCount: number,
): PreflightIssue[] {
  const scope = preflightScope(engineStudents, classCount);
  const issues: PreflightIssue[] = [];
  outsideRequestIssues(scope, issues);
  const same = sameClusters(scope);
  const diffPairs = diffPairsOf(scope);
  const shares = sharesOf(scope, groups);
  for (const cluster of same.clusterByRoot.values()) {
    if (cluster.length >= 2) clusterIssues(scope, cluster, same, diffPairs, shares, issues);
  }
  unsplittableIssues(scope, conflictGraph(scope, same, diffPairs, shares.userGroups), same, issues);
  return issues
    .map((issue, i) => ({ issue, i }))
    .sort((a, b) => LEVEL_RANK[a.issue.level] - LEVEL_RANK[b.issue.level] || a.i - b.i)
    .map((x) => x.issue);
}

/** A student as the request check after a merge sees it. */
export interface RequestCheckStudent {
  id: number;
  name: string;
  /** "<previous class name or number>-<order>" with "-" for what is missing. */
  label: string;
  sameBanIds: readonly number[];
  diffBanIds: readonly number[];
  transferType: string | null;
  excluded: boolean;
}

/** Contradicting, misdirected, oversized and concentrated requests; needs no class count. */
export function requestIssueCheck(
  students: readonly RequestCheckStudent[],
  options: { maxChain?: number; maxHub?: number } = {},
): RequestIssue[] {
  const maxChain = options.maxChain ?? 5;
  const maxHub = options.maxHub ?? 4;
  const byId = new Map(students.map((s) => [s.id, s]));
  const textOf = (id: number) => {
    const s = byId.get(id);
    return s ? `${s.label} ${s.name}` : `#${id}`;
  };
  const samePairs = new Map<string, [number, number]>();
  const diffPairs = new Set<string>();
  const sameGraph = new Map<number, Set<number>>();
  const namedBy = new Map<number, number>();
  const link = (a: number, b: number) => addUndirectedEdge(sameGraph, a, b);
  for (const s of students) {
    if (s.excluded) continue;
    for (const id of new Set(s.sameBanIds)) {
      if (id === s.id || !byId.has(id)) continue;
      samePairs.set(pairKey(s.id, id), [s.id, id]);
      link(s.id, id);
    }
    for (const id of new Set(s.diffBanIds)) {
      if (id === s.id || !byId.has(id)) continue;
      diffPairs.add(pairKey(s.id, id));
      namedBy.set(id, (namedBy.get(id) ?? 0) + 1);
    }
  }
  const issues: RequestIssue[] = [];
  for (const [key, [a, b]] of samePairs) {
    if (!diffPairs.has(key)) continue;
    issues.push({
      kind: 'contradiction',
      ids: [a, b],
      text: `${textOf(a)} ↔ ${textOf(b)}: 같은반 요청과 다른반 요청이 함께 있습니다 — 한쪽을 지우세요`,
    });
  }
  for (const [a, b] of samePairs.values()) {
    for (const [first, second] of [
      [a, b],
      [b, a],
    ]) {
      const type = byId.get(second)?.transferType;
      if (!type) continue;
      issues.push({
        kind: 'transferTarget',
        ids: [first, second],
        text: `${textOf(first)} → ${textOf(second)}: 같은반 요청 대상이 ${type} 학생입니다 (배정에서 빠집니다)`,
      });
    }
  }
  for (const component of connectedComponents(sameGraph)) {
    if (component.length <= maxChain) continue;
    const labels = component.slice(0, 4).map(textOf).join(', ') + (component.length > 4 ? ' …' : '');
    issues.push({
      kind: 'bigChain',
      ids: component,
      text: `같은반 요청으로 ${component.length}명이 한 묶음입니다 (${labels}) — 반 하나에 다 들어갑니다. 의도한 것인지 확인하세요`,
    });
  }
  for (const s of students) {
    const n = namedBy.get(s.id) ?? 0;
    if (n <= maxHub) continue;
    issues.push({
      kind: 'hub',
      ids: [s.id],
      text: `${textOf(s.id)}: 다른반 요청을 ${n}명이 걸었습니다 — 반 수보다 많으면 전부 만족할 수 없습니다`,
    });
  }
  return issues;
}

/** "same" when every twin is requested into the same class, else "diff". */
export function requestDirectionOf(twinIds: readonly number[], sameBanIds: readonly number[]): RequestDirection {
  return twinIds.length > 0 && twinIds.every((id) => sameBanIds.includes(id)) ? 'same' : 'diff';
}

/** Moves ids into the request list of a direction and out of the other one. */
export function applyRequestDirection(
  ids: readonly number[],
  sameBanIds: readonly number[],
  diffBanIds: readonly number[],
  direction: RequestDirection,
): { sameBanIds: number[]; diffBanIds: number[] } {
  const add = (list: readonly number[]) => {
    const out = [...list];
    for (const id of ids) if (!out.includes(id)) out.push(id);
    return out;
  };
  const remove = (list: readonly number[]) => list.filter((id) => !ids.includes(id));
  return direction === 'same'
    ? { sameBanIds: add(sameBanIds), diffBanIds: remove(diffBanIds) }
    : { sameBanIds: remove(sameBanIds), diffBanIds: add(diffBanIds) };
}

function isBlank(text: string | null | undefined): boolean {
  return text == null || text.trim() === '';
}

/** Equal-distribution attributes that lack the note that must accompany them. */
export function missingEqualNotes(student: {
  guideScore: number;
  guideNote?: string | null;
  studyScore: number;
  studyNote?: string | null;
  specialEdu: boolean;
  specialNote?: string | null;
}): string[] {
  const missing: string[] = [];
  if (student.guideScore > 0 && isBlank(student.guideNote)) missing.push('균등1 생활지도');
  if (student.studyScore > 0 && isBlank(student.studyNote)) missing.push('균등2 학습지도');
  if (student.specialEdu && (isBlank(student.specialNote) || student.specialNote === '특수교육')) {
    missing.push('균등3 특수교육');
  }
  return missing;
}
