// The roster pages' writes, through the client layer's mutation hooks (each
// refreshes the cached students and groups it can change).
import { useCallback } from 'react';
import { useRosterChange, useSetConfirmed, type Routine } from '../../api/mutations';
import type { Student } from '../../api/types';
import { runSave, type SaveOutcome, type SavePlan } from '../editor';

export function useRosterWrites() {
  const confirmed = useSetConfirmed();
  const change = useRosterChange();
  const setConfirmed = useCallback(
    (ids: number[], on: boolean) => confirmed.mutateAsync({ ids, confirmed: on }),
    [confirmed],
  );
  /** Any routine of several roster commands; resolves with what the routine gives. */
  const rosterChange = useCallback(
    <T,>(routine: Routine<T>): Promise<T> => change.mutateAsync(routine) as Promise<T>,
    [change],
  );
  const saveStudent = useCallback(
    (stored: Student, plan: SavePlan): Promise<SaveOutcome> => rosterChange((client) => runSave(client, stored, plan)),
    [rosterChange],
  );
  return { setConfirmed, saveStudent, rosterChange };
}
