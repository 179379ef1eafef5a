// Time texts of the page, in the same form as the host's stored times: local
// time, every part zero-padded, so that comparing two texts compares the times.
// Also the school year being formed.

const two = (n: number) => String(n).padStart(2, '0');

/** The local time as "YYYY-MM-DD HH:mm:ss" (now, or the given instant). */
export function nowText(at: Date = new Date()): string {
  return (
    `${String(at.getFullYear()).padStart(4, '0')}-${two(at.getMonth() + 1)}-${two(at.getDate())} ` +
    `${two(at.getHours())}:${two(at.getMinutes())}:${two(at.getSeconds())}`
  );
}

/** The local date as "YYYY-MM-DD": the first ten characters of nowText. */
export function todayText(at: Date = new Date()): string {
  return nowText(at).slice(0, 10);
}

/** The school year being formed: next year from March on, else this year. */
export function formationYear(date: Date = new Date()): number {
  return date.getMonth() >= 2 ? date.getFullYear() + 1 : date.getFullYear();
}
