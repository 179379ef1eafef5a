/**
 * Page-level tests in headless Chromium (Debian's /usr/bin/chromium through
 * playwright-core), against the built UI served over loopback HTTP. Outside
 * the desktop window the page has no bridge (`isDesktop` is false), so these
 * tests see what the preview in an ordinary browser shows.
 *
 *   const ui = await serveBuiltUi();           // the Vite build of the UI
 *   const browser = await launchChromium();
 *   const page = await browser.newPage();
 *   await page.goto(ui.url);
 *   ...
 *   await browser.close();
 *   await ui.close();
 *
 * The built UI is found at $CORVILEX_UI_DIST, else beside $CORVILEX_BIN
 * (build/ui-dist, where the C++ build puts it).
 */
import { existsSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { chromium, type Browser, type Page } from 'playwright-core';
import { preview } from 'vite';
import { shotDir as windowShotDir } from './page';

/** Where the browser's screenshots go: a `preview` folder beside the window's. */
export const shotDir = join(windowShotDir, 'preview');

export const chromiumFlags = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export function launchChromium(): Promise<Browser> {
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: chromiumFlags, headless: true });
}

export function builtUiDir(): string {
  const dir =
    process.env.CORVILEX_UI_DIST ??
    (process.env.CORVILEX_BIN ? join(dirname(process.env.CORVILEX_BIN), 'ui-dist') : undefined);
  if (!dir || !existsSync(join(dir, 'index.html'))) {
    throw new Error('built UI not found: set CORVILEX_UI_DIST or CORVILEX_BIN (scripts/test.sh does)');
  }
  return dir;
}

export interface ServedUi {
  url: string;
  close(): Promise<void>;
}

/** Serves the built UI on a free loopback port with Vite's preview server. */
export async function serveBuiltUi(dir = builtUiDir()): Promise<ServedUi> {
  const server = await preview({
    configFile: false,
    logLevel: 'silent',
    build: { outDir: dir },
    preview: { host: '127.0.0.1', port: 0, strictPort: false, open: false },
  });
  const address = server.httpServer.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => server.close(),
  };
}

/** Waits for the page's fonts, then saves a screenshot as `name` in `shotDir`. */
export async function shot(page: Page, name: string): Promise<void> {
  mkdirSync(shotDir, { recursive: true });
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: join(shotDir, name) });
}
