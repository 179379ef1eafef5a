// Deleting everything of one school year and grade: runs, case
// configurations, groups and students. Only an administrator may start it;
// there is no undo, and what was deleted before a failure stays deleted.
import { PlatformError } from '../api/errors';
import type { RosterClient } from './client';

export interface WipeResult {
  students: number;
  groups: number;
  configs: number;
  runs: number;
}

const wipeTexts = {
  adminOnly: '관리자 권한이 필요합니다',
  runsLeft: (ids: readonly number[]) =>
    `반배정 결과 ${ids.length}개(#${ids.join(', #')})를 지우지 못해 초기화를 멈췄습니다 — 케이스 설정·그룹·학생은 그대로 남아 있습니다. 결과 화면에서 확정을 풀거나 보관한 뒤 다시 시도하세요.`,
} as const;

/**
 * Wipes a school year and grade. The counts are what was really deleted.
 * A run that could be neither archived nor deleted stops the wipe before
 * anything else goes, with an error naming the runs that remain.
 */
export async function wipeYearGrade(client: RosterClient, schoolYear: number, grade: number): Promise<WipeResult> {
  const me = await client.authMe();
  if (!me) throw new PlatformError('Unauthorized', '로그인이 필요합니다');
  if (me.role !== 'ADMIN') throw new PlatformError('Forbidden', wipeTexts.adminOnly);

  const result: WipeResult = { students: 0, groups: 0, configs: 0, runs: 0 };
  const left: number[] = [];
  for (const run of await client.runsList(schoolYear, grade)) {
    if (run.status !== 'ARCHIVED') {
      try {
        await client.runsArchive(run.id);
      } catch {
        // The deletion below tells whether the run can go.
      }
    }
    try {
      await client.runsDelete(run.id);
      result.runs++;
    } catch {
      left.push(run.id);
    }
  }
  if (left.length > 0) throw new PlatformError('Validation', wipeTexts.runsLeft(left));

  const configs = await client.banconfigList(schoolYear, grade);
  for (const c of [...configs].sort((a, b) => b.caseCode.localeCompare(a.caseCode))) {
    await client.banconfigDelete(schoolYear, grade, c.caseCode);
    result.configs++;
  }
  for (const g of await client.groupsList(schoolYear, grade)) {
    await client.groupsDelete(g.id);
    result.groups++;
  }
  result.students = await client.studentsDeleteAll(schoolYear, grade);
  return result;
}
