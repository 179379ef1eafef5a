// The unsaved-changes guard (one registry: one page is shown at a time), the
// page-draft cache and the parked drafts, and the back/forward guard.
import { useEffect, useState } from 'react';

// ---- page-draft cache (emptied by logout) ----

const draftCache = new Map<string, unknown>();

export function getDraft<T = unknown>(key: string): T | null {
  return draftCache.has(key) ? (draftCache.get(key) as T) : null;
}
export function setDraft(key: string, value: unknown): void {
  draftCache.set(key, value);
}
export function clearDrafts(): void {
  draftCache.clear();
}

// ---- parked drafts (survive logout; newest 8 kept) ----

const PARKED_CAPACITY = 8;
const parked = new Map<string, unknown>();

export function parkDraft(key: string, value: unknown): void {
  parked.delete(key);
  parked.set(key, value);
  while (parked.size > PARKED_CAPACITY) parked.delete(parked.keys().next().value as string);
}

export function takeParkedDraft<T = unknown>(key: string): T | null {
  if (!parked.has(key)) return null;
  const v = parked.get(key) as T;
  parked.delete(key);
  return v;
}

/** Keys of the parked drafts, oldest first (tests and diagnostics). */
export function parkedKeys(): string[] {
  return [...parked.keys()];
}

// ---- guard registry ----

export interface UnsavedGuard {
  /** Stores the changes; true when they were stored. */
  save?: () => Promise<boolean>;
  /** Puts the unsaved state into the parked drafts. */
  park?: () => void;
  /** Only logout and window close ask, not navigation. */
  keepOnNav?: boolean;
}

let message: string | null = null;
let options: UnsavedGuard = {};
let discarded = false;
const subscribers = new Set<() => void>();

export function setUnsavedGuard(msg: string | null, opts: UnsavedGuard = {}): void {
  if (msg !== null && message === null) discarded = false;
  options = msg === null ? {} : opts;
  if (msg !== message) {
    message = msg;
    subscribers.forEach((s) => s());
  }
}

export function getUnsavedMessage(): string | null {
  return message;
}

export function isNavigationGuarded(): boolean {
  return message !== null && options.keepOnNav !== true;
}

export function getGuardSave(): (() => Promise<boolean>) | null {
  return message !== null && options.save ? options.save : null;
}

export function parkUnsaved(): void {
  if (message !== null && options.park) options.park();
}

export function discardUnsaved(): void {
  setUnsavedGuard(null);
  discarded = true;
}

export function wasDiscarded(): boolean {
  return discarded;
}

/** Subscribes to changes of the guard's message; subscribers are called on every change. */
export function subscribeUnsaved(fn: () => void): () => void {
  subscribers.add(fn);
  return () => {
    subscribers.delete(fn);
  };
}

export function useUnsavedMessage(): string | null {
  const [msg, setMsg] = useState(message);
  useEffect(() => {
    setMsg(message);
    return subscribeUnsaved(() => setMsg(message));
  }, []);
  return msg;
}

// ---- navigation through the layout's leave dialog ----

type Prompt = (action: () => void) => void;
let prompt: Prompt | null = null;

export function setGuardPrompt(p: Prompt | null): void {
  prompt = p;
}

export function guardedNavigate(action: () => void): void {
  if (isNavigationGuarded() && prompt) prompt(action);
  else action();
}

// ---- back and forward ----

interface Recorded {
  idx: number | null;
  url: string | null;
  state: unknown;
}
const recorded: Recorded = { idx: null, url: null, state: null };
// The address a step back (after a refused back/forward) returns to, and the
// address a granted move goes on to. Each swallows or lets through only the
// popstate that arrives at that very address: a popstate elsewhere (the user
// or a page moved on meanwhile) is an ordinary move, never lost to a flag left
// standing, however late the browser delivers it.
let undoTo: string | null = null;
let replayTo: string | null = null;

function idxOf(state: unknown): number | null {
  if (typeof state === 'object' && state !== null && 'idx' in state) {
    const idx = (state as { idx: unknown }).idx;
    return typeof idx === 'number' ? idx : null;
  }
  return null;
}

/** Records the current history entry; the layout calls it after every location change. */
export function recordHistoryPosition(): void {
  recorded.idx = idxOf(window.history.state);
  recorded.url = window.location.href;
  recorded.state = window.history.state;
}

function onPopState(e: PopStateEvent): void {
  const here = window.location.href;
  if (replayTo !== null) {
    const expected = replayTo === here;
    replayTo = null;
    if (expected) return;
  }
  if (undoTo !== null) {
    const expected = undoTo === here;
    undoTo = null;
    if (expected) {
      e.stopImmediatePropagation();
      return;
    }
  }
  if (!isNavigationGuarded() || !prompt) return;
  const idx = idxOf(e.state);
  if (idx === null || recorded.idx === null) {
    if (recorded.url === null || here === recorded.url) return;
    e.stopImmediatePropagation();
    const newState = e.state as unknown;
    window.history.replaceState(recorded.state, '', recorded.url);
    prompt(() => {
      window.history.replaceState(newState, '', here);
      replayTo = here;
      window.dispatchEvent(new PopStateEvent('popstate', { state: newState }));
    });
    return;
  }
  if (idx === recorded.idx) return;
  e.stopImmediatePropagation();
  const delta = idx - recorded.idx;
  undoTo = recorded.url;
  window.history.go(-delta);
  prompt(() => {
    replayTo = here;
    window.history.go(delta);
  });
}

let historyGuardInstalled = false;

/** Installs the back/forward listener ahead of the router's; once per page. */
export function installHistoryGuard(): void {
  if (historyGuardInstalled) return;
  historyGuardInstalled = true;
  window.addEventListener('popstate', onPopState, { capture: true });
}
