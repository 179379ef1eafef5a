// Whether a page's first screen has been painted: a page with a long tail
// below its first screen shows that screen at once and lays out the rest in
// the task right after its first paint.
import { useEffect, useState } from 'react';

/**
 * False until the first frame painted while `active` holds, then true for
 * good: later data comes in whole, so a list the user has scrolled is never
 * cut short again.
 */
export function useFirstPaintDone(active: boolean): boolean {
  const [done, setDone] = useState(false);
  useEffect(() => {
    if (done || !active) return;
    let timer = 0;
    let next = 0;
    // An animation frame runs just before its paint. The second frame's
    // callback comes once the first screen is on the glass, and the task it
    // queues runs after that frame's own paint and whatever was waiting for it.
    const frame = window.requestAnimationFrame(() => {
      next = window.requestAnimationFrame(() => {
        timer = window.setTimeout(() => setDone(true), 0);
      });
    });
    return () => {
      window.cancelAnimationFrame(frame);
      window.cancelAnimationFrame(next);
      window.clearTimeout(timer);
    };
  }, [done, active]);
  return done;
}
