import { afterAll, beforeAll, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { launchChromium, serveBuiltUi, type ServedUi } from './harness/chromium';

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
});
