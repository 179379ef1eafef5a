// Automatic attribute groups and level groups follow the roster: students who
// share a flag or a level are kept apart like any non-overlap group.
import { autoGroupRules, isLevelGroup, levelGroupCode, levelGroupColumns } from '../api/groupKinds';
import type { BanGroup, Student } from '../api/types';
import type { RosterClient } from './client';

export const autoGroupDescription = '업로드 시 자동 생성';
const levelGroupDescription = '업로드 시 자동 생성 — 같은 레벨 학생을 반마다 고르게';

/** Rebuilds the automatic groups of a school year and grade from its students. */
export async function syncAutoGroups(client: RosterClient, schoolYear: number, grade: number): Promise<void> {
  const students: Student[] = await client.studentsList(schoolYear, grade);
  const groups: BanGroup[] = await client.groupsList(schoolYear, grade);
  const firstWithCode = (code: string) => groups.find((g) => g.groupCode === code);

  const put = async (code: string, description: string, memberIds: number[]) => {
    const existing = firstWithCode(code);
    const group = { groupCode: code, description, memberIds };
    if (!existing) await client.groupsCreate(schoolYear, grade, group);
    // A group that already says the same is left alone: rewriting it would
    // only move its time stamp, which marks results made from it as stale.
    else if (existing.description !== description || JSON.stringify(existing.memberIds) !== JSON.stringify(memberIds)) {
      await client.groupsUpdate(existing.id, group);
    }
  };

  for (const rule of autoGroupRules) {
    const members = students.filter((s) => s[rule.key] === true).map((s) => s.id);
    if (members.length >= 2) await put(rule.code, autoGroupDescription, members);
    else {
      const existing = firstWithCode(rule.code);
      if (existing) await client.groupsDelete(existing.id);
    }
  }

  const levels = new Map<string, number[]>();
  for (const col of levelGroupColumns) {
    for (const s of students) {
      const t = (s[col.key] ?? '').trim();
      if (t === '') continue;
      const code = levelGroupCode(col.label, t);
      const ids = levels.get(code);
      if (ids) ids.push(s.id);
      else levels.set(code, [s.id]);
    }
  }
  for (const [code, ids] of levels) {
    if (ids.length >= 2) await put(code, levelGroupDescription, ids);
  }
  for (const g of groups) {
    if (isLevelGroup(g.groupCode) && (levels.get(g.groupCode)?.length ?? 0) < 2) await client.groupsDelete(g.id);
  }
}
