// The spotlight of the spread table's numbers: the regular students of one
// previous class (boys, girls or all) placed in one class, flashed on the
// board until the next pointer press elsewhere or key press.
import { useCallback, useEffect, useState } from 'react';
import { classOf, type StudentToBan } from '../../engine/classMap';
import { isRegular } from '../../engine/students';
import type { EngineStudent } from '../../engine/input';
import { spotlightKey, spotlightLabel, type SpotWhich } from '../adjustPage';

export interface Spotlight {
  key: string;
  ids: Set<number>;
  label: string;
}

export function useSpotlight(records: readonly EngineStudent[], working: StudentToBan, names: readonly string[]) {
  const [spot, setSpot] = useState<Spotlight | null>(null);
  const clear = useCallback(() => setSpot((s) => (s === null ? s : null)), []);

  /** A second press of the same number takes the spotlight away. */
  const toggle = (prevClass: number | null, prevLabel: string, ban: number, which: SpotWhich) => {
    const key = spotlightKey(prevClass, ban, which);
    if (spot?.key === key) {
      setSpot(null);
      return;
    }
    const ids = records
      .filter((r) => isRegular(r) && r.prevClass === prevClass && classOf(working, r.id) === ban && (which === 'ALL' || r.gender === which))
      .map((r) => r.id);
    if (ids.length === 0) {
      setSpot(null);
      return;
    }
    setSpot({ key, ids: new Set(ids), label: spotlightLabel(prevLabel, names[ban - 1], which, ids.length) });
    document.querySelector(`.adj-col[data-ban="${ban}"]`)?.scrollIntoView({ block: 'nearest', inline: 'center' });
  };

  useEffect(() => {
    if (!spot) return;
    const onDown = (e: PointerEvent) => {
      if (!(e.target as Element | null)?.closest?.('.adj-spot-num')) setSpot(null);
    };
    window.addEventListener('pointerdown', onDown, true);
    return () => window.removeEventListener('pointerdown', onDown, true);
  }, [spot]);

  return { spot, toggle, clear };
}
