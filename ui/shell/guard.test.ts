import { beforeEach, describe, expect, it, vi } from 'vitest';
import {
  clearDrafts,
  discardUnsaved,
  getDraft,
  getGuardSave,
  getUnsavedMessage,
  guardedNavigate,
  isNavigationGuarded,
  parkDraft,
  parkedKeys,
  parkUnsaved,
  setDraft,
  setGuardPrompt,
  setUnsavedGuard,
  subscribeUnsaved,
  takeParkedDraft,
  wasDiscarded,
} from './guard';

describe('parked drafts', () => {
  beforeEach(() => {
    for (const k of parkedKeys()) takeParkedDraft(k);
  });

  it('keeps the newest eight; parking a key again makes it the newest', () => {
    for (let i = 1; i <= 9; i++) parkDraft(`k${i}`, i);
    expect(parkedKeys()).toEqual(['k2', 'k3', 'k4', 'k5', 'k6', 'k7', 'k8', 'k9']);
    parkDraft('k2', 'again');
    parkDraft('k10', 10);
    expect(parkedKeys()).toEqual(['k4', 'k5', 'k6', 'k7', 'k8', 'k9', 'k2', 'k10']);
    expect(takeParkedDraft('k2')).toBe('again');
  });

  it('gives a parked value back once', () => {
    parkDraft('groups.2027.3.admin', { rows: [1] });
    expect(takeParkedDraft('groups.2027.3.admin')).toEqual({ rows: [1] });
    expect(takeParkedDraft('groups.2027.3.admin')).toBeNull();
  });

  it('survives clearing the page-draft cache', () => {
    setDraft('composer.admin', 'text');
    parkDraft('p', 1);
    clearDrafts();
    expect(getDraft('composer.admin')).toBeNull();
    expect(takeParkedDraft('p')).toBe(1);
  });
});

describe('guard registry', () => {
  beforeEach(() => {
    setUnsavedGuard(null);
    setGuardPrompt(null);
  });

  it('notifies subscribers only when the message changes', () => {
    const seen = vi.fn();
    const off = subscribeUnsaved(seen);
    setUnsavedGuard('변경 있음');
    setUnsavedGuard('변경 있음', { keepOnNav: true });
    expect(seen).toHaveBeenCalledTimes(1);
    expect(isNavigationGuarded()).toBe(false); // options were replaced
    setUnsavedGuard(null);
    expect(seen).toHaveBeenCalledTimes(2);
    off();
  });

  it('offers save only while a message is set, and parks through the page', async () => {
    const save = vi.fn(async () => true);
    const park = vi.fn();
    expect(getGuardSave()).toBeNull();
    parkUnsaved();
    setUnsavedGuard('m', { save, park });
    expect(await getGuardSave()!()).toBe(true);
    parkUnsaved();
    expect(park).toHaveBeenCalledTimes(1);
  });

  it('discard clears the guard and sets the flag until the next first registration', () => {
    setUnsavedGuard('m');
    discardUnsaved();
    expect(getUnsavedMessage()).toBeNull();
    expect(wasDiscarded()).toBe(true);
    setUnsavedGuard('m2');
    expect(wasDiscarded()).toBe(false);
  });

  it('guarded navigation prompts only when guarded and a prompt is installed', () => {
    const action = vi.fn();
    const prompt = vi.fn();
    setUnsavedGuard('m');
    guardedNavigate(action); // no prompt installed: runs at once
    expect(action).toHaveBeenCalledTimes(1);
    setGuardPrompt(prompt);
    guardedNavigate(action);
    expect(prompt).toHaveBeenCalledWith(action);
    expect(action).toHaveBeenCalledTimes(1);
    setUnsavedGuard('m', { keepOnNav: true });
    guardedNavigate(action);
    expect(action).toHaveBeenCalledTimes(2);
  });
});
