// The adjustment page's keys, on one window listener: Ctrl+Z undo, Ctrl+S
// save, Escape, and digits that move the selected student to that class (two
// digits in a row for classes 10 and up). Any key clears the spotlight. Left
// alone while the focus is in a field or a dialog is open.
import { useEffect, useRef, useState } from 'react';
import { DIGIT_WAIT_MS, anyDigitOfKey, isTypingTarget, typedClass } from '../adjustPage';

interface KeyActions {
  selectedId: number | null;
  /** Class count. */
  k: number;
  /** Whether Ctrl+S may save now (dirty, allowed, no save running). */
  canSaveNow: boolean;
  fullscreen: boolean;
  move: (id: number, ban: number) => void;
  undo: () => void;
  save: () => void;
  leaveFullscreen: () => void;
  clearSelection: () => void;
  clearSpotlight: () => void;
}

const anyDialogOpen = () => document.querySelector('.modal-backdrop') !== null;

/** Installs the listener; returns the digit still waiting for a second one ('' when none). */
export function useAdjustKeys(actions: KeyActions): string {
  const latest = useRef(actions);
  latest.current = actions;
  const [waiting, setWaiting] = useState('');
  const digits = useRef({ pending: '', timer: 0 });

  useEffect(() => {
    const typed = digits.current;
    const takeDigit = (digit: number, e: KeyboardEvent) => {
      const st = latest.current;
      if (st.selectedId === null) return;
      window.clearTimeout(typed.timer);
      const step = typedClass(typed.pending, digit, st.k);
      typed.pending = step.pending;
      setWaiting(step.pending);
      if (step.ban === null && step.pending === '') return;
      e.preventDefault();
      if (step.ban !== null) st.move(st.selectedId, step.ban);
      else {
        // When the wait is over, keys already sent are handled first (they
        // come before the next frame), so a busy page does not split 1 2.
        const waited = step.pending;
        const settle = () => {
          if (typed.pending !== waited) return;
          typed.pending = '';
          setWaiting('');
          const now = latest.current;
          const ban = Number(waited);
          if (now.selectedId !== null && ban >= 1 && ban <= now.k) now.move(now.selectedId, ban);
        };
        typed.timer = window.setTimeout(() => window.requestAnimationFrame(() => window.setTimeout(settle)), DIGIT_WAIT_MS);
      }
    };
    const onKey = (e: KeyboardEvent) => {
      const st = latest.current;
      st.clearSpotlight();
      if (isTypingTarget(document.activeElement) || anyDialogOpen()) return;
      const mod = e.ctrlKey || e.metaKey;
      if (mod && !e.shiftKey && !e.altKey && (e.key === 'z' || e.key === 'Z')) {
        e.preventDefault();
        st.undo();
      } else if (mod && !e.altKey && (e.key === 's' || e.key === 'S')) {
        e.preventDefault();
        if (st.canSaveNow) st.save();
      } else if (e.key === 'Escape') {
        if (st.fullscreen) st.leaveFullscreen();
        else st.clearSelection();
      } else {
        const digit = anyDigitOfKey(e);
        if (digit !== null) takeDigit(digit, e);
      }
    };
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.clearTimeout(typed.timer);
    };
  }, []);
  return waiting;
}
