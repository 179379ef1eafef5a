// The roster pages' writes: each refreshes the cached students and groups of
// the working scope once it has run.
import { useCallback } from 'react';
import { api } from '../../api/client';
import { useInvalidate } from '../../api/queries';
import type { Student } from '../../api/types';
import { runSave, type SaveOutcome, type SavePlan } from '../editor';

export function useRosterWrites() {
  const invalidate = useInvalidate();
  const setConfirmed = useCallback(
    async (ids: number[], confirmed: boolean) => {
      const n = await api.studentsSetConfirmed(ids, confirmed);
      await invalidate(['students']);
      return n;
    },
    [invalidate],
  );
  const saveStudent = useCallback(
    async (stored: Student, plan: SavePlan): Promise<SaveOutcome> => {
      const outcome = await runSave(api, stored, plan);
      if (outcome.done.length > 0) await invalidate(['students', 'groups']);
      return outcome;
    },
    [invalidate],
  );
  /** Any routine of several roster commands (a collection): students and groups may both change. */
  const rosterChange = useCallback(
    async <T,>(change: () => Promise<T>): Promise<T> => {
      try {
        return await change();
      } finally {
        await invalidate(['students', 'groups']);
      }
    },
    [invalidate],
  );
  return { setConfirmed, saveStudent, rosterChange };
}
