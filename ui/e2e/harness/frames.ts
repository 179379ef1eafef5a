/**
 * Frame-gap probe: does the window keep painting while something runs?
 *
 *   const probe = await FrameProbe.start(app.driver);   // ticks start now
 *   await app.invoke('backup_create');                    // the action under test
 *   const gaps = await probe.stop();                      // { longestWindowGapMs, ... }
 *   expect(gaps.longestWindowGapMs).toBeLessThan(100);
 *
 * Three loops run inside the page, and each keeps its longest gap between
 * ticks (performance.now()):
 * - the window's thread: the page asks the window a question it answers at
 *   once (an unknown shell facility, refused without side effects), waits
 *   10 ms after each answer and asks again. The window paints on that same
 *   thread, so a window held by a long command shows here as one long gap.
 *   This is the figure to assert on: it does not depend on how fast the
 *   machine renders.
 * - requestAnimationFrame: the page's frames. Under Xvfb on a loaded machine
 *   frames stall for 100-300 ms now and then whatever the window does, and
 *   WebKit's page process goes on producing some while the window is held:
 *   a figure to report, not to assert tight bounds on.
 * - a 10 ms timer: it runs in the page's own process and keeps ticking even
 *   while the window is held; it shows the page itself busy (parsing a large
 *   answer, say).
 *
 * The probe records in the page, so a WebDriver request that the held window
 * answers late does not distort the figures: they are read back afterwards.
 * `stop` reads and ends the loops; `read` reads without ending them. Only one
 * probe per page at a time (a second `start` restarts it); a reload ends it.
 */
import type { WebDriver } from 'selenium-webdriver';

export interface FrameGaps {
  /** Longest time between two answers of the window's thread, ms. */
  longestWindowGapMs: number;
  /** Answers of the window's thread seen. */
  windowAnswers: number;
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
                  lastTick: 0, longestTick: 0, ticks: 0, timer: 0, lastAnswer: 0, longestAnswer: 0, answers: 0 };
  state.lastFrame = state.lastTick = state.lastAnswer = state.start;
  const shell = window.webkit.messageHandlers.corvilexShell;
  const ask = () => {
    if (!state.running) return;
    shell.postMessage({ facility: 'frame_probe_ping', args: {} }).then(() => {
      if (!state.running) return;
      const t = performance.now();
      state.longestAnswer = Math.max(state.longestAnswer, t - state.lastAnswer);
      state.lastAnswer = t;
      state.answers += 1;
      setTimeout(ask, 10);
    }, () => setTimeout(ask, 10));
  };
  ask();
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
      longestWindowGapMs: Math.max(state.longestAnswer, t - state.lastAnswer),
      windowAnswers: state.answers,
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
      if (g.frames > 0 && g.ticks > 0 && g.windowAnswers > 0) break;
      if (Date.now() > deadline) throw new Error('the page shows no animation frames (is the window visible?)');
      await new Promise((r) => setTimeout(r, 20));
    }
    // Count from here: the install itself is not part of what is measured.
    await driver.executeScript(`const s = window.__corvilexFrameProbe;
      const t = performance.now(); s.start = s.lastFrame = s.lastTick = s.lastAnswer = t;
      s.longestFrame = s.longestTick = s.longestAnswer = 0; s.frames = s.ticks = s.answers = 0;`);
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
