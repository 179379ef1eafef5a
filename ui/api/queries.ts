// Shared server reads on the current scope, and invalidation by entity.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useCallback } from 'react';
import { api } from './client';
import { queryKeys } from './queryKeys';
import { getWorkScope, useWorkScope } from './workScope';

export function useStudents() {
  const scope = useWorkScope();
  return useQuery({
    queryKey: queryKeys.students(scope.schoolYear, scope.grade),
    queryFn: () => api.studentsList(scope.schoolYear, scope.grade),
    enabled: scope.signedIn,
  });
}

export function useGroups() {
  const scope = useWorkScope();
  return useQuery({
    queryKey: queryKeys.groups(scope.schoolYear, scope.grade),
    queryFn: () => api.groupsList(scope.schoolYear, scope.grade),
    enabled: scope.signedIn,
  });
}

export function useBanConfigs() {
  const scope = useWorkScope();
  return useQuery({
    queryKey: queryKeys.banconfigs(scope.schoolYear, scope.grade),
    queryFn: () => api.banconfigList(scope.schoolYear, scope.grade),
    enabled: scope.signedIn,
  });
}

export function useRuns() {
  const scope = useWorkScope();
  return useQuery({
    queryKey: queryKeys.runs(scope.schoolYear, scope.grade),
    queryFn: () => api.runsList(scope.schoolYear, scope.grade),
    enabled: scope.signedIn,
  });
}

export function useRun(id: number | null) {
  return useQuery({
    queryKey: queryKeys.run(id),
    queryFn: () => api.runsGet(id as number),
    enabled: id !== null,
  });
}

export function usePrefetchRun() {
  const qc = useQueryClient();
  return useCallback(
    (id: number) => qc.prefetchQuery({ queryKey: queryKeys.run(id), queryFn: () => api.runsGet(id) }),
    [qc],
  );
}

export function useKv(prefix: string) {
  const { signedIn } = useWorkScope();
  return useQuery({ queryKey: queryKeys.kv(prefix), queryFn: () => api.kvList(prefix), enabled: signedIn });
}

/** Reads the current results again: the runs and the students of the working grade. */
export function useReloadResults() {
  const qc = useQueryClient();
  return useCallback(async () => {
    const { schoolYear, grade } = getWorkScope();
    await Promise.all(
      [queryKeys.runs(schoolYear, grade), queryKeys.students(schoolYear, grade)].map((queryKey) => qc.invalidateQueries({ queryKey })),
    );
  }, [qc]);
}

export function useUsers() {
  const { signedIn } = useWorkScope();
  return useQuery({ queryKey: queryKeys.users(), queryFn: () => api.usersList(), enabled: signedIn });
}

export function useAudit(limit: number) {
  const { signedIn } = useWorkScope();
  return useQuery({ queryKey: queryKeys.audit(limit), queryFn: () => api.auditList(limit), enabled: signedIn });
}

export function useBackups(enabled = true) {
  const { signedIn } = useWorkScope();
  return useQuery({ queryKey: queryKeys.backups(), queryFn: () => api.backupList(), enabled: signedIn && enabled });
}
