// Changing commands of the run page, each refreshing the reads it changes.
import { useMutation } from '@tanstack/react-query';
import { api } from '../../api/client';
import { useInvalidate } from '../../api/queries';
import type { CaseCode, RunSaveRequest } from '../../api/records';
import { useSession } from '../../shell/session';

export function useSaveBanConfig() {
  const { scope } = useSession();
  const invalidate = useInvalidate();
  return useMutation({
    mutationFn: ({ caseCode, configJson }: { caseCode: CaseCode; configJson: string }) =>
      api.banconfigSave(scope.schoolYear, scope.grade, caseCode, configJson),
    onSuccess: () => invalidate(['banconfigs']),
  });
}

export function useDeleteBanConfig() {
  const { scope } = useSession();
  const invalidate = useInvalidate();
  return useMutation({
    mutationFn: (caseCode: CaseCode) => api.banconfigDelete(scope.schoolYear, scope.grade, caseCode),
    onSuccess: () => invalidate(['banconfigs', 'runs']),
  });
}

export function useSaveRun() {
  const invalidate = useInvalidate();
  return useMutation({ mutationFn: (req: RunSaveRequest) => api.runsSave(req), onSuccess: () => invalidate(['runs', 'banconfigs']) });
}

export function useArchiveRun() {
  const invalidate = useInvalidate();
  return useMutation({ mutationFn: (id: number) => api.runsArchive(id), onSuccess: () => invalidate(['runs', 'run']) });
}

export function useUnconfirmRun() {
  const invalidate = useInvalidate();
  return useMutation({ mutationFn: (id: number) => api.runsUnconfirm(id), onSuccess: () => invalidate(['runs', 'run']) });
}
