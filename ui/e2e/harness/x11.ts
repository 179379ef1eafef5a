/**
 * What the X server (Xvfb) knows about the program's windows, read with
 * xwininfo and xprop from x11-utils. The end-to-end run starts openbox, so
 * window-manager states (maximized, hidden) are real.
 */
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

export const mainWindowTitle = 'Corvilex — 학급편성';

/** Ids of the top-level windows with exactly this title. */
export function windowsTitled(title = mainWindowTitle): string[] {
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' });
  const ids: string[] = [];
  for (const line of tree.split('\n')) {
    const m = /^\s*(0x[0-9a-f]+) "(.*)":/.exec(line);
    if (m && m[2] === title) ids.push(m[1]);
  }
  return ids;
}

/** The process id a window belongs to (_NET_WM_PID), or 0. */
export function windowPid(id: string): number {
  const m = /= (\d+)/.exec(windowProperty(id, '_NET_WM_PID'));
  return m ? Number(m[1]) : 0;
}

/** One property of a window as xprop prints it ("" when unset). */
export function windowProperty(id: string, property: string): string {
  try {
    return execFileSync('xprop', ['-id', id, property], { encoding: 'utf8' });
  } catch {
    return '';
  }
}

/** The window's _NET_WM_STATE atoms, e.g. ["_NET_WM_STATE_MAXIMIZED_VERT", ...]. */
export function windowStates(id: string): string[] {
  const text = windowProperty(id, '_NET_WM_STATE');
  const m = /=\s*(.*)$/m.exec(text);
  return m ? m[1].split(',').map((s) => s.trim()) : [];
}

/** The window the window manager has focused (_NET_ACTIVE_WINDOW), as a number. */
export function activeWindow(): number {
  const text = execFileSync('xprop', ['-root', '_NET_ACTIVE_WINDOW'], { encoding: 'utf8' });
  const m = /(0x[0-9a-f]+)/.exec(text);
  return m ? parseInt(m[1], 16) : 0;
}

/** Writes what the X screen shows (native dialogs and title bars included) to a PNG file. */
export function screenshotScreen(path: string): void {
  execFileSync('import', ['-window', 'root', path]);
}

/**
 * Writes the X screen to a PNG file once it has settled: shots are taken until
 * two in a row are the same picture (a window just mapped has painted).
 */
export function screenshotScreenSettled(path: string, tries = 40): void {
  let last: Buffer | null = null;
  for (let i = 0; i < tries; i++) {
    screenshotScreen(path);
    const now = readFileSync(path);
    if (last !== null && now.equals(last)) return;
    last = now;
  }
}
