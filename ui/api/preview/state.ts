// The preview's whole data set: one JSON value in the browser's local storage.
import type {
  AuditEntry,
  BackupInfo,
  BanConfigEntry,
  KvEntry,
  RunDetail,
  RunSummary,
  SessionUser,
  Settings,
  User,
} from '../records';
import type { BanGroup, Student } from '../types';
import { formationYear } from '../time';
import { isPasswordHash, hashPassword, verifyPassword } from './passwordHash';

export const STORAGE_KEY = 'corvilex.fake.v2';
export const AUDIT_CAP = 500;

export interface PreviewUser extends User {
  /** The password's salted hash, never the password. */
  password: string;
}

/** A stored run: its summary and the documents of its detail. */
export interface PreviewRun extends RunSummary, Omit<RunDetail, 'summary'> {}

export interface PreviewState {
  users: PreviewUser[];
  students: Student[];
  groups: BanGroup[];
  banconfigs: BanConfigEntry[];
  kv: KvEntry[];
  runs: PreviewRun[];
  settings: Settings;
  audit: AuditEntry[];
  backups: BackupInfo[];
  backupPassword: string | null;
  seq: number;
  resetCodeUsed: string | null;
}

export type StorageLike = Pick<Storage, 'getItem' | 'setItem'>;

const INSTALL_ID_CHARS = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';

/** Eight characters, each drawn evenly from 32 (no I, O, 0 or 1). */
function makeInstallId(): string {
  const bytes = globalThis.crypto.getRandomValues(new Uint8Array(8));
  // 256 is a multiple of 32, so the low five bits are evenly spread.
  return Array.from(bytes, (b) => INSTALL_ID_CHARS[b & 31]).join('');
}

/** A fresh data set: the default administrator with the build's first password hash, default settings. */
export function previewSeed(adminPasswordHash: string, at: Date): PreviewState {
  return {
    users: [
      {
        id: 1,
        username: 'admin',
        password: adminPasswordHash,
        displayName: '관리자',
        role: 'ADMIN',
        enabled: true,
        mustChangePw: true,
        lastLoginAt: null,
        failedCount: 0,
        lockedUntil: null,
      },
    ],
    students: [],
    groups: [],
    banconfigs: [],
    kv: [],
    runs: [],
    settings: {
      schoolName: '',
      defaultSchoolYear: formationYear(at),
      defaultGrade: 1,
      idleLockMinutes: 15,
      backupPasswordSet: false,
      autoBackupEnabled: false,
      autoBackupHour: 18,
      lastAutoBackupAt: null,
      passwordHint: '',
      installId: makeInstallId(),
    },
    audit: [],
    backups: [],
    backupPassword: null,
    seq: 1,
    resetCodeUsed: null,
  };
}

/** The browser's local storage, or null where the page may not use it. */
export function browserStorage(): StorageLike | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

// A stored field of the wrong kind (a list that is no list, say) is left out,
// so a damaged entry cannot break every later call.
function fits(seedValue: unknown, v: unknown): boolean {
  if (seedValue === null) return v === null || typeof v === 'string';
  if (Array.isArray(seedValue)) return Array.isArray(v);
  if (typeof seedValue === 'object') return typeof v === 'object' && v !== null && !Array.isArray(v);
  if (typeof seedValue === 'number') return Number.isSafeInteger(v);
  return typeof v === typeof seedValue;
}

/**
 * The stored data set laid over a fresh seed, field by field (a stored field
 * replaces the seed's whole); the seed alone when nothing readable is stored.
 */
export function loadState(storage: StorageLike | null, seed: PreviewState): PreviewState {
  let text: string | null = null;
  try {
    text = storage?.getItem(STORAGE_KEY) ?? null;
  } catch {
    return seed;
  }
  if (text === null) return seed;
  let stored: unknown;
  try {
    stored = JSON.parse(text);
  } catch {
    return seed;
  }
  if (typeof stored !== 'object' || stored === null || Array.isArray(stored)) return seed;
  const base = seed as unknown as Record<string, unknown>;
  const out = { ...base };
  for (const [k, v] of Object.entries(stored)) {
    if (k in base && fits(base[k], v)) out[k] = v;
  }
  return out as unknown as PreviewState;
}

/** Writes the whole data set; a full or missing storage is ignored. */
export function writeState(storage: StorageLike | null, state: PreviewState): void {
  try {
    storage?.setItem(STORAGE_KEY, JSON.stringify(state));
  } catch {
    // Without storage the data lasts as long as the page.
  }
}

/**
 * Hashes passwords an earlier stored state kept as clear text. The default
 * administrator's first password becomes the build's own hash, so the first
 * run is still recognised. True when anything changed.
 */
export async function hashClearPasswords(state: PreviewState, initialHash: string): Promise<boolean> {
  let changed = false;
  const hashed = async (clear: string) =>
    (await verifyPassword(clear, initialHash)) ? initialHash : hashPassword(clear);
  for (const u of state.users) {
    if (!isPasswordHash(u.password)) {
      u.password = await hashed(String(u.password ?? ''));
      changed = true;
    }
  }
  if (state.backupPassword !== null && !isPasswordHash(state.backupPassword)) {
    state.backupPassword = await hashPassword(String(state.backupPassword));
    changed = true;
  }
  return changed;
}

export function sessionOf(u: PreviewUser): SessionUser {
  return { id: u.id, username: u.username, displayName: u.displayName, role: u.role, mustChangePw: u.mustChangePw };
}

export function userView(u: PreviewUser): User {
  return {
    id: u.id,
    username: u.username,
    displayName: u.displayName,
    role: u.role,
    enabled: u.enabled,
    mustChangePw: u.mustChangePw,
    lastLoginAt: u.lastLoginAt,
    failedCount: u.failedCount,
    lockedUntil: u.lockedUntil,
  };
}

export function runSummary(r: PreviewRun): RunSummary {
  return {
    id: r.id,
    schoolYear: r.schoolYear,
    grade: r.grade,
    caseCode: r.caseCode,
    schoolName: r.schoolName,
    label: r.label,
    status: r.status,
    studentCount: r.studentCount,
    classCount: r.classCount,
    note: r.note,
    createdBy: r.createdBy,
    createdAt: r.createdAt,
    confirmedAt: r.confirmedAt,
    archivedAt: r.archivedAt,
  };
}
