// What the backup screen decides, as plain functions: captions and chips of
// the password card, the texts of a finished backup, the restore target of a
// picked file and the folder that holds the archives.
import { baseName } from '../api/files';
import type { BackupInfo } from '../api/records';
import type { ChipTone } from '../shell/ui';
import { formatBytes } from '../shell/errors';

export const backupTexts = {
  mismatch: '비밀번호가 서로 다릅니다',
  passwordSaved: '백업 비밀번호를 설정했습니다 — 잊으면 백업을 열 수 없습니다',
  restored: '복원했습니다 — 백업할 때의 비밀번호로 다시 로그인하세요',
  empty: '백업이 없습니다',
} as const;

/** The password card: first caption, submit label and status chip. */
export function passwordCard(passwordSet: boolean): {
  caption: string;
  submit: string;
  chip: { tone: ChipTone; text: string };
} {
  return passwordSet
    ? { caption: '새 비밀번호 (변경)', submit: '변경', chip: { tone: 'ok', text: '설정됨' } }
    : { caption: '비밀번호', submit: '설정', chip: { tone: 'warn', text: '미설정 — 백업 불가' } };
}

/** The toast of a finished backup. */
export function backupDoneText(info: Pick<BackupInfo, 'fileName' | 'sizeBytes'>): string {
  return `백업 완료 — ${info.fileName} (${formatBytes(info.sizeBytes)})`;
}

export interface RestoreTarget {
  path: string;
  name: string;
}

/** The restore target of a path picked anywhere on disk: named after its last part. */
export function restoreTargetOf(path: string): RestoreTarget {
  return { path, name: baseName(path) };
}

/** The folder holding the listed archives (that of the newest), or null without any. */
export function backupsFolderOf(list: readonly Pick<BackupInfo, 'path'>[] | undefined): string | null {
  const first = list?.[0]?.path;
  if (!first) return null;
  const cut = Math.max(first.lastIndexOf('/'), first.lastIndexOf('\\'));
  return cut > 0 ? first.slice(0, cut) : null;
}
