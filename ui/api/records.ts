// Records the host answers and accepts, besides the roster records of ./types.
// Key order follows the host's; absent values are null.

export type Role = 'ADMIN' | 'USER';

/** The signed-in user. */
export interface SessionUser {
  id: number;
  username: string;
  displayName: string | null;
  role: Role;
  mustChangePw: boolean;
}

export interface DbStatus {
  open: boolean;
  encrypted: boolean;
  schemaVersion: number;
  path: string;
}

export interface SystemInfo {
  appVersion: string;
  /** The desktop shell's runtime name, or "browser" in the preview. */
  runtime: string;
  dataDir: string;
  db: DbStatus;
  user: SessionUser | null;
}

export interface RecoveryInfo {
  firstRun: boolean;
  hint: string | null;
  installId: string;
  today: string;
  supportCodeAvailable: boolean;
  multiUser: boolean;
  /** First run of a database made anew because the earlier one was not found. */
  earlierDataMissing: boolean;
}

/** An account as administrators see it (never with its password hash). */
export interface User {
  id: number;
  username: string;
  displayName: string | null;
  role: Role;
  enabled: boolean;
  mustChangePw: boolean;
  lastLoginAt: string | null;
  failedCount: number;
  lockedUntil: string | null;
}

export interface UserCreate {
  username: string;
  password: string;
  displayName: string | null;
  role: Role;
}

export interface AuditEntry {
  id: number;
  occurredAt: string;
  username: string | null;
  action: string;
  target: string;
  targetId: string | null;
  detail: string | null;
}

export interface Settings {
  schoolName: string;
  defaultSchoolYear: number;
  defaultGrade: number;
  idleLockMinutes: number;
  backupPasswordSet: boolean;
  autoBackupEnabled: boolean;
  autoBackupHour: number;
  lastAutoBackupAt: string | null;
  passwordHint: string;
  installId: string;
}

/** A settings change: every field is sent, null for "leave unchanged". */
export interface SettingsPatch {
  schoolName: string | null;
  defaultSchoolYear: number | null;
  defaultGrade: number | null;
  idleLockMinutes: number | null;
  autoBackupEnabled: boolean | null;
  autoBackupHour: number | null;
  passwordHint: string | null;
}

/** A patch that changes nothing; spread the fields to change over it. */
export const emptySettingsPatch: SettingsPatch = {
  schoolName: null,
  defaultSchoolYear: null,
  defaultGrade: null,
  idleLockMinutes: null,
  autoBackupEnabled: null,
  autoBackupHour: null,
  passwordHint: null,
};

/** One interface entry; keys begin with "ui.". */
export interface KvEntry {
  key: string;
  value: string;
}

export interface ReplaceResult {
  deleted: number;
  inserted: number;
}

/** What an upload wrote: students added, updated and deleted. */
export interface UploadResult {
  inserted: number;
  updated: number;
  deleted: number;
}

export type CaseCode = 'A' | 'B';

/** One stored case configuration; configJson is the document as text. */
export interface BanConfigEntry {
  id: number;
  schoolYear: number;
  grade: number;
  caseCode: CaseCode;
  configJson: string;
  executedAt: string | null;
  updatedAt: string;
}

export type RunStatus = 'DRAFT' | 'CONFIRMED' | 'ARCHIVED';

export interface RunSaveRequest {
  schoolYear: number;
  grade: number;
  caseCode: CaseCode | null;
  schoolName: string | null;
  label: string | null;
  algoVersion: string;
  configJson: string;
  resultJson: string;
  studentIds: number[];
  classCount: number;
  note: string | null;
}

export interface RunSummary {
  id: number;
  schoolYear: number;
  grade: number;
  caseCode: CaseCode | null;
  schoolName: string | null;
  label: string | null;
  status: RunStatus;
  studentCount: number;
  classCount: number;
  note: string | null;
  createdBy: string | null;
  createdAt: string;
  confirmedAt: string | null;
  archivedAt: string | null;
}

export interface RunDetail {
  summary: RunSummary;
  algoVersion: string;
  configJson: string;
  resultJson: string;
  studentIds: number[];
}

export interface BackupInfo {
  fileName: string;
  path: string;
  sizeBytes: number;
  createdAt: string;
  auto: boolean;
}
