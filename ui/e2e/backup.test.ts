// The backup tab in the real window, as an administrator uses it: the backup
// password, a backup on demand, a student added afterwards, a restore refused
// for a wrong password and one that brings the backed-up data back behind the
// sign-in screen; a user never sees the tab. Also the screens before sign-in
// at the smallest and a large window, and a native message dialog photographed
// from the X screen, with Korean text and buttons.
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { By } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { BackupInfo } from '../api/records';
import type { Student } from '../api/types';
import { makeStudent } from '../engine/testing/roster';
import { toStudentUpsert } from '../roster/upsert';
import { formationYear } from '../api/time';
import { Desktop } from './harness/desktop';
import { pageTools, shotDir } from './harness/page';
import { ADMIN_PASSWORD, signInFirstRun } from './harness/roster';
import { screenshotScreenSettled, windowsTitled } from './harness/x11';

const BACKUP_PASSWORD = 'usb-backup-2027';
const YEAR = formationYear();
const GRADE = 4;

describe('backup and restore in the desktop program', () => {
  let app: Desktop;
  let outside = '';
  const css = async (selector: string, timeoutMs = 10_000) =>
    app.waitFor(async () => (await app.driver.findElements(By.css(selector)))[0], timeoutMs, selector);
  const { js, shot, dismissToasts, resize } = pageTools(() => app);
  const text = () => js<string>('return document.body.innerText');
  const waitForText = (t: string, timeoutMs = 10_000) =>
    app.waitFor(async () => (await text()).includes(t), timeoutMs, `text "${t}"`);
  const button = (label: string) =>
    app.waitFor(
      async () => (await app.driver.findElements(By.xpath(`//button[normalize-space(.)=${JSON.stringify(label)}]`)))[0],
      10_000,
      `button ${label}`,
    );
  const typeInto = async (selector: string, value: string) => {
    const el = await css(selector);
    await el.clear();
    await el.sendKeys(value);
  };
  const maximize = async () => {
    await app.driver.manage().window().maximize();
    await app.waitFor(async () => (await js<number>('return window.innerWidth')) > 1280, 10_000, 'a large window');
  };
  /** The screen before sign-in: no scroll bar, and only the outer layer paints a background. */
  const fitsWithOneBackground = async () =>
    js<{ overflow: number; layers: number }>(`
      const root = document.documentElement;
      const painted = [...document.querySelectorAll('.login-shell, .login-shell *')].filter((el) => {
        const s = getComputedStyle(el);
        return s.backgroundImage !== 'none' && el.getBoundingClientRect().height >= window.innerHeight * 0.9;
      });
      return { overflow: Math.max(root.scrollHeight, document.body.scrollHeight) - window.innerHeight, layers: painted.length };`);
  const value = async <T>(command: string, args: Record<string, unknown> = {}): Promise<T> => {
    const reply = await app.invoke(command, args);
    if (!reply.ok) throw new Error(`${command}: ${JSON.stringify(reply.error)}`);
    return reply.value as T;
  };
  const students = () => value<Student[]>('students_list', { schoolYear: YEAR, grade: GRADE });
  const backups = () => value<BackupInfo[]>('backup_list');
  const openBackupTab = async () => {
    await js("location.hash = '#/common/backup'");
    await css('#backup-list-card', 20_000);
  };

  beforeAll(async () => {
    outside = mkdtempSync(join(tmpdir(), 'corvilex-usb-'));
    app = await Desktop.start();
  });
  afterAll(async () => {
    await app?.quit();
    rmSync(outside, { recursive: true, force: true });
  });

  it('fits the first-run screen into the window, small and large, on one background', async () => {
    await app.waitForText('처음 실행 — 비밀번호를 정해 주세요', 20_000);
    await maximize();
    expect(await fitsWithOneBackground()).toEqual({ overflow: 0, layers: 1 });
    await shot('backup-first-run-1600x1000.png');
    await resize(1024, 700);
    expect(await fitsWithOneBackground()).toEqual({ overflow: 0, layers: 1 });
    await shot('backup-first-run-1024x700.png');
    await signInFirstRun(app, '한빛초등학교');
  });

  it('sets the backup password, refusing a mismatch first', async () => {
    await resize(1280, 800);
    await openBackupTab();
    expect(await (await css('#backup-password-chip')).getText()).toBe('미설정 — 백업 불가');
    expect(await (await css('#btn-backup-now')).isEnabled()).toBe(false);
    expect(await text()).toContain('백업이 없습니다');

    await typeInto('#backup-password', BACKUP_PASSWORD);
    await typeInto('#backup-password-again', `${BACKUP_PASSWORD}x`);
    await (await button('설정')).click();
    await waitForText('비밀번호가 서로 다릅니다');
    expect(await (await css('#backup-password')).getAttribute('value')).toBe(BACKUP_PASSWORD);

    await typeInto('#backup-password-again', BACKUP_PASSWORD);
    await (await button('설정')).click();
    await waitForText('백업 비밀번호를 설정했습니다 — 잊으면 백업을 열 수 없습니다');
    await app.waitFor(async () => (await (await css('#backup-password-chip')).getText()) === '설정됨', 10_000, 'chip 설정됨');
    expect(await (await css('#backup-password')).getAttribute('value')).toBe('');
    expect(await text()).toContain('새 비밀번호 (변경)');
    await button('변경');
  });

  it('makes a backup that the table lists with its size', async () => {
    await (await button('지금 백업')).click();
    const [made] = await app.waitFor(async () => {
      const list = await backups();
      return list.length === 1 ? list : undefined;
    }, 30_000, 'the archive') as BackupInfo[];
    await waitForText(`백업 완료 — ${made.fileName} (`);
    const row = await css(`#backup-table tr[data-file="${made.fileName}"]`);
    const cells = await Promise.all((await row.findElements(By.css('td'))).map((td) => td.getText()));
    expect(cells[0]).toBe(made.fileName);
    expect(cells[1]).toBe(made.createdAt);
    expect(cells[2]).toMatch(/^\d+(\.\d)? (B|KB|MB)$/);
    expect(cells[3]).toBe('이 백업으로 복원');
    expect(await button('📂 폴더 열기')).toBeTruthy();
    // An automatic archive of earlier that day carries its chip.
    const auto = made.fileName.replace(/-\d{6}\.zip$/, '-000000-auto.zip');
    copyFileSync(made.path, join(dirname(made.path), auto));
    await app.reload();
    await openBackupTab();
    const autoRow = await css(`#backup-table tr[data-file="${auto}"]`);
    expect(await (await autoRow.findElement(By.css('.chip'))).getText()).toBe('자동');
    expect((await backups()).map((b) => b.fileName)).toEqual([made.fileName, auto]);
    await dismissToasts();
    await shot('backup-tab-1280x800.png');
    await resize(1024, 700);
    await shot('backup-tab-1024x700.png');
    await resize(1280, 800);
  });

  it('refuses a wrong password in the dialog and changes nothing', async () => {
    const added = await app.invoke('students_add', {
      schoolYear: YEAR,
      grade: GRADE,
      student: toStudentUpsert(makeStudent({ schoolYear: YEAR, grade: GRADE, name: '나중에온학생' })),
    });
    expect(added.ok).toBe(true);
    // The archive carried to a stick: restored from there through the open dialog.
    const [made] = await backups();
    const carried = join(outside, made.fileName);
    copyFileSync(made.path, carried);
    await app.answerDialogs([carried]);
    await (await button('다른 위치의 백업 파일에서 복원…')).click();
    await css('#restore-form');
    expect(await text()).toContain(`${made.fileName} 의 내용으로 현재 데이터베이스를 통째로 교체합니다.`);
    expect(await js<boolean>('return document.activeElement?.id === "restore-password"')).toBe(true);
    await typeInto('#restore-password', 'not-the-password');
    expect(await (await css('#btn-restore')).isEnabled()).toBe(false);
    await (await css('#restore-understood')).click();
    await shot('backup-restore-dialog-1280x800.png');
    await (await css('#btn-restore')).click();
    await app.waitFor(
      async () => (await (await css('#restore-error')).getText()) === '백업 비밀번호가 맞지 않습니다',
      30_000,
      'the error line',
    );
    expect(await (await css('#restore-understood')).isSelected()).toBe(true);
    expect(await (await css('#restore-password')).getAttribute('value')).toBe('not-the-password');
    expect((await students()).map((s) => s.name)).toEqual(['나중에온학생']);
    await (await button('취소')).click();
    await app.waitFor(async () => (await app.driver.findElements(By.css('#restore-form'))).length === 0, 5000, 'closed');
  });

  it('restores the listed backup: signed out, and after signing in the later student is gone', async () => {
    const [made] = await backups();
    const row = await css(`#backup-table tr[data-file="${made.fileName}"]`);
    await (await row.findElement(By.xpath(".//button[normalize-space(.)='이 백업으로 복원']"))).click();
    await typeInto('#restore-password', BACKUP_PASSWORD);
    await (await css('#restore-understood')).click();
    await (await css('#btn-restore')).click();
    await css('#loginForm', 60_000);
    await waitForText('복원했습니다 — 백업할 때의 비밀번호로 다시 로그인하세요');

    // The sign-in and code-reset screens fit the window too.
    for (const [w, h] of [[1024, 700], [0, 0]] as const) {
      if (w) await resize(w, h);
      else await maximize();
      const size = w ? `${w}x${h}` : '1600x1000';
      expect(await fitsWithOneBackground()).toEqual({ overflow: 0, layers: 1 });
      await shot(`backup-sign-in-${size}.png`);
      await (await css('#btn-forgot')).click();
      await (await css('#btn-forgot-code')).click();
      await waitForText('해제 코드로 재설정');
      expect(await fitsWithOneBackground()).toEqual({ overflow: 0, layers: 1 });
      await shot(`backup-code-reset-${size}.png`);
      await app.reload();
      await css('#loginForm', 20_000);
    }
    await resize(1280, 800);

    await typeInto('#login-password', ADMIN_PASSWORD);
    await (await css('#loginForm button[type=submit]')).click();
    await css('#btn-logout', 20_000);
    expect(await students()).toEqual([]);
    expect((await backups()).map((b) => b.fileName)).toContain(made.fileName);
  });

  it('keeps the tab from users', async () => {
    const created = await app.invoke('users_create', {
      req: { username: 'teacher', password: 'first-pass', displayName: null, role: 'USER' },
    });
    expect(created.ok).toBe(true);
    expect((await app.invoke('auth_logout')).ok).toBe(true);
    expect((await app.invoke('auth_login', { username: 'teacher', password: 'first-pass' })).ok).toBe(true);
    expect((await app.invoke('auth_change_password', { current: 'first-pass', new: 'second-pass', hint: null })).ok).toBe(true);
    // The tab's own address, opened afresh with the user's session.
    await js("location.hash = '#/common/backup'");
    await app.reload();
    await app.waitFor(async () => (await js<string>('return location.hash')) === '#/common/school', 20_000, 'the school tab');
    expect(await app.driver.findElements(By.css('#backup-list-card'))).toHaveLength(0);
    expect(await text()).not.toContain('백업 / 복원');
  });

  it('shows a native message dialog with Korean text and buttons', async () => {
    // Not awaited: the dialog answers when it is closed.
    await js(`window.webkit.messageHandlers.corvilexShell.postMessage({
      facility: 'dialog_message',
      args: { title: '백업 확인', message: '복원하면 지금 데이터가 백업 시점으로 돌아갑니다. 계속할까요?', kind: 'warning', buttons: 'okCancel' },
    }).then((r) => { window.__dialogAnswer = r; });`);
    await app.waitFor(async () => windowsTitled('백업 확인').length === 1, 10_000, 'the dialog window');
    screenshotScreenSettled(join(shotDir, 'backup-native-dialog.png'));
    const [id] = windowsTitled('백업 확인');
    const { execFileSync } = await import('node:child_process');
    execFileSync('wmctrl', ['-i', '-c', id]);
    await app.waitFor(async () => js<unknown>('return window.__dialogAnswer'), 10_000, 'the answer');
    expect(await js<unknown>('return window.__dialogAnswer')).toEqual({ ok: true, value: false });
  });
});
