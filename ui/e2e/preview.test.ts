// The interface in an ordinary browser (headless Chromium), where no desktop
// bridge exists and the in-page preview back end answers every command from
// local storage. Screenshots land in $CORVILEX_SHOTS or a temp folder.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { builtUiDir, launchChromium, serveBuiltUi, shot, type ServedUi } from './harness/chromium';

const ADMIN_PASSWORD = 'Gyomu!2027';

let ui: ServedUi;
let browser: Browser;

beforeAll(async () => {
  ui = await serveBuiltUi();
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
  await ui?.close();
});

/** A fresh browser profile (empty local storage) with one page that records page errors. */
async function freshPage(width = 1280, height = 800): Promise<{ context: BrowserContext; page: Page; errors: string[] }> {
  const context = await browser.newContext({ viewport: { width, height }, locale: 'ko-KR', acceptDownloads: true });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  return { context, page, errors };
}

async function firstRun(page: Page) {
  await page.getByText('처음 실행 — 비밀번호를 정해 주세요').waitFor();
  await page.fill('#setup-password', ADMIN_PASSWORD);
  await page.fill('#setup-again', ADMIN_PASSWORD);
  await page.fill('#setup-hint', '교무실 책상');
  await page.click('#btn-setup');
  await page.getByText('작업 대상').first().waitFor();
  await page.waitForFunction(() => location.hash === '#/dashboard');
}

async function signIn(page: Page, password = ADMIN_PASSWORD) {
  await page.fill('#login-password', password);
  await page.click('#loginForm button[type=submit]');
  await page.getByText('작업 대상').first().waitFor();
}

it('renders the built page in a plain browser, where no desktop bridge exists', async () => {
  const page = await browser.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(ui.url);
  expect(await page.title()).toBe('Corvilex');
  await page.getByText('Corvilex', { exact: true }).waitFor();
  expect(await page.evaluate(() => 'webkit' in window)).toBe(false);
  expect(await page.locator('#root').count()).toBe(1);
  expect(errors).toEqual([]);
  await page.close();
});

it('carries the first password of the default administrator only as a salted hash, outside the main script', () => {
  const assets = join(builtUiDir(), 'assets');
  const scripts = readdirSync(assets).filter((f) => f.endsWith('.js')).map((f) => [f, readFileSync(join(assets, f), 'utf8')] as const);
  const carrying = scripts.filter(([, text]) => text.includes('initialAdminPasswordHash'));
  expect(carrying.map(([f]) => f)).toEqual([expect.stringMatching(/^backend-/)]);
  expect(carrying[0][1]).toMatch(/initialAdminPasswordHash:\s*[`"']pbkdf2-sha256\$\d+\$[A-Za-z0-9+/=]+\$[A-Za-z0-9+/=]+[`"']/);
  expect(scripts.some(([, text]) => /initialAdminPassword[`"']?\s*:/.test(text))).toBe(false);
});

describe('the preview in a fresh browser profile', () => {
  it('runs the first start, signs in, changes the settings, and keeps them over a reload', async () => {
    const { context, page, errors } = await freshPage();
    await page.goto(ui.url);
    await page.getByText('브라우저 미리보기 (데이터는 이 브라우저에만)').waitFor();
    await shot(page, 'preview-first-run-1280.png');
    await firstRun(page);
    await shot(page, 'preview-dashboard-1280.png');

    await page.goto(`${ui.url}#/common/school`);
    await page.fill('#set-school', '한빛초등학교');
    await page.selectOption('#set-grade', '3');
    await page.fill('#set-idle', '30');
    await page.click('#btn-save-school');
    await page.waitForFunction(() => {
      const raw = localStorage.getItem('corvilex.fake.v2');
      return raw !== null && (JSON.parse(raw) as { settings: { schoolName: string } }).settings.schoolName === '한빛초등학교';
    });
    await shot(page, 'preview-settings-1280.png');

    // A reload ends the session (it lives in memory) and keeps the data.
    await page.reload();
    await page.locator('#loginForm').waitFor();
    expect(await page.getByText('처음 실행 — 비밀번호를 정해 주세요').count()).toBe(0);
    await signIn(page);
    await page.goto(`${ui.url}#/common/school`);
    await expect.poll(() => page.inputValue('#set-school')).toBe('한빛초등학교');
    expect(await page.inputValue('#set-grade')).toBe('3');
    expect(await page.inputValue('#set-idle')).toBe('30');
    expect(await page.inputValue('#scope-school')).toBe('한빛초등학교');

    // The stored data set holds password hashes only, and the audit of what happened.
    const stored = await page.evaluate(() => localStorage.getItem('corvilex.fake.v2') ?? '');
    expect(stored).not.toContain(ADMIN_PASSWORD);
    const data = JSON.parse(stored) as { users: { password: string }[]; audit: { action: string }[] };
    expect(data.users[0].password).toMatch(/^pbkdf2-sha256\$/);
    expect(data.audit.map((a) => a.action)).toEqual(['LOGIN', 'UPDATE', 'SETUP_PASSWORD']);

    await page.setViewportSize({ width: 1024, height: 700 });
    await shot(page, 'preview-settings-1024.png');
    expect(errors).toEqual([]);
    await context.close();
  });

  it('shows the sign-in screen with the preview line at 1024 × 700 and refuses a wrong password in Korean', async () => {
    const { context, page, errors } = await freshPage(1024, 700);
    await page.goto(ui.url);
    await firstRun(page);
    await page.reload();
    await page.fill('#login-password', 'not-the-password');
    await page.click('#loginForm button[type=submit]');
    await page.getByText('아이디 또는 비밀번호가 올바르지 않습니다').waitFor();
    await shot(page, 'preview-login-wrong-1024.png');
    expect(errors).toEqual([]);
    await context.close();
  });
});
