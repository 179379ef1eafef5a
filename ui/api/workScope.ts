// The working scope the shared queries read: the school year and grade on
// screen and whether anyone is signed in. The session keeps it up to date;
// the queries only read it, so the client layer needs nothing from the frame.
import { useSyncExternalStore } from 'react';

export interface WorkScope {
  schoolYear: number;
  grade: number;
  signedIn: boolean;
}

let current: WorkScope = { schoolYear: 0, grade: 1, signedIn: false };
const listeners = new Set<() => void>();

export function setWorkScope(next: WorkScope): void {
  if (next.schoolYear === current.schoolYear && next.grade === current.grade && next.signedIn === current.signedIn) return;
  current = { ...next };
  for (const l of listeners) l();
}

export function getWorkScope(): WorkScope {
  return current;
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useWorkScope(): WorkScope {
  return useSyncExternalStore(subscribe, getWorkScope, getWorkScope);
}

// What the session holds (the signed-in user, the settings) is read again
// through the session, which hands its refresh over here for the mutation hooks.
let sessionRefresh: () => Promise<void> = async () => undefined;

export function setSessionRefresh(refresh: () => Promise<void>): void {
  sessionRefresh = refresh;
}

export function refreshSession(): Promise<void> {
  return sessionRefresh();
}
