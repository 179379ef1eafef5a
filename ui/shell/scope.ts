// The working scope: the school year being formed (computed, never stored)
// and the grade (kept in local storage).

import { formationYear } from '../api/time';

export interface Scope {
  schoolYear: number;
  grade: number;
}

export const SCOPE_KEY = 'corvilex.scope';

function isValidGrade(g: unknown): g is number {
  return typeof g === 'number' && Number.isInteger(g) && g >= 1 && g <= 6;
}

/** The grade stored by the user, or null when none is stored (or it is not 1 to 6, or unreadable). */
export function storedGrade(storage: Pick<Storage, 'getItem'> | null = safeStorage()): number | null {
  try {
    const text = storage?.getItem(SCOPE_KEY);
    if (text == null) return null;
    const parsed = JSON.parse(text) as unknown;
    const grade = typeof parsed === 'object' && parsed !== null ? (parsed as { grade?: unknown }).grade : undefined;
    return isValidGrade(grade) ? grade : null;
  } catch {
    return null;
  }
}

/** The stored grade with the current school year, or the fallback when no valid grade is stored. */
export function loadScope(fallback: Scope, storage: Pick<Storage, 'getItem'> | null = safeStorage(), now: Date = new Date()): Scope {
  const grade = storedGrade(storage);
  return grade === null ? fallback : { schoolYear: formationYear(now), grade };
}

export function storeScope(scope: Scope, storage: Pick<Storage, 'setItem'> | null = safeStorage()): void {
  try {
    storage?.setItem(SCOPE_KEY, JSON.stringify(scope));
  } catch {
    // storage refused: the scope still holds for this page
  }
}

function safeStorage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}
