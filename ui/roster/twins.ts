// Twin links: symmetric, and each pair held as exactly one request by the
// twin with the smaller id (different class unless either asked for the same).
import type { Student } from '../api/types';
import { applyRequestDirection } from '../engine/preflight';
import type { RosterClient } from './client';
import { toStudentUpsert } from './upsert';

/** Makes twin links symmetric; answers how many students were saved. */
export async function normalizeTwins(client: RosterClient, schoolYear: number, grade: number): Promise<number> {
  const students = await client.studentsList(schoolYear, grade);
  const byId = new Map(students.map((s) => [s.id, s]));
  const partners = new Map<number, Set<number>>();
  const partnersOf = (id: number) => {
    let p = partners.get(id);
    if (!p) partners.set(id, (p = new Set()));
    return p;
  };
  for (const s of students) {
    for (const t of s.twinIds) {
      if (t === s.id || !byId.has(t)) continue;
      partnersOf(s.id).add(t);
      partnersOf(t).add(s.id);
    }
  }
  let saved = 0;
  for (const s of students) {
    const p = [...(partners.get(s.id) ?? [])].sort((a, b) => a - b);
    if (p.length === 0) continue;
    let same = s.sameBanIds.filter((id) => !p.includes(id));
    let diff = s.diffBanIds.filter((id) => !p.includes(id));
    for (const t of p) {
      if (t <= s.id) continue;
      const wantsSame = s.sameBanIds.includes(t) || (byId.get(t)?.sameBanIds.includes(s.id) ?? false);
      ({ sameBanIds: same, diffBanIds: diff } = applyRequestDirection([t], same, diff, wantsSame ? 'same' : 'diff'));
    }
    const before = toStudentUpsert(s);
    const next = { ...before, twinIds: p, sameBanIds: same, diffBanIds: diff };
    if (JSON.stringify(next) !== JSON.stringify(before)) {
      await client.studentsUpdate(s.id, next);
      saved++;
    }
  }
  return saved;
}

/** Removes a from b's twin and request lists for every pair (a, b). */
export async function dropRelationBackRefs(
  client: RosterClient,
  schoolYear: number,
  grade: number,
  pairs: ReadonlyArray<readonly [number, number]>,
): Promise<void> {
  if (pairs.length === 0) return;
  const byB = new Map<number, Set<number>>();
  for (const [a, b] of pairs) {
    let set = byB.get(b);
    if (!set) byB.set(b, (set = new Set()));
    set.add(a);
  }
  const students: Student[] = await client.studentsList(schoolYear, grade);
  const byId = new Map(students.map((s) => [s.id, s]));
  for (const [b, drop] of byB) {
    const s = byId.get(b);
    if (!s) continue;
    const before = toStudentUpsert(s);
    const keep = (ids: number[]) => ids.filter((id) => !drop.has(id));
    const next = { ...before, twinIds: keep(before.twinIds), sameBanIds: keep(before.sameBanIds), diffBanIds: keep(before.diffBanIds) };
    if (JSON.stringify(next) !== JSON.stringify(before)) await client.studentsUpdate(b, next);
  }
}
