// Journeys through the sign-in screens and the application frame, in the real
// window against the real host and its encrypted database.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { afterEach, describe, expect, it } from 'vitest';
import { Desktop } from './harness/desktop';
import { pageTools } from './harness/page';
import { windowsTitled } from './harness/x11';

const ADMIN_PASSWORD = 'Gyomu!2027';

let running: Desktop[] = [];
let afterCleanup: (() => void)[] = [];
afterEach(async () => {
  for (const app of running) await app.quit();
  running = [];
  for (const clean of afterCleanup) clean();
  afterCleanup = [];
});

async function start(options: Parameters<typeof Desktop.start>[0] = {}): Promise<Desktop> {
  const app = await Desktop.start(options);
  running.push(app);
  // No step of these journeys loads a page; a command waiting for one fails fast instead of stalling.
  await app.driver.manage().setTimeouts({ pageLoad: 20_000, script: 30_000 });
  return app;
}

const bodyText = (app: Desktop) => app.driver.executeScript<string>('return document.body.innerText');
const hashPath = (app: Desktop) => app.driver.executeScript<string>('return location.hash.slice(1)');

async function waitForCss(app: Desktop, css: string, timeoutMs = 10_000) {
  return app.waitFor(async () => (await app.driver.findElements(By.css(css)))[0], timeoutMs, css);
}

async function fill(app: Desktop, css: string, value: string) {
  const el = await waitForCss(app, css);
  await el.clear();
  await el.sendKeys(value);
}

async function click(app: Desktop, css: string) {
  await (await waitForCss(app, css)).click();
}

/** Clicks the button whose text is exactly `label`. */
async function clickButton(app: Desktop, label: string) {
  const el = await app.waitFor(
    async () => (await app.driver.findElements(By.xpath(`//button[normalize-space(.)=${JSON.stringify(label)}]`)))[0],
    10_000,
    `button ${label}`,
  );
  await el.click();
}

async function go(app: Desktop, path: string) {
  await app.driver.executeScript(`location.hash = ${JSON.stringify('#' + path)}`);
}

async function firstRun(app: Desktop) {
  await app.waitForText('처음 실행 — 비밀번호를 정해 주세요');
  await fill(app, '#setup-password', ADMIN_PASSWORD);
  await fill(app, '#setup-again', ADMIN_PASSWORD);
  await fill(app, '#setup-hint', '교무실 책상');
  await click(app, '#btn-setup');
  await app.waitForText('작업 대상');
  // The empty address has been led to the dashboard before the test moves on.
  await app.waitFor(async () => (await hashPath(app)) === '/dashboard', 10_000, 'the dashboard');
}

async function logout(app: Desktop) {
  await click(app, '#btn-logout');
  await click(app, '#btn-logout-confirm');
  await waitForCss(app, '#loginForm');
}

async function signIn(app: Desktop, password: string, username?: string) {
  if (username !== undefined) await fill(app, '#login-username', username);
  await fill(app, '#login-password', password);
  await click(app, '#loginForm button[type=submit]');
}

/** Puts back the page's own setTimeout after a test sped it up. */
async function restoreTimers(app: Desktop) {
  await app.driver.executeScript('window.setTimeout = window.__realSetTimeout');
}

const screenshot = (app: Desktop, name: string) => pageTools(() => app).shot(name);

/** True once the Pretendard face is loaded and the body's first font is Pretendard. */
async function pretendardInUse(app: Desktop) {
  return app.driver.executeAsyncScript<boolean>(`
    const done = arguments[0];
    document.fonts.ready.then(() => {
      const face = [...document.fonts].some((f) => f.family.replace(/["']/g, '') === 'Pretendard Variable' && f.status === 'loaded');
      const first = getComputedStyle(document.body).fontFamily.split(',')[0].replace(/["']/g, '').trim();
      done(face && first === 'Pretendard Variable');
    });
  `);
}

/**
 * Which Pretendard faces the page has and their states: while the first
 * screen is set in the font's cut, "cut loaded" and the rest of the whole font
 * still unloaded (no character of the screen is missing from the cut); once
 * the whole font has taken over, one face.
 */
async function fontFaces(app: Desktop) {
  return app.driver.executeScript<string[]>(
    `return [...document.fonts].filter((f) => f.family.replace(/["']/g, '') === 'Pretendard Variable').map((f) => f.status)`,
  );
}

// Every test here starts its own window on a fresh data folder, so a second
// attempt starts from nothing the first one left.
describe('first run, sign-in and the frame', { retry: 1 }, () => {
  it('sets the first password, gates the steps on the school name, signs out and in again', async () => {
    const app = await start();
    await app.waitForText('처음 실행 — 비밀번호를 정해 주세요');
    // The first screen is set in the cut alone, or the whole font has taken over already.
    const faces = await app.waitFor(async () => {
      const now = await fontFaces(app);
      return now[0] === 'loaded' ? now : null;
    }, 20_000, 'the first face loaded');
    expect([['loaded', 'unloaded'], ['loaded']]).toContainEqual(faces);
    await app.waitFor(async () => (await fontFaces(app)).length === 1, 20_000, 'the whole font taking over');
    await firstRun(app);
    expect(await pretendardInUse(app)).toBe(true);

    // Files dropped outside a drop zone are refused; a text drag is left alone.
    const dropped = await app.driver.executeScript<boolean[]>(`
      const drop = (dt) => {
        const e = new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true });
        document.querySelector('main').dispatchEvent(e);
        return e.defaultPrevented;
      };
      const files = new DataTransfer();
      files.items.add(new File(['x'], '명단.xlsx'));
      const text = new DataTransfer();
      text.setData('text/plain', '김하늘');
      return [drop(files), drop(text)];
    `);
    expect(dropped).toEqual([true, false]);

    // A step page waits for the school name; the dashboard does not.
    await go(app, '/step1');
    await app.waitForText('학교명을 먼저 입력해 주세요');
    await clickButton(app, '학교명 입력하러 가기');
    expect(await app.driver.executeScript('return document.activeElement.id')).toBe('scope-school');
    await (await waitForCss(app, '#scope-school')).sendKeys('코르빌렉스초등학교', Key.ENTER);
    await app.waitForText('학교명을 저장했습니다');
    await app.waitForText('— 학년 전체 명단');
    expect(await bodyText(app)).not.toContain('학교명을 먼저 입력해 주세요');

    // Escape puts the stored name back and sends nothing.
    const school = await waitForCss(app, '#scope-school');
    await school.sendKeys(' 분교', Key.ESCAPE);
    expect(await school.getAttribute('value')).toBe('코르빌렉스초등학교');
    const stored = await app.invoke('settings_get');
    expect(stored.ok && (stored.value as { schoolName: string }).schoolName).toBe('코르빌렉스초등학교');

    await go(app, '/dashboard');
    await app.waitFor(async () => (await hashPath(app)) === '/dashboard', 10_000, 'the dashboard');
    await app.waitForText('🏠 진행 현황');
    await screenshot(app, 'frame.png');

    await logout(app);
    await app.waitForText('로그인');
    expect(await pretendardInUse(app)).toBe(true);
    await screenshot(app, 'sign-in.png');

    // Sign-in with one account asks for the password only and signs in as admin.
    expect(await app.driver.findElements(By.css('#login-username'))).toHaveLength(0);
    await signIn(app, ADMIN_PASSWORD);
    await app.waitForText('작업 대상');
    expect(await bodyText(app)).toContain('(ID: admin)');
  });

  it('locks the account after five wrong passwords', async () => {
    const app = await start();
    await firstRun(app);
    await logout(app);
    for (let i = 1; i <= 4; i++) {
      await signIn(app, `wrong-${i}`);
      await app.waitFor(async () => (await bodyText(app)).includes('아이디 또는 비밀번호가 올바르지 않습니다'), 15_000, `failure ${i}`);
      await app.waitFor(async () => (await waitForCss(app, '#loginForm button[type=submit]')).isEnabled(), 15_000, 'form ready');
    }
    await signIn(app, 'wrong-5');
    await app.waitForText('로그인 5회 실패로 10분간 잠겼습니다', 15_000);
    // Even the right password is refused while locked.
    await app.waitFor(async () => (await waitForCss(app, '#loginForm button[type=submit]')).isEnabled(), 15_000, 'form ready');
    await signIn(app, ADMIN_PASSWORD);
    await app.waitForText('분 후 다시 시도하세요', 15_000);

    // The forgotten-password views: the stored hint, then the installation id for a reset code.
    await click(app, '#btn-forgot');
    await app.waitForText('교무실 책상');
    await click(app, '#btn-forgot-code');
    await app.waitForText('해제 코드로 재설정');
    const installId = await (await waitForCss(app, '#install-id')).getText();
    expect(installId).toMatch(/^[A-HJ-NP-Z2-9]{8}$/);
    const settingsLess = await app.invoke('auth_recovery_info');
    expect(settingsLess.ok && (settingsLess.value as { installId: string }).installId).toBe(installId);
    // A copy the clipboard refuses says so, as the support dialog does.
    await app.driver.executeScript('navigator.clipboard.writeText = () => Promise.reject(new Error("denied"))');
    await clickButton(app, '복사');
    await app.waitFor(
      async () => (await bodyText(app)).includes('복사하지 못했습니다 — 글자를 직접 드래그해 복사하세요'),
      10_000,
      'the copy failure toast',
    );
  });

  it('shows the start-up error page when the key does not fit the database', async () => {
    // The first program's data folder, kept after it ends, opened with the second one's key.
    const dataHome = mkdtempSync(join(tmpdir(), 'corvilex-e2e-keep-'));
    afterCleanup.push(() => rmSync(dataHome, { recursive: true, force: true }));
    const first = await start({ dataHome });
    const other = await start();
    const ownKey = readFileSync(join(first.dataDir, 'dbkey.bin'));
    const key = readFileSync(join(other.dataDir, 'dbkey.bin'));
    await first.quit();
    await other.quit();
    running = [];
    writeFileSync(join(first.dataDir, 'dbkey.bin'), key);
    const otherPcNote = '다른 PC 에서 데이터 폴더를 복사해 왔거나';
    const supportNote = '도움이 필요하면 위 문구를 그대로 고객센터(';
    const app = await start({ dataHome });
    await waitForCss(app, '#init-error');
    const text = await bodyText(app);
    expect(text).toContain('프로그램을 시작하지 못했습니다');
    expect(text).toContain('DB 키가 맞지 않습니다');
    expect(text).toContain('예전 PC 에서 만든 백업으로 복원해야 합니다');
    expect(text).not.toContain(supportNote);
    expect(await app.driver.findElements(By.css('#loginForm, #setupForm'))).toHaveLength(0);
    await app.quit();
    running = [];

    // The first page zeroed: with the other key nothing tells damage from a
    // wrong key, with the file's own key it is damage. Either way the restore
    // advice comes first and the note names the support desk.
    const dbPath = join(first.dataDir, 'corvilex.db');
    const bytes = readFileSync(dbPath);
    bytes.fill(0, 0, 4096);
    writeFileSync(dbPath, bytes);
    const cases = [
      { name: 'either', key, text: '데이터베이스 파일(corvilex.db)을 열 수 없습니다 — 파일이 손상되었으면 백업에서 복원해야 합니다' },
      { name: 'damaged', key: ownKey, text: '데이터베이스 파일(corvilex.db)이 손상되었습니다 — 백업에서 복원해야 합니다' },
    ];
    for (const c of cases) {
      writeFileSync(join(first.dataDir, 'dbkey.bin'), c.key);
      const damaged = await start({ dataHome });
      await waitForCss(damaged, '#init-error');
      const shown = await bodyText(damaged);
      expect(shown, c.name).toContain(c.text);
      expect(shown, c.name).toContain(supportNote);
      expect(shown, c.name).not.toContain(otherPcNote);
      for (const [width, height] of [[1280, 800], [1024, 700]]) {
        await damaged.driver.manage().window().setRect({ width, height });
        await screenshot(damaged, `start-up-${c.name}-${width}x${height}.png`);
      }
      await damaged.quit();
      running = [];
    }
  });
});

describe('accounts and administration', { retry: 1 }, () => {
  it('forces a new user to change the password and keeps administration from users', async () => {
    const app = await start();
    await firstRun(app);

    await go(app, '/common/users');
    await app.waitForText('⚙ 사용자 관리');
    await click(app, '#btn-add-user');
    await fill(app, '#nu-username', 'teacher1');
    await fill(app, '#nu-display', '김담임');
    await fill(app, '#nu-password', 'gyosil77');
    await click(app, '#btn-nu-submit');
    await app.waitForText('teacher1 계정을 만들었습니다 — 첫 로그인 때 비밀번호를 바꿔야 합니다');
    await app.waitForText('비밀번호 변경 필요');

    await logout(app);
    // Two accounts: the user-name field is always there, without the account toggle.
    await waitForCss(app, '#login-username');
    expect(await app.driver.findElements(By.css('#btn-other-account'))).toHaveLength(0);
    await signIn(app, 'gyosil77', 'teacher1');
    await app.waitForText('비밀번호를 변경해야 계속할 수 있습니다');

    // The forced dialog cannot be closed.
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    await click(app, '.modal-close');
    await app.driver.executeScript(
      "document.querySelector('.modal-backdrop').dispatchEvent(new MouseEvent('mousedown', {bubbles: true}))",
    );
    expect(await bodyText(app)).toContain('비밀번호를 변경해야 계속할 수 있습니다');
    expect(await app.driver.findElements(By.xpath("//div[@role='dialog']//button[normalize-space(.)='취소']"))).toHaveLength(0);
    expect(await app.driver.findElements(By.css('#pw-hint'))).toHaveLength(0);

    await fill(app, '#pw-current', 'gyosil77');
    await fill(app, '#pw-next', 'chalkboard9');
    await fill(app, '#pw-again', 'chalkboard8');
    await click(app, '#btn-pw-submit');
    await app.waitForText('새 비밀번호가 서로 다릅니다');
    await fill(app, '#pw-again', 'chalkboard9');
    await click(app, '#btn-pw-submit');
    await app.waitForText('비밀번호를 변경했습니다');
    await app.waitFor(async () => (await app.driver.findElements(By.css('[role=dialog]'))).length === 0, 10_000, 'dialog closed');

    // A user is led away from the administrator tabs and cannot change settings.
    await go(app, '/common/users');
    await app.waitFor(async () => (await hashPath(app)) === '/common/school', 10_000, 'redirect to the school tab');
    await app.waitForText('설정 변경은 관리자만 할 수 있습니다.');
    expect(await (await waitForCss(app, '#set-school')).isEnabled()).toBe(false);
    expect(await (await waitForCss(app, '#scope-school')).isEnabled()).toBe(false);
    expect(await bodyText(app)).not.toContain('접속 기록 보기');
    const refused = await app.invoke('users_list');
    expect(refused).toEqual({ ok: false, error: { code: 'Forbidden', message: '관리자 권한이 필요합니다' } });
  });

  it('locks the session after the configured idle minutes', async () => {
    const app = await start();
    await firstRun(app);
    await go(app, '/common/school');
    await fill(app, '#set-idle', '5');
    await click(app, '#btn-save-school');
    await app.waitForText('저장했습니다');
    await app.waitForText('유휴 5분 잠금');

    // Let the page's timers run a thousand times faster, remembering each long delay asked for.
    await app.driver.executeScript(`
      window.__delays = [];
      const real = window.setTimeout.bind(window);
      window.__realSetTimeout = window.setTimeout;
      window.setTimeout = (fn, ms, ...rest) => {
        if (ms >= 60000) window.__delays.push(ms);
        return real(fn, ms >= 60000 ? ms / 1000 : ms, ...rest);
      };
      window.dispatchEvent(new MouseEvent('mousemove'));
    `);
    await waitForCss(app, '#loginForm', 15_000);
    await restoreTimers(app);
    expect(await app.driver.executeScript('return window.__delays')).toContain(300_000);
    expect(await app.invoke('auth_me')).toEqual({ ok: true, value: null });

    await signIn(app, ADMIN_PASSWORD);
    await app.waitForText('작업 대상');
    const audit = await app.invoke('audit_list', { limit: 20 });
    expect(audit.ok && (audit.value as { action: string }[]).map((a) => a.action)).toContain('IDLE_LOCK');
  });

  it('leaves for the sign-in page even when the idle lock cannot reach the host, and retries', async () => {
    const app = await start();
    await firstRun(app);
    await go(app, '/common/school');
    await fill(app, '#set-idle', '5');
    await click(app, '#btn-save-school');
    await app.waitForText('유휴 5분 잠금');

    // The host's lock answers an error until the test lets it through.
    await app.driver.executeScript(`
      const handler = window.webkit.messageHandlers.corvilex;
      const post = handler.postMessage.bind(handler);
      window.__lockDown = true;
      handler.postMessage = (m) =>
        m && m.command === 'auth_lock' && window.__lockDown
          ? Promise.resolve({ ok: false, error: { code: 'Internal', message: 'platform lock poisoned' } })
          : post(m);
      const real = window.setTimeout.bind(window);
      window.__realSetTimeout = window.setTimeout;
      window.setTimeout = (fn, ms, ...rest) => real(fn, ms >= 60000 ? ms / 1000 : ms, ...rest);
      window.dispatchEvent(new MouseEvent('mousemove'));
    `);
    await waitForCss(app, '#loginForm', 15_000);
    await restoreTimers(app);
    // The host still holds the session until a retry gets through.
    const still = await app.invoke('auth_me');
    expect(still.ok && (still.value as { username: string } | null)?.username).toBe('admin');
    await app.driver.executeScript('window.__lockDown = false');
    await app.waitFor(async () => {
      const me = await app.invoke('auth_me');
      return me.ok && me.value === null;
    }, 20_000, 'the retried lock');
    await waitForCss(app, '#loginForm');

    await signIn(app, ADMIN_PASSWORD);
    await app.waitForText('작업 대상');
    await click(app, '#btn-support');
    const support = await waitForCss(app, "textarea[aria-label='문의용 정보']");
    expect(await support.getAttribute('value')).toContain('유휴 잠금 실패: platform lock poisoned');
  });

  it('asks before leaving a page with unsaved changes', async () => {
    const app = await start();
    await firstRun(app);
    await click(app, "a[href='#/common/school']");
    await app.waitForText('⚙ 학교 관리');
    await fill(app, '#set-school', '한빛초등학교');

    // A menu link asks; staying keeps the page and the edit.
    await click(app, "nav a[href='#/dashboard']");
    await app.waitForText('저장하지 않은 변경이 있습니다');
    await clickButton(app, '머무르기');
    expect(await hashPath(app)).toBe('/common/school');
    expect(await (await waitForCss(app, '#set-school')).getAttribute('value')).toBe('한빛초등학교');

    // Back asks too; leaving without saving goes back and stores nothing.
    await app.driver.navigate().back();
    await app.waitForText('저장하지 않은 변경이 있습니다');
    expect(await hashPath(app)).toBe('/common/school');
    await click(app, '#btn-leave-anyway');
    await app.waitFor(async () => (await hashPath(app)) === '/dashboard', 10_000, 'back on the dashboard');
    let settings = await app.invoke('settings_get');
    expect(settings.ok && (settings.value as { schoolName: string }).schoolName).toBe('');

    // Changing the grade asks with its own verb; saving first stores the edit, then changes the grade.
    await go(app, '/common/school');
    await fill(app, '#set-school', '한빛초등학교');
    await app.driver.executeScript(`
      const s = document.getElementById('scope-grade');
      const setter = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
      setter.call(s, '4');
      s.dispatchEvent(new Event('change', { bubbles: true }));
    `);
    await app.waitForText('저장 안 하고 학년 바꾸기');
    await click(app, '#btn-save-continue');
    await app.waitForText('저장했습니다');
    await app.waitFor(
      async () => (await (await waitForCss(app, '#scope-grade')).getAttribute('value')) === '4',
      10_000,
      'grade 4',
    );
    settings = await app.invoke('settings_get');
    expect(settings.ok && (settings.value as { schoolName: string }).schoolName).toBe('한빛초등학교');
    expect(await app.driver.executeScript("return localStorage.getItem('corvilex.scope')")).toContain('"grade":4');

    // Closing the window asks too; staying keeps it open, leaving closes it.
    await fill(app, '#set-school', '두리초등학교');
    const [id] = windowsTitled();
    execFileSync('wmctrl', ['-i', '-c', id]);
    await app.waitForText('저장 안 하고 닫기');
    await clickButton(app, '머무르기');
    expect(windowsTitled()).toEqual([id]);
    execFileSync('wmctrl', ['-i', '-c', id]);
    await waitForCss(app, '#btn-leave-anyway');
    // Clicked after this command returns: the click ends the window and its WebDriver session.
    await app.driver.executeScript("setTimeout(() => document.getElementById('btn-leave-anyway').click(), 50)");
    await app.waitFor(async () => windowsTitled().length === 0, 10_000, 'the window to close');
  });
});
