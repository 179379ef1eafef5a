// The real program in its real window: embedded page, policy, bridge, shell
// facilities, persistent storage, single instance and log file.
import { spawnSync, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { corvilexBinary, Desktop, programPids } from './harness/desktop';
import { activeWindow, windowProperty, windowStates } from './harness/x11';

// A loopback server that counts what reaches it: nothing should.
async function countingServer(): Promise<{ url: string; hits: () => number; server: Server }> {
  let hits = 0;
  const server = createServer((_req, res) => {
    hits++;
    res.setHeader('Access-Control-Allow-Origin', '*');
    res.end('hello');
  });
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  const address = server.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  return { url: `http://127.0.0.1:${port}`, hits: () => hits, server };
}

describe('the desktop window', () => {
  let app: Desktop;
  let other: Awaited<ReturnType<typeof countingServer>>;

  beforeAll(async () => {
    other = await countingServer();
    app = await Desktop.start();
  });
  afterAll(async () => {
    await app?.quit();
    other?.server.close();
  });

  it('shows the embedded page in the one window, maximized, with its title and minimum size', async () => {
    expect(await app.driver.getTitle()).toBe('Corvilex');
    expect(await app.driver.getCurrentUrl()).toBe('corvilex://app/');
    await app.waitForText('Corvilex');
    const windows = app.windowIds();
    expect(windows).toHaveLength(1);
    await app.waitFor(async () => windowStates(windows[0]).includes('_NET_WM_STATE_MAXIMIZED_VERT'), 5000, 'maximized');
    expect(windowStates(windows[0])).toContain('_NET_WM_STATE_MAXIMIZED_HORZ');
    expect(windowProperty(windows[0], 'WM_NORMAL_HINTS')).toContain('minimum size: 1024 by 700');
  });

  it('answers host commands through the bridge', async () => {
    expect(await app.invoke('no_such_command')).toEqual({ ok: false, error: 'Command no_such_command not found' });
    expect(await app.invoke('Students_list')).toEqual({ ok: false, error: 'Command Students_list not found' });
    const info = await app.invoke('system_info');
    expect(info).toMatchObject({ ok: true, value: { appVersion: '2.2.0', dataDir: app.dataDir, user: null } });
    // A host error arrives as the {code, message} object.
    expect(await app.invoke('users_list')).toEqual({
      ok: false,
      error: { code: 'Unauthorized', message: '로그인이 필요합니다' },
    });
  });

  it('blocks inline scripts under the content security policy', async () => {
    const result = await app.driver.executeAsyncScript<{ ran: boolean; violated: string | null }>(`
      const done = arguments[arguments.length - 1];
      let violated = null;
      document.addEventListener('securitypolicyviolation', (e) => { violated = e.effectiveDirective; });
      window.__inlineRan = false;
      document.addEventListener('securitypolicyviolation', () => done({ ran: window.__inlineRan, violated }), { once: true });
      const s = document.createElement('script');
      s.textContent = 'window.__inlineRan = true;';
      document.head.appendChild(s);`);
    expect(result).toEqual({ ran: false, violated: 'script-src-elem' });
  });

  it('refuses connections, navigation and windows to other origins', async () => {
    const fetched = await app.driver.executeAsyncScript<string>(
      `const [url, done] = arguments;
       fetch(url).then(() => done('fetched'), (e) => done('refused: ' + e.name));`,
      `${other.url}/data`,
    );
    expect(fetched).toBe('refused: TypeError');
    const opened = await app.driver.executeScript<boolean>(`return window.open(arguments[0]) === null;`, `${other.url}/w`);
    expect(opened).toBe(true);
    await app.driver.executeScript(`location.href = arguments[0];`, `${other.url}/nav`);
    // The host's own word that it refused the move.
    const log = join(app.dataDir, 'logs', 'Corvilex.log');
    await app.waitFor(async () => readFileSync(log, 'utf8').includes(`다른 출처로의 이동 거부: ${other.url}/nav`), 30_000, 'the refusal in the log');
    expect(await app.driver.getCurrentUrl()).toBe('corvilex://app/');
    expect(other.hits()).toBe(0);
    expect(app.windowIds()).toHaveLength(1);
  });

  it('reads and writes whole files only where the page may', async () => {
    const outside = mkdtempSync(join(tmpdir(), 'corvilex-files-'));
    try {
      const secret = join(outside, 'secret.txt');
      writeFileSync(secret, 'not for the page');
      const log = join(app.dataDir, 'logs', 'Corvilex.log');
      for (const path of [secret, log, join(app.dataDir, 'corvilex.db'), 'relative.txt']) {
        const reply = await app.shell('read_file', { path });
        expect(reply.ok, path).toBe(false);
      }
      const refusedWrite = await app.driver.executeAsyncScript<{ ok: boolean }>(
        `const [path, done] = arguments;
         window.webkit.messageHandlers.corvilexShell
           .postMessage({ facility: 'write_file', args: { path, base64: 'AQ==' } }).then(done);`,
        join(outside, 'new.bin'),
      );
      expect(refusedWrite.ok).toBe(false);
      expect(existsSync(join(outside, 'new.bin'))).toBe(false);

      // A path the user picked in the save dialog may be written, then read back.
      const target = join(outside, '명렬표.xlsx');
      await app.answerDialogs([target]);
      expect(await app.shell('dialog_save', { defaultPath: '명렬표.xlsx', filters: [{ name: 'Excel', extensions: ['xlsx'] }] })).toEqual({ ok: true, value: target });
      const roundTrip = await app.driver.executeAsyncScript<number[] | string>(
        `const [path, done] = arguments;
         const shell = window.webkit.messageHandlers.corvilexShell;
         shell.postMessage({ facility: 'write_file', args: { path, base64: 'AAEC+v8=' } })
           .then((w) => w.ok ? shell.postMessage({ facility: 'read_file', args: { path } }) : Promise.reject(w.error))
           .then((r) => done(r.ok ? Array.from(atob(r.value), (c) => c.charCodeAt(0)) : 'bad: ' + JSON.stringify(r)), (e) => done(String(e)));`,
        target,
      );
      expect(roundTrip).toEqual([0, 1, 2, 250, 255]);
      expect([...readFileSync(target)]).toEqual([0, 1, 2, 250, 255]);
      // A picked folder opens the files directly inside it, not deeper.
      await app.answerDialogs([outside]);
      expect(await app.shell('dialog_open', { directory: true })).toEqual({ ok: true, value: outside });
      expect((await app.shell('read_file', { path: secret })).ok).toBe(true);
      // Cancelled dialogs answer null; the data folder stays closed even when picked.
      await app.answerDialogs([null, app.dataDir]);
      expect(await app.shell('dialog_open', {})).toEqual({ ok: true, value: null });
      await app.shell('dialog_open', { directory: true });
      expect((await app.shell('read_file', { path: log })).ok).toBe(false);
    } finally {
      rmSync(outside, { recursive: true, force: true });
    }
  });

  it('hands a second start over to the running copy, which keeps its one window', async () => {
    const started = Date.now();
    const second = spawnSync(corvilexBinary(), ['/tmp/some-file.xlsx'], {
      env: { ...process.env, XDG_DATA_HOME: app.dataHome },
      timeout: 20_000,
    });
    expect(second.status).toBe(0);
    expect(Date.now() - started).toBeLessThan(5000);
    expect(app.windowIds()).toHaveLength(1);
  });

  it('brings a minimized window back and focuses it on a second start', async () => {
    const [id] = app.windowIds();
    execFileSync('wmctrl', ['-i', '-r', id, '-b', 'add,hidden']);
    await app.waitFor(async () => windowStates(id).includes('_NET_WM_STATE_HIDDEN'), 5000, 'the window to minimize');
    const second = spawnSync(corvilexBinary(), [], { env: { ...process.env, XDG_DATA_HOME: app.dataHome }, timeout: 20_000 });
    expect(second.status).toBe(0);
    await app.waitFor(async () => !windowStates(id).includes('_NET_WM_STATE_HIDDEN'), 5000, 'the window to come back');
    await app.waitFor(async () => activeWindow() === parseInt(id, 16), 5000, 'the window to take the focus');
    expect(app.windowIds()).toEqual([id]);
    expect(await app.invoke('no_such_command')).toMatchObject({ ok: false });
  });

  it('writes its log lines to logs/Corvilex.log in the data folder', async () => {
    const text = readFileSync(join(app.dataDir, 'logs', 'Corvilex.log'), 'utf8');
    const lines = text.split('\n').filter(Boolean);
    expect(lines.length).toBeGreaterThan(0);
    for (const line of lines) expect(line).toMatch(/^\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[[^\]]+\]\[(ERROR|WARN|INFO|DEBUG|TRACE)\] /);
    expect(text).toMatch(/\]\[corvilex_lib::shell\]\[INFO\] 화면 불러오기 완료: 시작 후 \d+ ms\n/);
    expect(text).toContain(`[corvilex_lib::shell][WARN] 다른 출처로의 이동 거부: ${other.url}/nav`);
    expect(text).toContain(`[corvilex_lib][INFO] Corvilex v2.2.0 — data dir ${app.dataDir}\n`);
    expect(text).toMatch(/\]\[corvilex_core::platform\]\[INFO\] DB 열림: .*corvilex\.db \(SQLCipher .*, 스키마 v\d+\)\n/);
  });
});

// Each test starts its own window on its own data folder, so it may be retried.
describe('the desktop window across restarts and closing', { retry: 1 }, () => {
  it('keeps localStorage under the data folder across a restart', async () => {
    let app = await Desktop.start();
    try {
      await app.driver.executeScript(`localStorage.setItem('corvilex.scope', '{"grade":3}');`);
      app = await app.restart();
      expect(await app.driver.executeScript(`return localStorage.getItem('corvilex.scope');`)).toBe('{"grade":3}');
      expect(existsSync(join(app.dataDir, 'webview'))).toBe(true);
      expect(execFileSync('stat', ['-c', '%a', app.dataDir], { encoding: 'utf8' }).trim()).toBe('700');
    } finally {
      await app.quit();
    }
  });

  it('offers the close request to the page, which may keep the window open', async () => {
    const dataHome = mkdtempSync(join(tmpdir(), 'corvilex-close-'));
    let app = await Desktop.start({ dataHome });
    try {
      await app.driver.executeScript(`
        localStorage.setItem('corvilex.sidebar-collapsed', 'true');
        window.__closeAsked = 0;
        window.__corvilexCloseRequested = async () => { window.__closeAsked++; return window.__keepOpen; };
        window.__keepOpen = true;`);
      const [id] = app.windowIds();
      execFileSync('wmctrl', ['-i', '-c', id]);
      await app.waitFor(() => app.driver.executeScript<number>('return window.__closeAsked'), 5000, 'the close request');
      expect(app.windowIds()).toEqual([id]);
      await app.driver.executeScript('window.__keepOpen = false;');
      execFileSync('wmctrl', ['-i', '-c', id]);
      await app.waitFor(async () => app.windowIds().length === 0, 5000, 'the window to close');
      await app.waitFor(async () => programPids(corvilexBinary(), dataHome).length === 0, 5000, 'the program to end');
      // What the page stored is there after the user closed the window.
      await app.quit();
      app = await Desktop.start({ dataHome });
      expect(await app.driver.executeScript(`return localStorage.getItem('corvilex.sidebar-collapsed');`)).toBe('true');
    } finally {
      await app.quit();
      rmSync(dataHome, { recursive: true, force: true });
    }
  });
});
