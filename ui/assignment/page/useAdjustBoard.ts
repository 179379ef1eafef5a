// The adjustment page's working mapping and its undo stack: loaded (or taken
// back from a parked draft) whenever another run becomes current, changed by
// moves (asking first when a move breaks something), swaps, undo and placed
// incoming students; ignored while saving or locked.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { BanGroup } from '../../api/types';
import { classOf, type StudentToBan } from '../../engine/classMap';
import type { BanConfig } from '../../engine/config';
import type { EngineStudent } from '../../engine/input';
import { moveIssues } from '../../engine/moves';
import { takeParkedDraft } from '../../shell/guard';
import { changedCount, pushUndo, withMove, withSwap } from '../adjustPage';

export interface PendingMove {
  id: number;
  ban: number;
  texts: string[];
}

interface BoardInput {
  /** The loaded result's mapping, or null while there is none. */
  base: StudentToBan | null;
  /** Key of the parked adjustment of this user, scope, case and run; null while unknown. */
  parkKey: string | null;
  records: readonly EngineStudent[];
  groups: readonly BanGroup[];
  config: BanConfig | null;
  locked: boolean;
  onRestored: () => void;
}

/** Brings a card into view once it is drawn where it now belongs. */
function useReveal(working: StudentToBan) {
  const reveal = useRef<number | null>(null);
  useLayoutEffect(() => {
    const id = reveal.current;
    if (id === null) return;
    reveal.current = null;
    document.getElementById(`adj-card-${id}`)?.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }, [working]);
  return reveal;
}

export function useAdjustBoard({ base, parkKey, records, groups, config, locked, onRestored }: BoardInput) {
  const [working, setWorking] = useState<StudentToBan>({});
  const [undo, setUndo] = useState<StudentToBan[]>([]);
  const [saving, setSaving] = useState(false);
  const [pendingMove, setPendingMove] = useState<PendingMove | null>(null);
  const loadedFor = useRef<string | null>(null);
  const restored = useRef(onRestored);
  restored.current = onRestored;

  useEffect(() => {
    if (!base || !parkKey || loadedFor.current === parkKey) return;
    loadedFor.current = parkKey;
    const parked = takeParkedDraft<StudentToBan>(parkKey);
    if (parked) restored.current();
    setWorking(parked ?? base);
    setUndo([]);
  }, [base, parkKey]);
  const ready = base !== null && parkKey !== null && loadedFor.current === parkKey;
  const changed = useMemo(() => (ready && base ? changedCount(base, working) : 0), [ready, base, working]);
  const reveal = useReveal(working);

  const apply = useCallback((next: StudentToBan, shown: number | null) => {
    setUndo((u) => pushUndo(u, working));
    reveal.current = shown;
    setWorking(next);
  }, [working, reveal]);

  const move = useCallback(
    (id: number, ban: number, force = false) => {
      if (saving || locked || !config || !ready || classOf(working, id) === ban) return;
      const next = withMove(working, id, ban);
      const texts = force ? [] : moveIssues(records, groups, working, next, id, config);
      if (texts.length > 0) setPendingMove({ id, ban, texts });
      else {
        setPendingMove(null);
        apply(next, id);
      }
    },
    [saving, locked, config, ready, working, records, groups, apply],
  );

  /** Exchanges the classes of two placed students; false when it was not done. */
  const swap = useCallback(
    (a: number, b: number): boolean => {
      if (!config || saving || locked || classOf(working, a) === null || classOf(working, b) === null) return false;
      apply(withSwap(working, a, b), null);
      return true;
    },
    [config, saving, locked, working, apply],
  );

  const undoLast = useCallback(() => {
    if (undo.length === 0 || saving || locked) return;
    setWorking(undo[undo.length - 1]);
    setUndo(undo.slice(0, -1));
  }, [undo, saving, locked]);

  /** An incoming student placed in its class; the undo stack starts afresh. */
  const place = useCallback((id: number, ban: number) => {
    setUndo([]);
    setWorking((w) => withMove(w, id, ban));
  }, []);

  return {
    working,
    ready,
    changed,
    dirty: changed > 0,
    undoDepth: undo.length,
    saving,
    setSaving,
    pendingMove,
    cancelMove: () => setPendingMove(null),
    move,
    swap,
    undoLast,
    place,
  };
}
