// One hook per changing command. Each hook refreshes exactly the cached reads
// that its command can change, on the working scope, and nothing else; pages
// never invalidate the cache themselves.
import { useMutation, useQueryClient, type QueryClient, type QueryKey } from '@tanstack/react-query';
import { api } from './client';
import { queryKeys } from './queryKeys';
import type { CaseCode, KvEntry, RunSaveRequest, SettingsPatch, UserCreate, Role } from './records';
import type { BanGroupUpsert, StudentUpsert, UploadPlan } from './types';
import { getWorkScope } from './workScope';

type Entity = 'students' | 'groups' | 'banconfigs' | 'runs';

function scopedKey(entity: Entity): QueryKey {
  const { schoolYear, grade } = getWorkScope();
  return queryKeys[entity](schoolYear, grade);
}

async function refresh(qc: QueryClient, keys: readonly QueryKey[]): Promise<void> {
  await Promise.all(keys.map((queryKey) => qc.invalidateQueries({ queryKey })));
}

/** A mutation over `fn` that refreshes the keys `keysOf` names once it succeeded. */
function useChange<A, R>(fn: (args: A) => Promise<R>, keysOf: (args: A, result: R) => readonly QueryKey[]) {
  const qc = useQueryClient();
  return useMutation({
    mutationFn: fn,
    onSuccess: (result, args) => refresh(qc, keysOf(args, result)),
  });
}

const students = () => scopedKey('students');
const groups = () => scopedKey('groups');
const banconfigs = () => scopedKey('banconfigs');
const runs = () => scopedKey('runs');

// ── Students ──────────────────────────────────────────────────────────────
export function useAddStudent() {
  return useChange((student: StudentUpsert) => {
    const { schoolYear, grade } = getWorkScope();
    return api.studentsAdd(schoolYear, grade, student);
  }, () => [students()]);
}

export function useUpdateStudent() {
  return useChange(({ id, student }: { id: number; student: StudentUpsert }) => api.studentsUpdate(id, student), () => [
    students(),
  ]);
}

/** Deleting a student also drops it from every group's members and every request list. */
export function useDeleteStudent() {
  return useChange((id: number) => api.studentsDelete(id), () => [students(), groups()]);
}

export function useSetConfirmed() {
  return useChange(
    ({ ids, confirmed }: { ids: number[]; confirmed: boolean }) => api.studentsSetConfirmed(ids, confirmed),
    () => [students()],
  );
}

export function useSetConfirmedAll() {
  return useChange((confirmed: boolean) => {
    const { schoolYear, grade } = getWorkScope();
    return api.studentsSetConfirmedAll(schoolYear, grade, confirmed);
  }, () => [students()]);
}

/** Replacing the roster gives every student a new id, so groups and runs change meaning too. */
export function useReplaceStudents() {
  return useChange((rows: StudentUpsert[]) => {
    const { schoolYear, grade } = getWorkScope();
    return api.studentsReplace(schoolYear, grade, rows);
  }, () => [students(), groups()]);
}

/**
 * A whole roster upload in one transaction: the students, the groups when the
 * plan changes any (deleted students leave every group too) and the
 * interface entries it writes.
 */
export function useUploadRoster() {
  const qc = useQueryClient();
  return useMutation({
    mutationFn: (plan: UploadPlan) => {
      const { schoolYear, grade } = getWorkScope();
      return api.studentsUpload(schoolYear, grade, plan);
    },
    // The page shows the result at once; the roster's table reloads behind it.
    onSuccess: (_r, plan) => {
      void refresh(qc, uploadKeys(plan, cachedKvPrefixes(qc)));
    },
  });
}

/** The cached reads an upload plan changes, of the working scope. */
export function uploadKeys(plan: UploadPlan, cachedPrefixes: readonly string[]): QueryKey[] {
  const keys: QueryKey[] = [students()];
  if (plan.deletions.length + plan.groupDeletions.length + plan.groupUpdates.length + plan.groupCreations.length > 0) {
    keys.push(groups());
  }
  for (const p of kvKeysTouched(cachedPrefixes, plan.entries)) keys.push(queryKeys.kv(p));
  return keys;
}

/**
 * A routine of several roster commands (an editor's save with its twin and
 * group upkeep, a collection of homeroom files): students and the automatic
 * groups may both change. Refreshed also when the routine stops part-way,
 * since what it sent before stays stored.
 */
export function useRosterChange() {
  const qc = useQueryClient();
  return useMutation({
    mutationFn: (change: () => Promise<unknown>) => change(),
    onSettled: () => refresh(qc, [students(), groups()]),
  });
}

// ── Groups ────────────────────────────────────────────────────────────────
export function useCreateGroup() {
  return useChange((group: BanGroupUpsert) => {
    const { schoolYear, grade } = getWorkScope();
    return api.groupsCreate(schoolYear, grade, group);
  }, () => [groups()]);
}

export function useUpdateGroup() {
  return useChange(({ id, group }: { id: number; group: BanGroupUpsert }) => api.groupsUpdate(id, group), () => [groups()]);
}

export function useDeleteGroup() {
  return useChange((id: number) => api.groupsDelete(id), () => [groups()]);
}

// ── Case configurations ───────────────────────────────────────────────────
export function useSaveBanConfig() {
  return useChange(({ caseCode, configJson }: { caseCode: CaseCode; configJson: string }) => {
    const { schoolYear, grade } = getWorkScope();
    return api.banconfigSave(schoolYear, grade, caseCode, configJson);
  }, () => [banconfigs()]);
}

/** Deleting a case also deletes its draft runs. */
export function useDeleteBanConfig() {
  return useChange((caseCode: CaseCode) => {
    const { schoolYear, grade } = getWorkScope();
    return api.banconfigDelete(schoolYear, grade, caseCode);
  }, () => [banconfigs(), runs()]);
}

// ── Runs ──────────────────────────────────────────────────────────────────
/** Saving a run also stamps its case configuration as executed. */
export function useSaveRun() {
  return useChange((req: RunSaveRequest) => api.runsSave(req), () => [runs(), banconfigs()]);
}

export function useConfirmRun() {
  return useChange((id: number) => api.runsConfirm(id), (id) => [runs(), queryKeys.run(id)]);
}

export function useUnconfirmRun() {
  return useChange((id: number) => api.runsUnconfirm(id), (id) => [runs(), queryKeys.run(id)]);
}

export function useArchiveRun() {
  return useChange((id: number) => api.runsArchive(id), (id) => [runs(), queryKeys.run(id)]);
}

export function useDeleteRun() {
  return useChange((id: number) => api.runsDelete(id), (id) => [runs(), queryKeys.run(id)]);
}

export function useRenameRun() {
  return useChange(
    ({ id, label, note }: { id: number; label: string | null; note: string | null }) => api.runsRename(id, label, note),
    ({ id }) => [runs(), queryKeys.run(id)],
  );
}

export function useDeleteCaseDrafts() {
  return useChange((caseCode: CaseCode) => {
    const { schoolYear, grade } = getWorkScope();
    return api.runsDeleteCaseDrafts(schoolYear, grade, caseCode);
  }, () => [runs()]);
}

export function useCloseSemester() {
  return useChange(() => {
    const { schoolYear, grade } = getWorkScope();
    return api.runsCloseSemester(schoolYear, grade);
  }, () => [runs()]);
}

// ── Interface entries ─────────────────────────────────────────────────────
/** The cached listings whose prefix covers one of the written keys. */
export function kvKeysTouched(cachedPrefixes: readonly string[], written: readonly KvEntry[]): string[] {
  return cachedPrefixes.filter((p) => written.some((e) => e.key.startsWith(p)));
}

/** The prefixes of the key-value listings in the cache. */
function cachedKvPrefixes(qc: QueryClient): string[] {
  return qc
    .getQueryCache()
    .findAll({ queryKey: ['kv'] })
    .map((q) => q.queryKey[1])
    .filter((p): p is string => typeof p === 'string');
}

export function useKvSet() {
  const qc = useQueryClient();
  return useMutation({
    mutationFn: (entries: KvEntry[]) => api.kvSet(entries),
    onSuccess: (_r, entries) => refresh(qc, kvKeysTouched(cachedKvPrefixes(qc), entries).map((p) => queryKeys.kv(p))),
  });
}

// ── Settings, users, backups ──────────────────────────────────────────────
/** Settings live in the session; the caller refreshes it with the answer. */
export function useUpdateSettings() {
  return useMutation({ mutationFn: (patch: SettingsPatch) => api.settingsUpdate(patch) });
}

export function useCreateUser() {
  return useChange((req: UserCreate) => api.usersCreate(req), () => [queryKeys.users()]);
}

export function useSetUserRole() {
  return useChange(({ id, role }: { id: number; role: Role }) => api.usersSetRole(id, role), () => [queryKeys.users()]);
}

/** Any of the account commands on one user (unlock, enable, reset, delete): the user list changes. */
export function useUserChange() {
  return useChange((change: () => Promise<unknown>) => change(), () => [queryKeys.users()]);
}

export function useCreateBackup() {
  return useChange(() => api.backupCreate(), () => [queryKeys.backups()]);
}

/** The backup password lives in the settings (`backupPasswordSet`); the caller refreshes the session. */
export function useSetBackupPassword() {
  return useMutation({ mutationFn: (password: string) => api.backupSetPassword(password) });
}

/** A restore replaces every stored thing: the whole cache goes. */
export function useRestoreBackup() {
  const qc = useQueryClient();
  return useMutation({
    mutationFn: ({ path, password }: { path: string; password: string }) => api.backupRestore(path, password),
    onSuccess: () => qc.clear(),
  });
}
