// What a wipe leaves behind on this PC: the backup archives and the database
// copies that restores kept in the data folder were made before the wipe and
// may still hold the deleted students. The program deletes neither (archives
// go after 30 days, copies never); the user is told, with counts and dates,
// and offered the folder.
import type { BackupInfo } from '../api/records';

export interface Leftovers {
  archives: readonly Pick<BackupInfo, 'path' | 'createdAt'>[];
  copies: readonly Pick<BackupInfo, 'path' | 'createdAt'>[];
}

export const leftoverTexts = {
  title: '⚠ 이 PC 에 지운 학생 자료가 든 파일이 남아 있습니다',
  lead: '아래 파일은 지우기 전에 만든 것이라 지운 학생의 이름·성적·주소가 들어 있을 수 있습니다. 프로그램은 이 파일을 지우지 않습니다. 개인정보를 모두 없애야 하면 폴더를 열어 직접 지우세요.',
  archives: (n: number, dates: string) => `백업 파일(backups 폴더) ${n}개 — ${dates} · 30일이 지나면 자동 삭제`,
  copies: (n: number, dates: string) => `복원 전 DB 사본(corvilex.db.pre-restore-…) ${n}개 — ${dates} · 자동 삭제 안 됨`,
  unknown: '백업 파일·복원 전 DB 사본이 남아 있는지 확인하지 못했습니다. 설정 › 백업에서 폴더를 직접 확인하세요.',
  openFolder: '📂 폴더 열기',
} as const;

/** True when something is left to tell about. */
export function hasLeftovers(l: Leftovers): boolean {
  return l.archives.length > 0 || l.copies.length > 0;
}

/** "2026-03-01" for one file; "2026-03-01 ~ 2026-04-02" for several days (oldest first). */
export function dateSpan(files: readonly Pick<BackupInfo, 'createdAt'>[]): string {
  const days = files.map((f) => f.createdAt.slice(0, 10)).sort();
  if (days.length === 0) return '';
  const first = days[0];
  const last = days[days.length - 1];
  return first === last ? first : `${first} ~ ${last}`;
}

/** The lines of the notice, archives first. */
export function leftoverLines(l: Leftovers): string[] {
  const lines: string[] = [];
  if (l.archives.length > 0) lines.push(leftoverTexts.archives(l.archives.length, dateSpan(l.archives)));
  if (l.copies.length > 0) lines.push(leftoverTexts.copies(l.copies.length, dateSpan(l.copies)));
  return lines;
}

function parentOf(path: string): string | null {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return cut > 0 ? path.slice(0, cut) : null;
}

/**
 * The folder to open: the data folder when copies are left (it holds them and
 * the backups folder), else the backups folder; null when nothing is left.
 */
export function leftoverFolder(l: Leftovers): string | null {
  if (l.copies.length > 0) return parentOf(l.copies[0].path);
  if (l.archives.length > 0) return parentOf(l.archives[0].path);
  return null;
}
