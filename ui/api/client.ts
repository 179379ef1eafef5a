// The one client through which every page calls the host. Inside the desktop
// window each method is one named command over the shell's bridge; in an
// ordinary browser (`isPreview`) the in-page preview back end answers instead.
import { invoke, isDesktop } from '../shell/bridge';
import { PlatformError } from './errors';
import { createPreviewApi } from './preview';
import type {
  AuditEntry,
  BackupInfo,
  BanConfigEntry,
  CaseCode,
  DbStatus,
  KvEntry,
  RecoveryInfo,
  ReplaceResult,
  Role,
  RunDetail,
  RunSaveRequest,
  RunSummary,
  SessionUser,
  Settings,
  SettingsPatch,
  SystemInfo,
  User,
  UserCreate,
} from './records';
import type { BanGroup, BanGroupUpsert, Student, StudentUpsert } from './types';

export { PlatformError } from './errors';

/** Calls one host command; every failure becomes a PlatformError. */
export async function invokeCommand<T>(command: string, args?: Record<string, unknown>): Promise<T> {
  try {
    return await invoke<T>(command, args);
  } catch (e) {
    throw PlatformError.from(e);
  }
}

/** One method per host command (open_folder goes through the file helpers). */
export interface CorvilexApi {
  systemInfo(): Promise<SystemInfo>;
  dbStatus(): Promise<DbStatus>;
  authLogin(username: string, password: string): Promise<SessionUser>;
  authLogout(): Promise<void>;
  authLock(): Promise<void>;
  authMe(): Promise<SessionUser | null>;
  authChangePassword(current: string, next: string, hint?: string | null): Promise<void>;
  authRecoveryInfo(): Promise<RecoveryInfo>;
  authSetupPassword(next: string, hint?: string | null): Promise<SessionUser>;
  authResetWithCode(code: string, next: string, hint?: string | null): Promise<SessionUser>;
  usersList(): Promise<User[]>;
  usersCreate(req: UserCreate): Promise<User>;
  usersResetPassword(id: number, newPassword: string): Promise<void>;
  usersSetEnabled(id: number, enabled: boolean): Promise<void>;
  usersSetRole(id: number, role: Role): Promise<void>;
  usersUnlock(id: number): Promise<void>;
  usersDelete(id: number): Promise<void>;
  studentsList(schoolYear: number, grade: number): Promise<Student[]>;
  studentsReplace(schoolYear: number, grade: number, rows: StudentUpsert[]): Promise<ReplaceResult>;
  studentsAdd(schoolYear: number, grade: number, student: StudentUpsert): Promise<Student>;
  studentsUpdate(id: number, student: StudentUpsert): Promise<Student>;
  studentsDelete(id: number): Promise<void>;
  studentsDeleteAll(schoolYear: number, grade: number): Promise<number>;
  studentsSetConfirmed(ids: number[], confirmed: boolean): Promise<number>;
  studentsSetConfirmedAll(schoolYear: number, grade: number, confirmed: boolean): Promise<number>;
  studentsUnconfirmedCount(schoolYear: number, grade: number): Promise<number>;
  groupsList(schoolYear: number, grade: number): Promise<BanGroup[]>;
  groupsCreate(schoolYear: number, grade: number, group: BanGroupUpsert): Promise<BanGroup>;
  groupsUpdate(id: number, group: BanGroupUpsert): Promise<BanGroup>;
  groupsDelete(id: number): Promise<void>;
  banconfigList(schoolYear: number, grade: number): Promise<BanConfigEntry[]>;
  banconfigSave(schoolYear: number, grade: number, caseCode: CaseCode, configJson: string): Promise<BanConfigEntry>;
  banconfigDelete(schoolYear: number, grade: number, caseCode: CaseCode): Promise<void>;
  runsDeleteCaseDrafts(schoolYear: number, grade: number, caseCode: CaseCode): Promise<number>;
  kvList(prefix: string): Promise<KvEntry[]>;
  kvSet(entries: KvEntry[]): Promise<void>;
  runsList(schoolYear: number, grade: number): Promise<RunSummary[]>;
  runsGet(id: number): Promise<RunDetail>;
  runsSave(req: RunSaveRequest): Promise<RunSummary>;
  runsRename(id: number, label: string | null, note: string | null): Promise<RunSummary>;
  runsConfirm(id: number): Promise<RunSummary>;
  runsUnconfirm(id: number): Promise<RunSummary>;
  runsArchive(id: number): Promise<RunSummary>;
  runsDelete(id: number): Promise<void>;
  runsCloseSemester(schoolYear: number, grade: number): Promise<number>;
  backupList(): Promise<BackupInfo[]>;
  backupSetPassword(password: string): Promise<void>;
  backupCreate(): Promise<BackupInfo>;
  backupRestore(path: string, password: string): Promise<void>;
  settingsGet(): Promise<Settings>;
  settingsUpdate(patch: SettingsPatch): Promise<Settings>;
  auditList(limit: number): Promise<AuditEntry[]>;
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
  backupSetPassword: (password) => callVoid('backup_set_password', { password }),
  backupCreate: () => call('backup_create'),
  backupRestore: (path, password) => callVoid('backup_restore', { path, password }),
  settingsGet: () => call('settings_get'),
  settingsUpdate: (patch) => call('settings_update', { patch }),
  auditList: (limit) => call('audit_list', { limit }),
};

/** True in an ordinary browser: the desktop shell's bridge is absent. Fixed at load. */
export const isPreview: boolean = !isDesktop;

/** The client every page uses; fixed once per page load. */
export const api: CorvilexApi = isPreview ? createPreviewApi() : nativeApi;
