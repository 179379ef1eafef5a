// Which of the seven steps are done, from the scope's server data. A query
// still loading (or failed) counts as empty.
import { useBanConfigs, useGroups, useKv, useRuns, useStudents } from '../api/queries';
import type { BanConfigEntry, KvEntry, RunSummary } from '../api/records';
import type { Student } from '../api/types';
import { caseEntryOf, currentRun, isAdjustedRun, noticesFresh, studentCounts } from './current';
import { noticeKvKeys } from '../api/kvKeys';
import { isNewEntrantGrade } from '../engine/students';
import { useSession } from '../shell/session';
import type { StepProgress } from '../shell/steps';

export { currentRun, isAdjustedRun, studentCounts } from './current';

/** Everything the step rules read; absent lists count as empty. */
export interface ProgressInput {
  schoolYear: number;
  grade: number;
  schoolName: string;
  students: readonly Student[] | null | undefined;
  groupCount: number;
  runs: readonly RunSummary[] | null | undefined;
  banconfigs: readonly BanConfigEntry[] | null | undefined;
  /** Entries under "ui.notice.<year>.<grade>.". */
  noticeTexts: readonly KvEntry[] | null | undefined;
  /** Entries under "ui.noticeAt.<year>.<grade>". */
  noticeAt: readonly KvEntry[] | null | undefined;
  /** Entries under "ui.noticeRuns.<year>.<grade>". */
  noticeRuns: readonly KvEntry[] | null | undefined;
}

export function progressOf(p: ProgressInput): StepProgress {
  const counts = studentCounts(p.students);
  const runA = currentRun(p.runs, 'A');
  const runB = currentRun(p.runs, 'B');
  const ran = runA !== null || runB !== null;
  let step7: StepProgress['step'][7];
  if (isNewEntrantGrade(p.grade)) step7 = 'optional';
  else {
    const fresh = noticesFresh(
      runA,
      runB,
      { A: caseEntryOf(p.banconfigs, 'A'), B: caseEntryOf(p.banconfigs, 'B') },
      p.students,
      {
        schoolName: p.schoolName,
        texts: p.noticeTexts ?? [],
        textsPrefix: noticeKvKeys.texts(p.schoolYear, p.grade),
        storedSignature: p.noticeRuns?.[0]?.value ?? null,
        storedAt: p.noticeAt?.[0]?.value ?? null,
      },
    );
    step7 = fresh ? 'done' : 'todo';
  }
  return {
    step: {
      1: counts.total > 0 ? 'done' : 'todo',
      2: counts.total > 0 && counts.unconfirmed === 0 ? 'done' : 'todo',
      3: p.groupCount > 0 ? 'done' : 'optional',
      4: ran ? 'done' : 'todo',
      5: ran ? 'done' : 'todo',
      6: isAdjustedRun(runA) || isAdjustedRun(runB) ? 'done' : 'optional',
      7: step7,
    },
    runA,
    runB,
    unconfirmed: counts.unconfirmed,
    total: counts.total,
  };
}

export function useStepProgress(): StepProgress {
  const { scope, settings } = useSession();
  const { schoolYear, grade } = scope;
  const students = useStudents().data;
  const groups = useGroups().data;
  const runs = useRuns().data;
  const banconfigs = useBanConfigs().data;
  const noticeTexts = useKv(noticeKvKeys.texts(schoolYear, grade)).data;
  const noticeAt = useKv(noticeKvKeys.at(schoolYear, grade)).data;
  const noticeRuns = useKv(noticeKvKeys.runs(schoolYear, grade)).data;
  return progressOf({
    schoolYear,
    grade,
    schoolName: settings?.schoolName ?? '',
    students,
    groupCount: groups?.length ?? 0,
    runs,
    banconfigs,
    noticeTexts,
    noticeAt,
    noticeRuns,
  });
}
