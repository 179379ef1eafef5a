// Which of the seven steps are done, from the scope's server data. A query
// still loading (or failed) counts as empty.
import { useGroups, useRuns, useStudents } from '../api/queries';
import type { RunSummary } from '../api/records';
import type { Student } from '../api/types';
import { useSession } from './session';
import type { StepProgress } from './steps';

/** The newest run of a case that is not archived; runs without a case code never count. */
export function currentRun(runs: readonly RunSummary[] | null | undefined, caseCode: 'A' | 'B'): RunSummary | null {
  let best: RunSummary | null = null;
  for (const r of runs ?? []) {
    if (r.caseCode === caseCode && r.status !== 'ARCHIVED' && (best === null || r.id > best.id)) best = r;
  }
  return best;
}

export function isAdjustedRun(run: RunSummary | null): boolean {
  return (run?.label ?? '').includes('조정');
}

export function studentCounts(students: readonly Student[] | null | undefined) {
  const list = students ?? [];
  const confirmed = list.filter((s) => s.confirmed).length;
  return {
    total: list.length,
    confirmed,
    unconfirmed: list.length - confirmed,
    m: list.filter((s) => s.gender === 'M').length,
    f: list.filter((s) => s.gender === 'F').length,
  };
}

/**
 * Step progress of the current scope. Step 7 is done only once the notice
 * page has recorded its saved workbook; until that page exists it stays todo
 * (optional for new entrants, who get no notices).
 */
export function progressOf(
  grade: number,
  students: readonly Student[] | undefined,
  groupCount: number,
  runs: readonly RunSummary[] | undefined,
): StepProgress {
  const counts = studentCounts(students);
  const runA = currentRun(runs, 'A');
  const runB = currentRun(runs, 'B');
  const ran = runA !== null || runB !== null;
  return {
    step: {
      1: counts.total > 0 ? 'done' : 'todo',
      2: counts.total > 0 && counts.unconfirmed === 0 ? 'done' : 'todo',
      3: groupCount > 0 ? 'done' : 'optional',
      4: ran ? 'done' : 'todo',
      5: ran ? 'done' : 'todo',
      6: isAdjustedRun(runA) || isAdjustedRun(runB) ? 'done' : 'optional',
      7: grade - 1 <= 0 ? 'optional' : 'todo',
    },
    runA,
    runB,
    unconfirmed: counts.unconfirmed,
    total: counts.total,
  };
}

export function useStepProgress(): StepProgress {
  const { scope } = useSession();
  const students = useStudents().data;
  const groups = useGroups().data;
  const runs = useRuns().data;
  return progressOf(scope.grade, students, groups?.length ?? 0, runs);
}
