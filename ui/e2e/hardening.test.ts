// The real program against bad input and lost files: a sign-in name longer
// than any user name, the page's file access meeting a hard link to the key
// file, a named pipe and a folder, and a start after the database vanished.
import { execFileSync } from 'node:child_process';
import { linkSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Desktop } from './harness/desktop';
import { pageTools } from './harness/page';

const PASSWORD = 'Hardening!2027';

describe('the desktop program against bad input and lost files', () => {
  let app: Desktop;
  let home = '';
  beforeAll(async () => {
    app = await Desktop.start();
    home = app.dataHome;
    await app.driver.manage().setTimeouts({ pageLoad: 20_000, script: 30_000 });
    expect(await app.invoke('auth_setup_password', { new: PASSWORD, hint: null })).toMatchObject({ ok: true });
  });
  afterAll(async () => {
    await app?.quit();
    if (home) rmSync(home, { recursive: true, force: true });
  });

  const css = (selector: string) =>
    app.waitFor(async () => (await app.driver.findElements(By.css(selector)))[0], 10_000, selector);

  it('stores an overlong unknown sign-in name cut, and the id field takes no more than a user name', async () => {
    expect(await app.invoke('auth_logout')).toEqual({ ok: true, value: null });
    const junk = 'x'.repeat(100_000);
    expect(await app.invoke('auth_login', { username: junk, password: 'whatever1' })).toEqual({
      ok: false,
      error: { code: 'Unauthorized', message: '아이디 또는 비밀번호가 올바르지 않습니다' },
    });

    await app.driver.navigate().refresh();
    await (await css('#btn-other-account')).click();
    const field = await css('#login-username');
    expect(await field.getAttribute('maxlength')).toBe('32');
    await field.clear();
    await field.sendKeys('y'.repeat(40));
    expect(((await field.getAttribute('value')) ?? '').length).toBe(32);

    expect(await app.invoke('auth_login', { username: 'admin', password: PASSWORD })).toMatchObject({ ok: true });
    const audit = (await app.invoke('audit_list', { limit: 5 })) as { ok: true; value: Record<string, unknown>[] };
    const failed = audit.value.find((row) => row.action === 'LOGIN_FAIL');
    expect(failed).toMatchObject({ target: 'user', targetId: `${'x'.repeat(32)}…`, detail: 'unknown user' });
  });

  it('reads only regular files through the page, and nothing makes the window wait', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'corvilex-hostile-'));
    try {
      writeFileSync(join(folder, 'roster.xlsx'), 'workbook');
      linkSync(join(app.dataDir, 'dbkey.bin'), join(folder, 'key-link.bin'));
      execFileSync('mkfifo', [join(folder, 'pipe.xlsx')]);
      mkdirSync(join(folder, 'folder.xlsx'));
      // Files directly inside a folder the user picked are open to the page.
      await app.answerDialogs([folder]);
      expect(await app.shell('dialog_open', { directory: true })).toEqual({ ok: true, value: folder });

      const cases: [string, string | null][] = [
        ['roster.xlsx', null],
        ['key-link.bin', '허용되지 않은 경로입니다: '],
        ['pipe.xlsx', '일반 파일이 아니라 열 수 없습니다: '],
        ['folder.xlsx', '일반 파일이 아니라 열 수 없습니다: '],
      ];
      for (const [name, refusal] of cases) {
        const path = join(folder, name);
        const started = Date.now();
        const reply = await app.shell('read_file', { path });
        expect(Date.now() - started, name).toBeLessThan(5_000);
        if (refusal === null) {
          expect(reply).toEqual({ ok: true, value: Buffer.from('workbook').toString('base64') });
        } else {
          expect(reply, name).toEqual({ ok: false, error: refusal + path });
        }
      }
      // Writing over the hard link or the pipe is refused as well; the key file is untouched.
      for (const name of ['key-link.bin', 'pipe.xlsx']) {
        const reply = await app.shell('write_file', { path: join(folder, name), base64: 'AQ==' });
        expect(reply.ok, name).toBe(false);
      }
      // The window still answers at once.
      expect(await app.invoke('auth_me')).toMatchObject({ ok: true, value: { username: 'admin' } });
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });

  it('tells the administrator on the first-run screen when the database vanished', async () => {
    const restarted = await app.restart();
    app = restarted;
    // Lose the database while the program is not running.
    const dataDir = app.dataDir;
    await app.quit();
    rmSync(join(dataDir, 'corvilex.db'), { force: true });
    app = await Desktop.start({ dataHome: home });
    await app.driver.manage().setTimeouts({ pageLoad: 20_000, script: 30_000 });
    await app.waitForText('처음 실행 — 비밀번호를 정해 주세요', 20_000);
    const note = await css('#setup-earlier-data-missing');
    expect(await note.getText()).toContain('전에 쓰던 데이터(학생 명단·반편성 기록)를 찾지 못해');
    expect(await app.invoke('auth_recovery_info')).toMatchObject({
      ok: true,
      value: { firstRun: true, earlierDataMissing: true },
    });
    const { resize, shot } = pageTools(() => app);
    for (const [width, height] of [
      [1280, 800],
      [1024, 700],
    ]) {
      await resize(width, height);
      await shot(`first-run-data-missing-${width}.png`);
    }
  });
});
