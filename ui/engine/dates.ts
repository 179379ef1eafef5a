// Birth dates as day numbers.

const MS_PER_DAY = 86_400_000;

/**
 * Days from 1970-01-01 to a birth date written yyyymmdd with any ".", "-" or
 * "/" separators; null for anything else. Month and day roll over as in a day count.
 */
export function birthDayNumber(text: string | null | undefined): number | null {
  if (!text) return null;
  const digits = text.replace(/[.\-/]/g, '');
  if (!/^[0-9]{8}$/.test(digits)) return null;
  const year = Number(digits.slice(0, 4));
  const month = Number(digits.slice(4, 6));
  const day = Number(digits.slice(6, 8));
  // setUTCFullYear, unlike Date.UTC, does not map years 0-99 to 1900-1999.
  const date = new Date(0);
  date.setUTCFullYear(year, month - 1, day);
  return Math.round(date.getTime() / MS_PER_DAY);
}

/** A day number written "yyyy.mm.dd". */
export function dayNumberText(dayNumber: number): string {
  const date = new Date(Math.round(dayNumber) * MS_PER_DAY);
  const y = String(date.getUTCFullYear()).padStart(4, '0');
  const m = String(date.getUTCMonth() + 1).padStart(2, '0');
  const d = String(date.getUTCDate()).padStart(2, '0');
  return `${y}.${m}.${d}`;
}
