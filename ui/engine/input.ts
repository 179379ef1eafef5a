// Engine input: students and groups become the rows the engines, the checks
// and the assignment pages work on, with requests reduced to link rings.

import type { BanGroup, Student } from '../api/types';
import type { HybridConfig } from './config';

/** A student as the engines, the checks and the assignment pages see it. */
export interface EngineStudent {
  id: number;
  name: string;
  gender: 'M' | 'F';
  prevClass: number | null;
  prevClassName: string | null;
  prevClassOrder: number | null;
  scoreTotal: number | null;
  birth: string | null;
  guideScore: number;
  studyScore: number;
  specialEdu: boolean;
  multiCulture: boolean;
  welfare: boolean;
  teacherChild: boolean;
  otherFlag: boolean;
  transferType: string | null;
  sameBanIds: number[];
  diffBanIds: number[];
  /** Ids of the groups that hold the student, in group-list order. */
  groupIds: number[];
  excluded: boolean;
  guideNote: string | null;
  studyNote: string | null;
  specialNote: string | null;
  notes: string | null;
  twinIds: number[];
  address: string | null;
  phone: string | null;
  studentNo: string | null;
}

/** Attribute kinds spread evenly over the classes, in their fixed order. */
export type EqualDistributeKind =
  | 'MULTI_CULTURE'
  | 'SPECIAL_EDU'
  | 'WELFARE'
  | 'TEACHER_CHILD'
  | 'BEHAVIOR'
  | 'LOW_ACHIEVEMENT'
  | 'OTHER';

export const equalDistributeOrder: readonly EqualDistributeKind[] = [
  'MULTI_CULTURE',
  'SPECIAL_EDU',
  'WELFARE',
  'TEACHER_CHILD',
  'BEHAVIOR',
  'LOW_ACHIEVEMENT',
  'OTHER',
];

/** A row of the hybrid placement: requests and groups reduced to at most one link each. */
export interface HybridStudent {
  id: number;
  name: string;
  gender: 'M' | 'F';
  prevClass: number | null;
  scoreTotal: number | null;
  birth: string | null;
  equalDistributes: EqualDistributeKind[];
  /** Group ids as decimal texts, sorted as texts; absent when in no group. */
  groupKeys?: string[];
  sameBanWith: number | null;
  diffBanFrom: number | null;
  /** True when the student is not an active regular student. */
  excluded: boolean;
}

export function toEngineStudent(student: Student, groups: readonly BanGroup[]): EngineStudent {
  const groupIds: number[] = [];
  for (const group of groups) {
    if (group.memberIds.includes(student.id)) groupIds.push(group.id);
  }
  return engineRow(student, groupIds);
}

function engineRow(student: Student, groupIds: number[]): EngineStudent {
  return {
    id: student.id,
    name: student.name,
    gender: student.gender === 'F' ? 'F' : 'M',
    prevClass: student.prevClassNo,
    prevClassName: student.prevClassName,
    prevClassOrder: student.prevClassOrder,
    scoreTotal: student.scoreTotal,
    birth: student.birthDate,
    guideScore: student.guideScore,
    studyScore: student.studyScore,
    specialEdu: student.specialEdu,
    multiCulture: student.multiCulture,
    welfare: student.welfare,
    teacherChild: student.teacherChild,
    otherFlag: student.otherFlag,
    transferType: student.transferType,
    sameBanIds: student.sameBanIds,
    diffBanIds: student.diffBanIds,
    groupIds,
    excluded: student.excluded,
    guideNote: student.guideNote,
    studyNote: student.studyNote,
    specialNote: student.specialNote,
    notes: student.notes,
    twinIds: student.twinIds,
    address: student.address,
    phone: student.phone,
    studentNo: student.studentNo,
  };
}

/** Engine rows of a student list, in list order. */
export function toEngineStudents(students: readonly Student[], groups: readonly BanGroup[]): EngineStudent[] {
  // Student id -> the groups holding it, in group-list order, each once.
  const holding = new Map<number, number[]>();
  for (const group of groups) {
    for (const id of new Set(group.memberIds)) {
      const list = holding.get(id);
      if (list) list.push(group.id);
      else holding.set(id, [group.id]);
    }
  }
  return students.map((s) => engineRow(s, [...(holding.get(s.id) ?? [])]));
}

/** Not excluded, and no (or an empty) transfer type. */
export function isActiveRegular(row: Pick<EngineStudent, 'excluded' | 'transferType'>): boolean {
  return !row.excluded && (row.transferType == null || row.transferType === '');
}

/** The attribute kinds a student has, in the fixed order. */
export function equalDistributesOf(row: EngineStudent): EqualDistributeKind[] {
  const kinds: EqualDistributeKind[] = [];
  if (row.multiCulture) kinds.push('MULTI_CULTURE');
  if (row.specialEdu) kinds.push('SPECIAL_EDU');
  if (row.welfare) kinds.push('WELFARE');
  if (row.teacherChild) kinds.push('TEACHER_CHILD');
  if (row.guideScore > 0) kinds.push('BEHAVIOR');
  if (row.studyScore > 0) kinds.push('LOW_ACHIEVEMENT');
  if (row.otherFlag) kinds.push('OTHER');
  return kinds;
}

/** Undirected graph as an adjacency map. */
export type Adjacency = Map<number, Set<number>>;

function addEdge(graph: Adjacency, a: number, b: number): void {
  let na = graph.get(a);
  if (!na) graph.set(a, (na = new Set()));
  na.add(b);
  let nb = graph.get(b);
  if (!nb) graph.set(b, (nb = new Set()));
  nb.add(a);
}

/**
 * Connected components of a graph, each sorted ascending, in the order of
 * their smallest id; components of fewer than two ids are dropped.
 */
export function linkComponents(graph: Adjacency): number[][] {
  const ids = [...graph.keys()].sort((a, b) => a - b);
  const seen = new Set<number>();
  const components: number[][] = [];
  for (const start of ids) {
    if (seen.has(start)) continue;
    seen.add(start);
    const component: number[] = [];
    const stack = [start];
    while (stack.length > 0) {
      const id = stack.pop()!;
      component.push(id);
      for (const next of graph.get(id) ?? []) {
        if (!seen.has(next)) {
          seen.add(next);
          stack.push(next);
        }
      }
    }
    if (component.length >= 2) components.push(component.sort((a, b) => a - b));
  }
  return components;
}

/**
 * Links the ids of one component into a ring (ascending, the last back to the
 * first). An id that already has a link keeps it.
 */
function linkRing(componentIds: readonly number[], links: Map<number, number>): void {
  const ring = [...new Set(componentIds)].sort((a, b) => a - b);
  if (ring.length < 2) return;
  ring.forEach((id, i) => {
    if (!links.has(id)) links.set(id, ring[(i + 1) % ring.length]);
  });
}

/** The hybrid rows of a list of engine rows, in the same order. */
export function buildEngineInput(rows: readonly EngineStudent[]): HybridStudent[] {
  const active = new Set<number>();
  for (const row of rows) if (isActiveRegular(row)) active.add(row.id);

  const sameGraph: Adjacency = new Map();
  const diffGraph: Adjacency = new Map();
  const groupMembers = new Map<number, number[]>();
  for (const row of rows) {
    if (!active.has(row.id)) continue;
    for (const other of row.sameBanIds) {
      if (other !== row.id && active.has(other)) addEdge(sameGraph, row.id, other);
    }
    for (const other of row.diffBanIds) {
      if (other !== row.id && active.has(other)) addEdge(diffGraph, row.id, other);
    }
    for (const groupId of row.groupIds) {
      let members = groupMembers.get(groupId);
      if (!members) groupMembers.set(groupId, (members = []));
      members.push(row.id);
    }
  }

  const sameLinks = new Map<number, number>();
  for (const component of linkComponents(sameGraph)) linkRing(component, sameLinks);

  const diffLinks = new Map<number, number>();
  for (const component of linkComponents(diffGraph)) linkRing(component, diffLinks);
  const groupIdsAscending = [...groupMembers.keys()].sort((a, b) => a - b);
  for (const groupId of groupIdsAscending) linkRing(groupMembers.get(groupId)!, diffLinks);

  return rows.map((row) => {
    const isActive = active.has(row.id);
    const hybrid: HybridStudent = {
      id: row.id,
      name: row.name,
      gender: row.gender,
      prevClass: row.prevClass,
      scoreTotal: row.scoreTotal,
      birth: row.birth,
      equalDistributes: equalDistributesOf(row),
      sameBanWith: isActive ? (sameLinks.get(row.id) ?? null) : null,
      diffBanFrom: isActive ? (diffLinks.get(row.id) ?? null) : null,
      excluded: !isActive,
    };
    if (row.groupIds.length > 0) {
      hybrid.groupKeys = row.groupIds.map(String).sort();
    }
    return hybrid;
  });
}

/**
 * The union of same-class requests over the given rows: every student in such
 * a request (either side) maps to the smallest id of its set.
 */
export function sameClassRoots(rows: readonly Pick<EngineStudent, 'id' | 'sameBanIds'>[]): Map<number, number> {
  const present = new Set(rows.map((r) => r.id));
  const parent = new Map<number, number>();
  const find = (id: number): number => {
    let root = id;
    while (parent.get(root) !== root) root = parent.get(root)!;
    // Path compression.
    let cur = id;
    while (cur !== root) {
      const next = parent.get(cur)!;
      parent.set(cur, root);
      cur = next;
    }
    return root;
  };
  for (const row of rows) {
    for (const other of row.sameBanIds) {
      if (other === row.id || !present.has(other)) continue;
      if (!parent.has(row.id)) parent.set(row.id, row.id);
      if (!parent.has(other)) parent.set(other, other);
      const ra = find(row.id);
      const rb = find(other);
      if (ra === rb) continue;
      if (ra < rb) parent.set(rb, ra);
      else parent.set(ra, rb);
    }
  }
  const roots = new Map<number, number>();
  for (const id of parent.keys()) roots.set(id, find(id));
  return roots;
}

/** Unusable input of the hybrid engine. */
export class AssignmentInputError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'AssignmentInputError';
  }
}

/** Refuses input the hybrid engine cannot place; the first failing rule throws. */
export function checkEngineInput(rows: readonly HybridStudent[], config: Pick<HybridConfig, 'classCount'>): void {
  if (rows.length === 0) throw new AssignmentInputError('학생 목록이 비어있습니다');
  if (!(config.classCount >= 1)) {
    throw new AssignmentInputError(`반 개수는 1 이상이어야 합니다: ${String(config.classCount)}`);
  }
  const count = rows.filter((r) => !r.excluded).length;
  if (count < config.classCount) {
    throw new AssignmentInputError(`학생 수(${count}) 가 반 개수(${config.classCount}) 보다 적습니다`);
  }
}
