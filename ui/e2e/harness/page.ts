/**
 * The page helpers every window test uses, bound to one program:
 *
 *   let app: Desktop;
 *   const { js, shot, resize, dismissToasts } = pageTools(() => app);
 *   await resize(1024, 700);
 *   await shot('step2-list-1024.png');   // under $CORVILEX_SHOTS or a temp folder
 *
 * The program is asked for through a function, so the helpers can be made
 * before `Desktop.start()` gives it (and follow a restart).
 */
import { mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import type { Desktop } from './desktop';

/** Where screenshots go: $CORVILEX_SHOTS, else a folder in the temp dir (never the repo). */
export const shotDir = process.env.CORVILEX_SHOTS ?? join(tmpdir(), 'corvilex-shots');

export interface PageTools {
  /** Runs a script in the page and gives its return value. */
  js<T>(script: string, ...args: unknown[]): Promise<T>;
  /** Lets the window paint what the page last rendered, then saves a screenshot as `name` in `shotDir`. */
  shot(name: string): Promise<void>;
  /** Sets the window's size and waits until the page has been laid out at it. */
  resize(width: number, height: number): Promise<void>;
  /** Clicks the messages away, as a user does when one covers a button or the picture. */
  dismissToasts(): Promise<void>;
}

export function pageTools(app: () => Desktop): PageTools {
  const js = <T>(script: string, ...args: unknown[]) => app().driver.executeScript<T>(script, ...args);
  return {
    js,
    async shot(name) {
      mkdirSync(shotDir, { recursive: true });
      await app().driver.executeAsyncScript(
        'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 400)))',
      );
      writeFileSync(join(shotDir, name), await app().driver.takeScreenshot(), 'base64');
    },
    async resize(width, height) {
      await app().driver.manage().window().setRect({ width, height });
      await app().waitFor(async () => (await js<number>('return window.innerWidth')) <= width, 10_000, `width ${width}`);
    },
    async dismissToasts() {
      for (const t of await app().driver.findElements(By.css('.toast'))) {
        try {
          await t.click();
        } catch {
          // gone by itself meanwhile
        }
      }
      await app().waitFor(async () => (await app().driver.findElements(By.css('.toast'))).length === 0, 20_000, 'no messages');
    },
  };
}
