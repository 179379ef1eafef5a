// The recent-error ring that the support-information text reports, and the
// display text of any error.

export interface RecentError {
  /** Local time of recording, "MM-DD HH:mm". */
  at: string;
  text: string;
}

const RING_SIZE = 10;
const MAX_TEXT = 300;
const ring: RecentError[] = [];

const two = (n: number) => String(n).padStart(2, '0');

function stampOf(d: Date): string {
  return `${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}`;
}

/** Adds one error text to the ring (blank texts are skipped; long ones cut to 300 characters and "…"). */
export function recordError(text: string, now: Date = new Date()): void {
  const t = String(text).trim();
  if (!t) return;
  const chars = Array.from(t);
  const cut = chars.length > MAX_TEXT ? chars.slice(0, MAX_TEXT).join('') + '…' : t;
  ring.push({ at: stampOf(now), text: cut });
  if (ring.length > RING_SIZE) ring.splice(0, ring.length - RING_SIZE);
}

/** A copy of the ring, oldest first. */
export function recentErrors(): RecentError[] {
  return ring.map((e) => ({ ...e }));
}

/** Empties the ring (tests). */
export function clearRecentErrors(): void {
  ring.length = 0;
}

/** The text to show for an error: its message, or the value as text. */
export function errorText(value: unknown): string {
  if (value instanceof Error) return value.message;
  if (typeof value === 'object' && value !== null && 'message' in value) {
    return String((value as { message: unknown }).message);
  }
  return String(value);
}

/** Records uncaught script errors and unhandled rejections, once per page. */
export function installErrorLog(target: Window = window): void {
  const flagged = target as Window & { __cvErrLog?: boolean };
  if (flagged.__cvErrLog) return;
  flagged.__cvErrLog = true;
  target.addEventListener('error', (e) => recordError(`스크립트 오류: ${e.message}`));
  target.addEventListener('unhandledrejection', (e) => {
    const r = e.reason as unknown;
    const text =
      typeof r === 'object' && r !== null && 'message' in r ? String((r as { message: unknown }).message) : String(r);
    recordError(`처리 안 된 오류: ${text}`);
  });
}

/** "512 B", "1.5 KB", "2.0 MB". */
export function formatBytes(n: number): string {
  if (n < 1024) return `${n} B`;
  if (n < 1_048_576) return `${(n / 1024).toFixed(1)} KB`;
  return `${(n / 1_048_576).toFixed(1)} MB`;
}
