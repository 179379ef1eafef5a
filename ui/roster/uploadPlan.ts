// Working an upload out before anything is written: the roster routines
// (updates, deletions, additions, assignment inputs, twin upkeep, automatic
// groups) run against a client that keeps the school year and grade in
// memory, and what they did becomes one plan that the host writes in one
// transaction. New students get reference numbers above every stored id, in
// the order they are added, so every comparison of ids the routines make
// (the twin with the smaller id holds the pair's request) comes out as it
// will with the ids the host gives them.
import { PlatformError } from '../api/errors';
import type { KvEntry } from '../api/records';
import type { BanGroup, BanGroupUpsert, Student, StudentUpsert, UploadPlan } from '../api/types';
import type { RosterClient } from './client';
import { toStudentUpsert } from './upsert';

/** The first reference of a new student: far above any id a school's database reaches. */
export const FIRST_REF = 2_000_000_000;

interface PlannerStart {
  schoolYear: number;
  grade: number;
  students: readonly Student[];
  groups: readonly BanGroup[];
  /** Reads the stored interface entries (the plan's own entries are laid over them). */
  kvList: RosterClient['kvList'];
  /** The time stamp given to records changed in memory. */
  now?: string;
}

interface Planner {
  client: RosterClient;
  plan(): UploadPlan;
}

const byPlace = (a: Student, b: Student) =>
  (a.prevClassNo ?? -Infinity) - (b.prevClassNo ?? -Infinity) ||
  (a.prevClassOrder ?? -Infinity) - (b.prevClassOrder ?? -Infinity) ||
  a.id - b.id;

const notHere = (what: string) => () => Promise.reject(new Error(`업로드 계획 중에는 ${what}을(를) 쓸 수 없습니다`));

export function uploadPlanner(start: PlannerStart): Planner {
  const { schoolYear, grade } = start;
  const now = start.now ?? '';
  const students = new Map<number, Student>(start.students.map((s) => [s.id, s]));
  const groups = new Map<number, BanGroup>(start.groups.map((g) => [g.id, g]));
  for (const s of start.students) {
    if ([s.id, ...s.twinIds, ...s.sameBanIds, ...s.diffBanIds].some((id) => id >= FIRST_REF)) {
      throw new Error('저장된 학생 번호가 너무 커서 업로드를 계획할 수 없습니다');
    }
  }
  const initialStudents = new Set(students.keys());
  const initialGroups = new Set(groups.keys());
  const touchedStudents = new Set<number>();
  const touchedGroups = new Set<number>();
  const added: number[] = [];
  const created: number[] = [];
  const entries: KvEntry[] = [];
  let nextRef = FIRST_REF;
  let nextGroup = -1;

  const notFound = () => new PlatformError('NotFound', '학생 없음');
  const inScope = (y: number, g: number) => y === schoolYear && g === grade;

  const put = (id: number, rec: StudentUpsert): Student => {
    const old = students.get(id);
    if (!old) throw notFound();
    const s: Student = { ...old, ...toStudentUpsert({ ...old, ...rec }), updatedAt: now };
    students.set(id, s);
    touchedStudents.add(id);
    return s;
  };

  const client: RosterClient = {
    authMe: notHere('auth_me'),
    studentsList: async (y, g) => (inScope(y, g) ? [...students.values()].sort(byPlace) : []),
    studentsAdd: async (y, g, rec) => {
      if (!inScope(y, g)) throw new Error('다른 학년에 학생을 넣는 계획입니다');
      const id = nextRef++;
      const s: Student = { id, schoolYear, grade, ...toStudentUpsert({ ...rec } as Student), createdAt: now, updatedAt: now };
      students.set(id, s);
      added.push(id);
      return s;
    },
    studentsUpdate: async (id, rec) => put(id, rec),
    studentsDelete: async (id) => {
      if (!students.delete(id)) throw notFound();
      // As the host does: the id leaves every list and group.
      for (const s of students.values()) {
        if (s.twinIds.includes(id) || s.sameBanIds.includes(id) || s.diffBanIds.includes(id)) {
          const drop = (ids: number[]) => ids.filter((x) => x !== id);
          students.set(s.id, { ...s, twinIds: drop(s.twinIds), sameBanIds: drop(s.sameBanIds), diffBanIds: drop(s.diffBanIds) });
        }
      }
      for (const g of groups.values()) {
        if (g.memberIds.includes(id)) groups.set(g.id, { ...g, memberIds: g.memberIds.filter((x) => x !== id) });
      }
    },
    studentsDeleteAll: notHere('students_delete_all'),
    studentsSetConfirmed: async (ids, confirmed) => {
      let n = 0;
      for (const id of ids) {
        const s = students.get(id);
        if (!s) continue;
        put(id, { ...toStudentUpsert(s), confirmed });
        n++;
      }
      return n;
    },
    studentsUpload: notHere('students_upload'),
    groupsList: async (y, g) =>
      inScope(y, g)
        ? [...groups.values()].sort((a, b) => (a.groupCode < b.groupCode ? -1 : a.groupCode > b.groupCode ? 1 : a.id - b.id))
        : [],
    groupsCreate: async (y, g, group) => {
      if (!inScope(y, g)) throw new Error('다른 학년에 그룹을 만드는 계획입니다');
      const id = nextGroup--;
      const made: BanGroup = { id, schoolYear, grade, ...groupFields(group), updatedAt: now };
      groups.set(id, made);
      created.push(id);
      return made;
    },
    groupsUpdate: async (id, group) => {
      const old = groups.get(id);
      if (!old) throw new PlatformError('NotFound', '그룹 없음');
      const next: BanGroup = { ...old, ...groupFields(group), updatedAt: now };
      groups.set(id, next);
      touchedGroups.add(id);
      return next;
    },
    groupsDelete: async (id) => {
      if (!groups.delete(id)) throw new PlatformError('NotFound', '그룹 없음');
    },
    banconfigList: notHere('banconfig_list'),
    banconfigDelete: notHere('banconfig_delete'),
    runsList: notHere('runs_list'),
    runsArchive: notHere('runs_archive'),
    runsDelete: notHere('runs_delete'),
    kvList: async (prefix) => {
      const stored = await start.kvList(prefix);
      const mine = new Map(entries.filter((e) => e.key.startsWith(prefix)).map((e) => [e.key, e.value]));
      const out = stored.map((e) => (mine.has(e.key) ? { key: e.key, value: mine.get(e.key) as string } : e));
      for (const [key, value] of mine) if (!out.some((e) => e.key === key)) out.push({ key, value });
      return out.sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : 0));
    },
    kvSet: async (list) => {
      entries.push(...list.map((e) => ({ key: e.key, value: e.value })));
    },
  };

  const plan = (): UploadPlan => ({
    updates: [...initialStudents]
      .filter((id) => touchedStudents.has(id) && students.has(id))
      .map((id) => ({ id, student: toStudentUpsert(students.get(id) as Student) })),
    deletions: [...initialStudents].filter((id) => !students.has(id)),
    additions: added
      .filter((id) => students.has(id))
      .map((ref) => ({ ref, student: toStudentUpsert(students.get(ref) as Student) })),
    groupDeletions: [...initialGroups].filter((id) => !groups.has(id)),
    groupUpdates: [...initialGroups]
      .filter((id) => touchedGroups.has(id) && groups.has(id))
      .map((id) => ({ id, group: groupFields(groups.get(id) as BanGroup) })),
    groupCreations: created.filter((id) => groups.has(id)).map((id) => groupFields(groups.get(id) as BanGroup)),
    entries: [...entries],
  });

  return { client, plan };
}

function groupFields(g: BanGroupUpsert): BanGroupUpsert {
  return { groupCode: g.groupCode, description: g.description ?? null, memberIds: [...g.memberIds] };
}
