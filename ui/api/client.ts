// The one client through which every page calls the host. Inside the desktop
// window each method is one named command over the shell's bridge; in an
// ordinary browser (`isPreview`) the in-page preview back end answers instead.
import { invoke, isDesktop } from '../platform/bridge';
import { PlatformError } from './errors';
import type { CorvilexApi } from './contract';

export { PlatformError } from './errors';
export type { CorvilexApi } from './contract';

/** Calls one host command; every failure becomes a PlatformError. */
async function invokeCommand<T>(command: string, args?: Record<string, unknown>): Promise<T> {
  try {
    return await invoke<T>(command, args);
  } catch (e) {
    throw PlatformError.from(e);
  }
}


const call = invokeCommand;
// Commands with no result answer null; the client gives nothing.
const callVoid = async (command: string, args?: Record<string, unknown>): Promise<void> => {
  await invokeCommand<null>(command, args);
};

export const nativeApi: CorvilexApi = {
  systemInfo: () => call('system_info'),
  dbStatus: () => call('db_status'),
  authLogin: (username, password) => call('auth_login', { username, password }),
  authLogout: () => callVoid('auth_logout'),
  authLock: () => callVoid('auth_lock'),
  authMe: () => call('auth_me'),
  authChangePassword: (current, next, hint) => callVoid('auth_change_password', { current, new: next, hint: hint ?? null }),
  authRecoveryInfo: () => call('auth_recovery_info'),
  authSetupPassword: (next, hint) => call('auth_setup_password', { new: next, hint: hint ?? null }),
  authResetWithCode: (code, next, hint) => call('auth_reset_with_code', { code, new: next, hint: hint ?? null }),
  usersList: () => call('users_list'),
  usersCreate: (req) => call('users_create', { req }),
  usersResetPassword: (id, newPassword) => callVoid('users_reset_password', { id, newPassword }),
  usersSetEnabled: (id, enabled) => callVoid('users_set_enabled', { id, enabled }),
  usersSetRole: (id, role) => callVoid('users_set_role', { id, role }),
  usersUnlock: (id) => callVoid('users_unlock', { id }),
  usersDelete: (id) => callVoid('users_delete', { id }),
  studentsList: (schoolYear, grade) => call('students_list', { schoolYear, grade }),
  studentsReplace: (schoolYear, grade, rows) => call('students_replace', { schoolYear, grade, rows }),
  studentsAdd: (schoolYear, grade, student) => call('students_add', { schoolYear, grade, student }),
  studentsUpload: (schoolYear, grade, plan) => call('students_upload', { schoolYear, grade, plan }),
  studentsUpdate: (id, student) => call('students_update', { id, student }),
  studentsDelete: (id) => callVoid('students_delete', { id }),
  studentsDeleteAll: (schoolYear, grade) => call('students_delete_all', { schoolYear, grade }),
  studentsSetConfirmed: (ids, confirmed) => call('students_set_confirmed', { ids, confirmed }),
  studentsSetConfirmedAll: (schoolYear, grade, confirmed) =>
    call('students_set_confirmed_all', { schoolYear, grade, confirmed }),
  studentsUnconfirmedCount: (schoolYear, grade) => call('students_unconfirmed_count', { schoolYear, grade }),
  groupsList: (schoolYear, grade) => call('groups_list', { schoolYear, grade }),
  groupsCreate: (schoolYear, grade, group) => call('groups_create', { schoolYear, grade, group }),
  groupsUpdate: (id, group) => call('groups_update', { id, group }),
  groupsDelete: (id) => callVoid('groups_delete', { id }),
  banconfigList: (schoolYear, grade) => call('banconfig_list', { schoolYear, grade }),
  banconfigSave: (schoolYear, grade, caseCode, configJson) =>
    call('banconfig_save', { schoolYear, grade, caseCode, configJson }),
  banconfigDelete: (schoolYear, grade, caseCode) => callVoid('banconfig_delete', { schoolYear, grade, caseCode }),
  runsDeleteCaseDrafts: (schoolYear, grade, caseCode) =>
    call('runs_delete_case_drafts', { schoolYear, grade, caseCode }),
  kvList: (prefix) => call('kv_list', { prefix }),
  kvSet: (entries) => callVoid('kv_set', { entries }),
  runsList: (schoolYear, grade) => call('runs_list', { schoolYear, grade }),
  runsGet: (id) => call('runs_get', { id }),
  runsSave: (req) => call('runs_save', { req }),
  runsRename: (id, label, note) => call('runs_rename', { id, label, note }),
  runsConfirm: (id) => call('runs_confirm', { id }),
  runsUnconfirm: (id) => call('runs_unconfirm', { id }),
  runsArchive: (id) => call('runs_archive', { id }),
  runsDelete: (id) => callVoid('runs_delete', { id }),
  runsCloseSemester: (schoolYear, grade) => call('runs_close_semester', { schoolYear, grade }),
  backupList: () => call('backup_list'),
  backupKeptCopiesList: () => call('backup_kept_copies'),
  backupSetPassword: (password) => callVoid('backup_set_password', { password }),
  backupCreate: () => call('backup_create'),
  backupRestore: (path, password) => callVoid('backup_restore', { path, password }),
  settingsGet: () => call('settings_get'),
  settingsUpdate: (patch) => call('settings_update', { patch }),
  auditList: (limit) => call('audit_list', { limit }),
};

/** True in an ordinary browser: the desktop shell's bridge is absent. Fixed at load. */
export const isPreview: boolean = !isDesktop;

/**
 * The preview back end, loaded on the first call: the desktop bundle never
 * fetches it, and inside the window it is never even created.
 */
function previewApi(): CorvilexApi {
  let backend: Promise<CorvilexApi> | null = null;
  const load = () => (backend ??= import('./preview/backend').then((m) => m.createPreviewApi()));
  const methods: Record<string, (...args: unknown[]) => Promise<unknown>> = {};
  for (const name of Object.keys(nativeApi)) {
    methods[name] = async (...args) => {
      const b = (await load()) as unknown as Record<string, (...a: unknown[]) => Promise<unknown>>;
      return b[name](...args);
    };
  }
  return methods as unknown as CorvilexApi;
}

/** The client every page uses; fixed once per page load. */
export const api: CorvilexApi = isPreview ? previewApi() : nativeApi;
