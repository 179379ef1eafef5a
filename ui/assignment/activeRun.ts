// The one run in progress, kept beside the page: the window stays usable while
// the engine works, so the user may leave step 4 and come back before it ends.
import { useSyncExternalStore } from 'react';
import type { CaseCode } from '../api/records';

interface ActiveRun {
  caseCode: CaseCode;
  /** performance.now() when the run started. */
  since: number;
}

let active: ActiveRun | null = null;
const listeners = new Set<() => void>();

function emit(): void {
  for (const l of listeners) l();
}

/** Marks a run as started; false when another one is still in progress. */
export function beginRun(caseCode: CaseCode): boolean {
  if (active) return false;
  active = { caseCode, since: performance.now() };
  emit();
  return true;
}

export function endRun(): void {
  active = null;
  emit();
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useActiveRun(): ActiveRun | null {
  return useSyncExternalStore(subscribe, () => active, () => active);
}
