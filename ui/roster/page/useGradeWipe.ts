// What wiping the working school year and grade takes on screen: the counts
// of what would go, and the wipe itself with the lists refreshed after it,
// also after a failure (what went before it stays deleted). After the wipe it
// looks for the files on this PC that may still hold the deleted students.
import { useState } from 'react';
import { api, isPreview } from '../../api/client';
import { useGradeChange } from '../../api/mutations';
import { useBanConfigs, useGroups, useRuns, useStudents } from '../../api/queries';
import { useSession } from '../../shell/session';
import { useToast } from '../../shell/ui';
import type { Leftovers } from '../leftovers';
import { wipeYearGrade, type WipeResult } from '../wipe';

/** The files left behind, or 'unknown' when they could not be listed. */
export type WipeLeftovers = Leftovers | 'unknown';

const NONE: Leftovers = { archives: [], copies: [] };

async function findLeftovers(): Promise<WipeLeftovers> {
  // A browser keeps no files of its own.
  if (isPreview) return NONE;
  try {
    const [archives, copies] = await Promise.all([api.backupList(), api.backupKeptCopiesList()]);
    return { archives, copies };
  } catch {
    return 'unknown';
  }
}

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

  /**
   * Wipes, refreshes the lists, looks for the files left behind, then hands
   * the deleted counts and those files to `done`.
   */
  const wipe = async (done: (deleted: WipeResult, left: WipeLeftovers) => void) => {
    setRunning(true);
    try {
      const deleted = (await change.mutateAsync((client) => wipeYearGrade(client, scope.schoolYear, scope.grade))) as WipeResult;
      done(deleted, await findLeftovers());
    } catch (e) {
      toast.error(e);
    } finally {
      setRunning(false);
    }
  };

  return { counts, running, wipe };
}
