// What wiping the working school year and grade takes on screen: the counts
// of what would go, and the wipe itself with the lists refreshed after it,
// also after a failure (what went before it stays deleted).
import { useState } from 'react';
import { useGradeChange } from '../../api/mutations';
import { useBanConfigs, useGroups, useRuns, useStudents } from '../../api/queries';
import { useSession } from '../../shell/session';
import { useToast } from '../../shell/ui';
import { wipeYearGrade, type WipeResult } from '../wipe';

export function useGradeWipe() {
  const { scope } = useSession();
  const toast = useToast();
  const change = useGradeChange();
  const counts: WipeResult = {
    students: useStudents().data?.length ?? 0,
    groups: useGroups().data?.length ?? 0,
    configs: useBanConfigs().data?.length ?? 0,
    runs: useRuns().data?.length ?? 0,
  };
  const [running, setRunning] = useState(false);

  /** Wipes, refreshes the lists, then hands the deleted counts to `done`. */
  const wipe = async (done: (deleted: WipeResult) => void) => {
    setRunning(true);
    try {
      const deleted = (await change.mutateAsync((client) => wipeYearGrade(client, scope.schoolYear, scope.grade))) as WipeResult;
      done(deleted);
    } catch (e) {
      toast.error(e);
    } finally {
      setRunning(false);
    }
  };

  return { counts, running, wipe };
}
