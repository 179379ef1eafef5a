/**
 * Drives the real Corvilex program in its real window through WebKitWebDriver.
 *
 * Use from an end-to-end test (ui/e2e/*.test.ts, run by scripts/test.sh under
 * xvfb-run with CORVILEX_BIN set to the built program):
 *
 *   const app = await Desktop.start();          // fresh data folder in a temp dir
 *   await app.waitForText('Corvilex');
 *   const reply = await app.invoke('system_info'); // {ok, value} or {ok, error}
 *   await app.driver.findElement(By.css('button')).click(); // selenium-webdriver API
 *   await app.restart();                        // same data folder, new process
 *   await app.quit();                           // also removes the temp data folder
 *
 * Each Desktop runs its own WebKitWebDriver, which starts the program with the
 * test-only option --automation and with XDG_DATA_HOME pointing at the
 * Desktop's own folder, so tests never share state. `answerDialogs` queues the
 * answers the next native dialogs give (paths for open/save, booleans for
 * messages) instead of showing them.
 */
import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, realpathSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Capabilities, WebDriver } from 'selenium-webdriver';
import { Executor, HttpClient } from 'selenium-webdriver/http';
import { mainWindowTitle, windowPid, windowsTitled } from './x11';

export type BridgeReply = { ok: true; value: unknown } | { ok: false; error: unknown };

export interface DesktopOptions {
  /** XDG_DATA_HOME for the program; a new temp folder when absent (removed by quit()). */
  dataHome?: string;
  /** The program to start; defaults to $CORVILEX_BIN. */
  binary?: string;
  /** Extra environment for the program. */
  env?: Record<string, string>;
}

export function corvilexBinary(): string {
  const bin = process.env.CORVILEX_BIN;
  if (!bin) throw new Error('CORVILEX_BIN is not set (scripts/test.sh sets it to build/corvilex)');
  return bin;
}

export async function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      const port = typeof address === 'object' && address ? address.port : 0;
      server.close(() => resolve(port));
    });
  });
}

async function waitForDriver(url: string, driver: ChildProcess): Promise<void> {
  const deadline = Date.now() + 15_000;
  while (Date.now() < deadline) {
    if (driver.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${driver.exitCode}`);
    try {
      const res = await fetch(`${url}/status`);
      if (res.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error('WebKitWebDriver did not start');
}

/** Ids of the running programs started with this XDG_DATA_HOME. */
export function programPids(binary: string, dataHome: string): number[] {
  const exe = realpathSync(binary);
  const pids: number[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (realpathSync(`/proc/${entry}/exe`) !== exe) continue;
      const env = readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0');
      if (env.includes(`XDG_DATA_HOME=${dataHome}`)) pids.push(Number(entry));
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return pids;
}

/**
 * Ends the session, the driver and the program started on this data folder.
 * The program must be gone before the next start on the folder (single
 * instance) or the next look at the screen's windows.
 */
async function endProgram(
  driver: WebDriver | null,
  webDriverProcess: ChildProcess,
  binary: string,
  dataHome: string,
): Promise<void> {
  try {
    await driver?.quit();
  } catch {
    // the program may already be gone
  }
  webDriverProcess.kill();
  await new Promise((r) => (webDriverProcess.exitCode !== null ? r(null) : webDriverProcess.once('exit', r)));
  const deadline = Date.now() + 5000;
  while (programPids(binary, dataHome).length > 0) {
    if (Date.now() > deadline) {
      for (const pid of programPids(binary, dataHome)) process.kill(pid, 'SIGKILL');
      break;
    }
    await new Promise((r) => setTimeout(r, 50));
  }
}

/**
 * Script text for scripts that post to the command bridge themselves: defines
 * `joinPieces(handler, raw)`, which answers the whole reply text of a message,
 * fetching and joining its pieces when the host sent a long answer in pieces
 * (as the page's own bridge does).
 */
export const JOIN_PIECES = `
  const joinPieces = async (handler, raw) => {
    if (typeof raw !== 'string' || !raw.startsWith('{"pieces":')) return raw;
    const { pieces, id } = JSON.parse(raw);
    const parts = [];
    for (let i = 0; i < pieces; i++) {
      const part = await handler.postMessage({ piece: id });
      if (typeof part !== 'string') throw new Error('piece ' + i + ' of ' + pieces + ' missing');
      parts.push(part);
    }
    return parts.join('');
  };`;

export class Desktop {
  private constructor(
    readonly driver: WebDriver,
    private readonly webDriverProcess: ChildProcess,
    readonly dataHome: string,
    private readonly ownsDataHome: boolean,
    private readonly options: DesktopOptions,
  ) {}

  /** The program's data folder inside dataHome. */
  get dataDir(): string {
    return join(this.dataHome, 'kr.quillstone.corvilex');
  }

  /**
   * Starts the program and waits for its page. A window that misses its
   * deadline on a busy machine is started once more (the retry is printed);
   * a second failure is the test's.
   */
  static async start(options: DesktopOptions = {}): Promise<Desktop> {
    const ownsDataHome = !options.dataHome;
    const dataHome = options.dataHome ?? mkdtempSync(join(tmpdir(), 'corvilex-e2e-'));
    try {
      try {
        return await Desktop.launch(options, dataHome, ownsDataHome);
      } catch (first) {
        console.warn(`[retry] the window did not start (${String(first).split('\n')[0]}); starting it once more`);
        return await Desktop.launch(options, dataHome, ownsDataHome);
      }
    } catch (e) {
      if (ownsDataHome) rmSync(dataHome, { recursive: true, force: true });
      throw e;
    }
  }

  private static async launch(options: DesktopOptions, dataHome: string, ownsDataHome: boolean): Promise<Desktop> {
    const port = await freePort();
    const webDriverProcess = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
      env: { ...process.env, ...options.env, XDG_DATA_HOME: dataHome },
      stdio: ['ignore', 'ignore', 'inherit'],
    });
    const url = `http://127.0.0.1:${port}`;
    let driver: WebDriver | null = null;
    try {
      await waitForDriver(url, webDriverProcess);
      const caps = new Capabilities();
      caps.set('webkitgtk:browserOptions', {
        binary: options.binary ?? corvilexBinary(),
        args: ['--automation'],
      });
      driver = WebDriver.createSession(new Executor(new HttpClient(url)), caps);
      await driver.getSession();
      const app = new Desktop(driver, webDriverProcess, dataHome, ownsDataHome, options);
      // A machine busy with other work can take long to bring up the window; the page's render is the signal.
      await app.waitForPage(90_000);
      return app;
    } catch (e) {
      await endProgram(driver, webDriverProcess, options.binary ?? corvilexBinary(), dataHome);
      throw e;
    }
  }

  /** Ids of this program's windows titled like `main` (other tests' programs may be on the screen too). */
  windowIds(title = mainWindowTitle): string[] {
    const pids = programPids(this.options.binary ?? corvilexBinary(), this.dataHome);
    return windowsTitled(title).filter((id) => pids.includes(windowPid(id)));
  }

  /** Waits until the page has loaded and React has rendered into #root. */
  async waitForPage(timeoutMs = 20_000): Promise<void> {
    await this.waitFor(
      () => this.driver.executeScript<boolean>('return document.readyState === "complete" && !!document.getElementById("root")?.firstChild'),
      timeoutMs,
      'the page did not render',
    );
  }

  /**
   * Reloads the page and waits for the new document to render. The old
   * document is marked first, so a wait can never be answered by the page
   * that is about to go away. `before` runs in the old page first (a
   * stored setting, a new address).
   */
  async reload(timeoutMs = 20_000, before = ''): Promise<void> {
    await this.driver.executeScript(`${before}; window.__corvilexOldPage = true; location.reload()`);
    await this.waitFor(
      () =>
        this.driver
          .executeScript<boolean>(
            'return window.__corvilexOldPage !== true && document.readyState === "complete" && !!document.getElementById("root")?.firstChild',
          )
          .catch(() => false),
      timeoutMs,
      'the reloaded page',
    );
  }

  /** Polls `check` until it gives a truthy value. */
  async waitFor<T>(check: () => Promise<T>, timeoutMs = 10_000, what = 'condition'): Promise<T> {
    const deadline = Date.now() + timeoutMs;
    let last: unknown;
    while (Date.now() < deadline) {
      try {
        const v = await check();
        if (v) return v;
      } catch (e) {
        last = e;
      }
      await new Promise((r) => setTimeout(r, 50));
    }
    throw new Error(`timed out waiting for ${what}${last ? `: ${String(last)}` : ''}`);
  }

  /** Waits until the page's text contains `text`. */
  async waitForText(text: string, timeoutMs = 10_000): Promise<void> {
    await this.waitFor(
      async () => (await this.driver.executeScript<string>('return document.body.innerText')).includes(text),
      timeoutMs,
      `text "${text}"`,
    );
  }

  /**
   * Calls a host command through the page's bridge, as the UI does: the
   * arguments cross as JSON text (a text given is sent as it is).
   */
  async invoke(command: string, args: Record<string, unknown> | string = {}): Promise<BridgeReply> {
    return this.post('corvilex', { command, args: typeof args === 'string' ? args : JSON.stringify(args) });
  }

  /** Calls a shell facility through the page's bridge. */
  async shell(facility: string, args: Record<string, unknown> = {}): Promise<BridgeReply> {
    return this.post('corvilexShell', { facility, args });
  }

  /** Queues the answers of the next native dialogs (automation only). */
  async answerDialogs(answers: unknown[]): Promise<void> {
    const reply = await this.shell('automation_dialog_answers', { answers });
    if (!reply.ok) throw new Error(String(reply.error));
  }

  private async post(handler: string, message: unknown): Promise<BridgeReply> {
    return this.driver.executeAsyncScript<BridgeReply>(
      `const [name, message, done] = arguments;
       ${JOIN_PIECES}
       // The command bridge answers with the reply's JSON text (a long one in pieces).
       const h = window.webkit.messageHandlers[name];
       h.postMessage(message).then((r) => joinPieces(h, r))
         .then((r) => done(typeof r === 'string' ? JSON.parse(r) : r), (e) => done({ ok: false, error: 'rejected: ' + e }));`,
      handler,
      message,
    );
  }

  /** Ends this program and starts a new one on the same data folder. */
  async restart(): Promise<Desktop> {
    await this.stop();
    return Desktop.start({ ...this.options, dataHome: this.dataHome });
  }

  private async stop(): Promise<void> {
    await endProgram(this.driver, this.webDriverProcess, this.options.binary ?? corvilexBinary(), this.dataHome);
  }

  /** Ends the program and removes the temp data folder this Desktop made. */
  async quit(): Promise<void> {
    await this.stop();
    if (this.ownsDataHome) rmSync(this.dataHome, { recursive: true, force: true });
  }
}
