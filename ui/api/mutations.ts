// The only write path of the pages: one hook per changing command, or per
// routine of several commands (a plain function handed the client). Each hook
// refreshes exactly the cached reads that its commands can change, on the
// working scope, and nothing else; what the session holds (the signed-in
// user, the settings) it refreshes through the session. Pages never call a
// changing command of the client nor invalidate the cache themselves.
import { useMutation, useQueryClient, type QueryClient, type QueryKey } from '@tanstack/react-query';
import { api, PlatformError, type CorvilexApi } from './client';
import { queryKeys } from './queryKeys';
import type { CaseCode, KvEntry, RunDetail, RunSaveRequest, RunSummary, SettingsPatch, UserCreate, Role } from './records';
import { runsAfterSave, runsWithSummary, savedRunDetail } from './runCache';
import type { BanGroupUpsert, Student, StudentUpsert, UploadPlan } from './types';
import { getWorkScope, refreshSession } from './workScope';

/** A routine of several commands: a plain function over the client. */
export type Routine<T> = (client: CorvilexApi) => Promise<T>;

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

export function useSetConfirmed() {
  return useChange(
    ({ ids, confirmed }: { ids: number[]; confirmed: boolean }) => api.studentsSetConfirmed(ids, confirmed),
    () => [students()],
  );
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
    // A refused upload stored nothing, but the roster it was worked out from
    // may have changed meanwhile: the next preview starts from what is stored.
    onError: () => {
      void refresh(qc, [students(), groups()]);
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
    mutationFn: (routine: Routine<unknown>) => routine(api),
    onSettled: () => refresh(qc, [students(), groups()]),
  });
}

/**
 * A routine that may change everything stored for the working grade (the
 * grade wipe): students, groups, cases and runs. Refreshed also when it stops
 * part-way, since what it deleted before stays deleted.
 */
export function useGradeChange() {
  const qc = useQueryClient();
  return useMutation({
    mutationFn: (routine: Routine<unknown>) => routine(api),
    onSettled: () => refresh(qc, [students(), groups(), banconfigs(), runs()]),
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
/**
 * Saving a new run of a case, which also stamps its case configuration as
 * executed. The page holds everything the save stores, so the run list and
 * the new run's detail are set at once from the saved summary, and the
 * result page opens without waiting for them. The draft the new run replaces
 * (`replaces`) is archived behind it; a failed archive does no harm, the new
 * run being newer and therefore current. The run list, the cases and the
 * replaced run then refresh in the background.
 */
export function useSaveRun() {
  const qc = useQueryClient();
  return useMutation({
    mutationFn: ({ req }: { req: RunSaveRequest; replaces: number | null }) => api.runsSave(req),
    onSuccess: (saved, { req, replaces }) => {
      const listKey = queryKeys.runs(req.schoolYear, req.grade);
      qc.setQueryData<RunSummary[]>(listKey, (list) => (list ? runsAfterSave(list, saved) : list));
      qc.setQueryData<RunDetail>(queryKeys.run(saved.id), savedRunDetail(req, saved));
      const archived =
        replaces === null
          ? Promise.resolve()
          : api.runsArchive(replaces).then(
              (summary) => void qc.setQueryData<RunSummary[]>(listKey, (list) => (list ? runsWithSummary(list, summary) : list)),
              () => undefined,
            );
      void archived.then(() =>
        refresh(qc, [listKey, queryKeys.banconfigs(req.schoolYear, req.grade), ...(replaces === null ? [] : [queryKeys.run(replaces)])]),
      );
    },
  });
}

/**
 * Saving a hand adjustment: the roster is read afresh for `build` (students
 * added since the page loaded), the new run is saved, and the draft it
 * adjusted (`replaces`) is deleted. A failed delete does not fail the save:
 * the new run is newer and therefore current (`replacedKept` tells). The new
 * run's detail is fetched ahead; runs, cases (the save stamps its case) and
 * the replaced run are refreshed, also when a later step failed.
 */
export function useSaveAdjustedRun() {
  const qc = useQueryClient();
  return useMutation({
    mutationFn: async ({ build, replaces }: { build: (fresh: Student[]) => RunSaveRequest; replaces: number | null }) => {
      const { schoolYear, grade } = getWorkScope();
      const fresh = await api.studentsList(schoolYear, grade);
      const saved = await api.runsSave(build(fresh));
      let replacedKept = false;
      if (replaces !== null) {
        try {
          await api.runsDelete(replaces);
        } catch {
          replacedKept = true;
        }
      }
      await qc.prefetchQuery({ queryKey: queryKeys.run(saved.id), queryFn: () => api.runsGet(saved.id) });
      return { saved, replacedKept };
    },
    onSettled: (_result, _error, { replaces }) =>
      refresh(qc, [runs(), banconfigs(), ...(replaces !== null ? [queryKeys.run(replaces)] : [])]),
  });
}

export function useUnconfirmRun() {
  return useChange((id: number) => api.runsUnconfirm(id), (id) => [runs(), queryKeys.run(id)]);
}

export function useDeleteRun() {
  return useChange((id: number) => api.runsDelete(id), (id) => [runs(), queryKeys.run(id)]);
}

// ── Interface entries ─────────────────────────────────────────────────────
/** The cached listings whose prefix covers one of the written keys. */
function kvKeysTouched(cachedPrefixes: readonly string[], written: readonly KvEntry[]): string[] {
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

// ── Session: passwords and settings ───────────────────────────────────────
/** A change to what the session holds: the session is read again once it succeeded. */
function useSessionChange<A, R>(fn: (args: A) => Promise<R>) {
  return useMutation({ mutationFn: fn, onSuccess: () => refreshSession() });
}

/** The first start's password: the administrator is signed in afterwards. */
export function useSetupPassword() {
  return useSessionChange(({ password, hint }: { password: string; hint: string }) => api.authSetupPassword(password, hint));
}

/** A reset with the support code: the administrator is signed in afterwards. */
export function useResetWithCode() {
  return useSessionChange(({ code, password, hint }: { code: string; password: string; hint: string }) =>
    api.authResetWithCode(code, password, hint),
  );
}

/**
 * The signed-in user's own password. Too many wrong current passwords lock the
 * account and end the session: the session is read again then too.
 */
export function useChangePassword() {
  const qc = useQueryClient();
  return useMutation({
    mutationFn: ({ current, next, hint }: { current: string; next: string; hint: string | null }) =>
      api.authChangePassword(current, next, hint),
    onSuccess: async () => {
      await refreshSession();
      await refresh(qc, [queryKeys.users()]);
    },
    onError: async (e) => {
      if (e instanceof PlatformError && e.code === 'Forbidden') await refreshSession();
    },
  });
}

/** Settings live in the session. */
export function useUpdateSettings() {
  return useSessionChange((patch: SettingsPatch) => api.settingsUpdate(patch));
}

// ── Users ─────────────────────────────────────────────────────────────────
const users = () => [queryKeys.users()];

export function useCreateUser() {
  return useChange((req: UserCreate) => api.usersCreate(req), users);
}

export function useSetUserRole() {
  return useChange(({ id, role }: { id: number; role: Role }) => api.usersSetRole(id, role), users);
}

export function useUnlockUser() {
  return useChange((id: number) => api.usersUnlock(id), users);
}

export function useSetUserEnabled() {
  return useChange(({ id, enabled }: { id: number; enabled: boolean }) => api.usersSetEnabled(id, enabled), users);
}

export function useResetUserPassword() {
  return useChange(({ id, password }: { id: number; password: string }) => api.usersResetPassword(id, password), users);
}

export function useDeleteUser() {
  return useChange((id: number) => api.usersDelete(id), users);
}

// ── Backups ───────────────────────────────────────────────────────────────
export function useCreateBackup() {
  return useChange(() => api.backupCreate(), () => [queryKeys.backups()]);
}

/** The backup password lives in the settings (`backupPasswordSet`) of the session. */
export function useSetBackupPassword() {
  return useSessionChange((password: string) => api.backupSetPassword(password));
}

/**
 * A restore replaces every stored thing: the whole cache goes, and the session
 * is read again (the host has signed everybody out).
 */
export function useRestoreBackup() {
  const qc = useQueryClient();
  return useMutation({
    mutationFn: ({ path, password }: { path: string; password: string }) => api.backupRestore(path, password),
    onSuccess: async () => {
      qc.clear();
      await refreshSession();
    },
  });
}
