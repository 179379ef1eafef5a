// Saving the adjustment as a new run (the adjusted draft deleted), the guard
// that holds the page while it is dirty, and the parking of an unsaved
// adjustment when the page goes away.
import { useCallback, useEffect, useRef } from 'react';
import { useSaveAdjustedRun } from '../../api/mutations';
import type { CaseCode } from '../../api/records';
import type { StudentToBan } from '../../engine/classMap';
import type { BanConfig } from '../../engine/config';
import { buildRunSaveRequest } from '../../engine/result';
import type { CurrentResult } from '../current';
import { errorText } from '../../shell/errors';
import { parkDraft, wasDiscarded } from '../../shell/guard';
import { usePageGuard } from '../../shell/pageGuard';
import { useSession } from '../../shell/session';
import { useToast } from '../../shell/ui';
import { adjustedLabel, adjustedNote, adjustedOutcome, unsavedMessage } from '../adjustPage';

interface SaveInput {
  caseCode: CaseCode;
  result: CurrentResult | null;
  config: BanConfig | null;
  working: StudentToBan;
  dirty: boolean;
  parkKey: string | null;
  /** An administrator on a run that is not locked. */
  canSave: boolean;
  setSaving: (on: boolean) => void;
}

/** Returns the save: true once the adjustment is stored. */
export function useAdjustSave({ caseCode, result, config, working, dirty, parkKey, canSave, setSaving }: SaveInput) {
  const { scope, settings } = useSession();
  const toast = useToast();
  const saveRun = useSaveAdjustedRun();

  const save = useCallback(async (): Promise<boolean> => {
    if (!config || !result) return false;
    setSaving(true);
    try {
      const { replacedKept } = await saveRun.mutateAsync({
        build: (fresh) =>
          buildRunSaveRequest({
            schoolYear: scope.schoolYear,
            grade: scope.grade,
            schoolName: settings?.schoolName || null,
            label: adjustedLabel(caseCode),
            note: adjustedNote(result.summary.id),
            run: adjustedOutcome(result.detail.resultJson, result.summary.createdAt, config, working, fresh),
          }),
        replaces: result.summary.status === 'DRAFT' ? result.summary.id : null,
      });
      if (replacedKept) toast.info('조정 결과는 저장했습니다 — 이전 결과는 정리하지 못했지만 새 결과가 쓰입니다');
      toast.ok('조정 결과를 저장했습니다');
      return true;
    } catch (e) {
      toast.error(errorText(e));
      return false;
    } finally {
      setSaving(false);
    }
  }, [config, result, setSaving, saveRun, scope, settings, caseCode, working, toast]);

  const latest = useRef({ dirty, parkKey, working });
  latest.current = { dirty, parkKey, working };
  usePageGuard(dirty && parkKey !== null, unsavedMessage(caseCode), canSave ? save : undefined, () => {
    if (latest.current.parkKey) parkDraft(latest.current.parkKey, latest.current.working);
  });
  useEffect(
    () => () => {
      const { dirty: d, parkKey: key, working: w } = latest.current;
      if (d && key && !wasDiscarded()) parkDraft(key, w);
    },
    [],
  );
  return save;
}
