// The shape of the command client: one method per host command. The desktop
// client and the in-browser preview back end both implement it.
import type {
  AuditEntry,
  BackupInfo,
  BanConfigEntry,
  CaseCode,
  DbStatus,
  KvEntry,
  RecoveryInfo,
  ReplaceResult,
  UploadResult,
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
import type { BanGroup, BanGroupUpsert, Student, StudentUpsert, UploadPlan } from './types';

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
  /** A whole roster upload in one transaction (administrators). */
  studentsUpload(schoolYear: number, grade: number, plan: UploadPlan): Promise<UploadResult>;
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
  /** The database copies a restore kept in the data folder, newest first. */
  backupKeptCopiesList(): Promise<BackupInfo[]>;
  backupSetPassword(password: string): Promise<void>;
  backupCreate(): Promise<BackupInfo>;
  backupRestore(path: string, password: string): Promise<void>;
  settingsGet(): Promise<Settings>;
  settingsUpdate(patch: SettingsPatch): Promise<Settings>;
  auditList(limit: number): Promise<AuditEntry[]>;
}
