/**
 * Frame-gap probe: does the window keep painting while something runs?
 *
 *   const probe = await FrameProbe.start(app.driver);   // ticks start now
 *   await app.invoke('backup_now', {...});                // the action under test
 *   const gaps = await probe.stop();                      // { longestFrameGapMs, frames, ... }
 *   expect(gaps.longestFrameGapMs).toBeLessThan(100);
 *
 * Two loops run inside the page, and each keeps its longest gap between
 * ticks (performance.now()):
 * - a requestAnimationFrame loop: a frame is produced only when the window
 *   paints, so a window whose main loop is held (a command running on it)
 *   shows here as one long gap;
 * - a 10 ms timer: it runs in the page's own process and keeps ticking even
 *   while the window is held; it tells a held window from a busy page.
 *
 * The probe records in the page, so a WebDriver request that the held window
 * answers late does not distort the figures: they are read back afterwards.
 * `stop` reads and ends the loops; `read` reads without ending them. Only one
 * probe per page at a time (a second `start` restarts it); a reload ends it.
 */
import type { WebDriver } from 'selenium-webdriver';

export interface FrameGaps {
  /** Longest time between two animation frames, ms. */
  longestFrameGapMs: number;
  /** Animation frames seen. */
  frames: number;
  /** Longest time between two timer ticks, ms. */
  longestTimerGapMs: number;
  /** Timer ticks seen. */
  ticks: number;
  /** Time since the probe started (until the read), ms. */
  elapsedMs: number;
}

const INSTALL = `
  const old = window.__corvilexFrameProbe;
  if (old) old.stop();
  const state = { running: true, start: performance.now(), lastFrame: 0, longestFrame: 0, frames: 0,
                  lastTick: 0, longestTick: 0, ticks: 0, timer: 0 };
  state.lastFrame = state.lastTick = state.start;
  const frame = (now) => {
    if (!state.running) return;
    const t = Math.max(now, performance.now());
    state.longestFrame = Math.max(state.longestFrame, t - state.lastFrame);
    state.lastFrame = t;
    state.frames += 1;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  state.timer = setInterval(() => {
    const t = performance.now();
    state.longestTick = Math.max(state.longestTick, t - state.lastTick);
    state.lastTick = t;
    state.ticks += 1;
  }, 10);
  state.read = () => {
    const t = performance.now();
    // A gap still open at the read counts too: a window held right now is held.
    return {
      longestFrameGapMs: Math.max(state.longestFrame, t - state.lastFrame),
      frames: state.frames,
      longestTimerGapMs: Math.max(state.longestTick, t - state.lastTick),
      ticks: state.ticks,
      elapsedMs: t - state.start,
    };
  };
  state.stop = () => {
    state.running = false;
    clearInterval(state.timer);
  };
  window.__corvilexFrameProbe = state;
`;

export class FrameProbe {
  private constructor(private readonly driver: WebDriver) {}

  /** Starts the loops in the current page and waits for their first frame and tick. */
  static async start(driver: WebDriver): Promise<FrameProbe> {
    await driver.executeScript(INSTALL);
    const probe = new FrameProbe(driver);
    const deadline = Date.now() + 10_000;
    for (;;) {
      const g = await probe.read();
      if (g.frames > 0 && g.ticks > 0) break;
      if (Date.now() > deadline) throw new Error('the page shows no animation frames (is the window visible?)');
      await new Promise((r) => setTimeout(r, 20));
    }
    // Count from here: the install itself is not part of what is measured.
    await driver.executeScript(`const s = window.__corvilexFrameProbe;
      const t = performance.now(); s.start = s.lastFrame = s.lastTick = t; s.longestFrame = s.longestTick = 0; s.frames = s.ticks = 0;`);
    return probe;
  }

  /** The figures so far; the loops go on. */
  async read(): Promise<FrameGaps> {
    const g = await this.driver.executeScript<FrameGaps | null>(
      'const s = window.__corvilexFrameProbe; return s ? s.read() : null;',
    );
    if (!g) throw new Error('no frame probe in this page (was it reloaded?)');
    return g;
  }

  /** The figures, and the loops end. */
  async stop(): Promise<FrameGaps> {
    const g = await this.driver.executeScript<FrameGaps | null>(
      'const s = window.__corvilexFrameProbe; if (!s) return null; const g = s.read(); s.stop(); delete window.__corvilexFrameProbe; return g;',
    );
    if (!g) throw new Error('no frame probe in this page (was it reloaded?)');
    return g;
  }
}
