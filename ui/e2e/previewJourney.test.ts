// One school's work through the steps in an ordinary browser (headless
// Chromium), where the preview back end keeps everything in local storage and
// files come and go through the browser's downloads and file chooser:
// template downloaded, filled practice roster uploaded, everybody confirmed,
// class files handed out and one collected back, case A run, the result checked.
// Screenshots (one per step, 1280 × 800 and 1024 × 700) land in $CORVILEX_SHOTS
// or a temp folder.
import { mkdirSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Download, Page } from 'playwright-core';
import { launchChromium, serveBuiltUi, type ServedUi } from './harness/chromium';

const ADMIN_PASSWORD = 'Gyomu!2027';
const shotDir = process.env.CORVILEX_SHOTS ?? join(tmpdir(), 'corvilex-shots', 'preview');

describe('the seven steps in the browser preview', () => {
  let ui: ServedUi;
  let browser: Browser;
  let context: BrowserContext;
  let page: Page;
  const errors: string[] = [];
  const work = mkdtempSync(join(tmpdir(), 'corvilex-preview-'));

  const textOf = async (selector: string) => (await page.locator(selector).first().innerText()).trim();
  const go = async (path: string) => {
    await page.evaluate((p) => (location.hash = p), `#${path}`);
    await page.waitForFunction((p) => location.hash === p, `#${path}`);
  };
  /** Waits for a toast that contains the text; fails at once on an error toast. */
  const toast = async (text: string, timeout = 60_000) => {
    const ok = page.locator('.toast', { hasText: text }).first();
    const bad = page.locator('.toast-error').first();
    await Promise.race([
      ok.waitFor({ timeout }),
      bad.waitFor({ timeout }).then(async () => {
        throw new Error(`error toast: ${await bad.innerText()}`);
      }),
    ]);
  };
  const shots = async (name: string) => {
    mkdirSync(shotDir, { recursive: true });
    for (const [w, h] of [
      [1280, 800],
      [1024, 700],
    ]) {
      await page.setViewportSize({ width: w, height: h });
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      await page.waitForTimeout(300);
      await page.screenshot({ path: join(shotDir, `preview-${name}-${w}.png`) });
    }
    await page.setViewportSize({ width: 1280, height: 800 });
  };
  /** Clicks and collects the downloads the click starts (the preview's stand-in for the save dialog). */
  const downloadsOf = async (click: () => Promise<void>, count: number): Promise<Download[]> => {
    const got: Download[] = [];
    const all = new Promise<void>((resolve) => {
      const on = (d: Download) => {
        got.push(d);
        if (got.length === count) {
          page.off('download', on);
          resolve();
        }
      };
      page.on('download', on);
    });
    await click();
    await all;
    return got;
  };
  /** Clicks and answers the browser's file chooser with the given files. */
  const chooseFiles = async (selector: string, files: string[]) => {
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click(selector)]);
    await chooser.setFiles(files);
  };

  beforeAll(async () => {
    ui = await serveBuiltUi();
    browser = await launchChromium();
    context = await browser.newContext({ viewport: { width: 1280, height: 800 }, locale: 'ko-KR', acceptDownloads: true });
    page = await context.newPage();
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(ui.url);
    await page.getByText('처음 실행 — 비밀번호를 정해 주세요').waitFor();
    await page.fill('#setup-password', ADMIN_PASSWORD);
    await page.fill('#setup-again', ADMIN_PASSWORD);
    await page.click('#btn-setup');
    await page.fill('#scope-school', '한빛초등학교');
    await page.press('#scope-school', 'Enter');
    await page.getByText('학교명을 저장했습니다').waitFor();
    await page.selectOption('#scope-grade', '3');
  });

  afterAll(async () => {
    await context?.close();
    await browser?.close();
    await ui?.close();
  });

  let rosterFile = '';

  it('step 1: downloads the template with a practice grade and uploads it through the file chooser', async () => {
    await go('/step1');
    await page.getByText('아직 명단이 없습니다. 위에서 ① 양식을 받아 채운 뒤 ② 올리세요.').waitFor();
    expect(await textOf('#upload-pick')).toBe('파일 선택 (.xlsx) — 여기에 끌어다 놓아도 됩니다');
    await page.click('#step1-template');
    await page.click("input[name='template-examples'][value='72']");
    const [template] = await downloadsOf(() => page.click('#template-download'), 1);
    expect(template.suggestedFilename()).toMatch(/\.xlsx$/);
    rosterFile = join(work, template.suggestedFilename());
    await template.saveAs(rosterFile);
    await toast(`Template 저장: ${template.suggestedFilename()}`);

    await chooseFiles('#upload-pick', [rosterFile]);
    await page.locator('#upload-pills').waitFor();
    expect(await page.locator('#upload-pills .count-pill').allInnerTexts()).toEqual(['신규 72', '갱신 0', '삭제 0']);
    await page.click('#upload-run');
    await page.waitForFunction(() => (document.querySelector('#upload-result') as HTMLElement | null)?.innerText.trim());
    expect(await textOf('#upload-result')).toBe('72명 업로드 — 신규 72 · 갱신 0 · 삭제 0');
    expect(await page.locator('#step1-table tbody tr[data-student]').count()).toBe(72);
    await shots('step1');
  });

  it('step 2: confirms everybody, hands out the class files as downloads and collects one back', async () => {
    await go('/step2');
    await page.locator('#s2-table tbody tr').first().waitFor();
    await page.check('#s2-table thead input[type=checkbox]');
    await page.click('#btn-s2-confirm');
    await page.getByText('72명 확정').first().waitFor();

    await page.click('#btn-s2-distribute');
    const classes = await page.locator('.dist-classes input[type=checkbox]').count();
    expect(classes).toBeGreaterThan(1);
    const files = await downloadsOf(() => page.click('#btn-distribute-make'), classes);
    await page.getByText('저장했습니다.').first().waitFor();
    // In the browser there is no folder to open.
    expect(await page.getByText('📂 폴더 열기').count()).toBe(0);
    const handedOut = join(work, files[0].suggestedFilename());
    await files[0].saveAs(handedOut);
    await shots('step2-distribute');
    await page.keyboard.press('Escape');

    await page.click('#btn-s2-collect');
    await chooseFiles('#btn-collect-pick', [handedOut]);
    await page.getByText('반영 준비됨').first().waitFor({ timeout: 30_000 });
    await page.click('#btn-collect-apply');
    await page.getByText('반영이 끝났습니다.').first().waitFor({ timeout: 60_000 });
    await page.keyboard.press('Escape');
    await shots('step2');
  });

  it('step 4: sets up case A and runs it, landing on the verification page', async () => {
    await go('/step4');
    await page.getByText('반배정은 두 번이면 끝납니다').waitFor();
    await page.click('#btn-start');
    await page.locator('#cfg-class-count').waitFor();
    await shots('step4-editor');
    await page.click('#cfg-save-run');
    await toast('반배정 완료');
    await page.waitForFunction(() => location.hash === '#/step5');
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('corvilex.fake.v2') ?? '{}') as { runs: { status: string; caseCode: string }[] });
    expect(stored.runs.map((r) => [r.caseCode, r.status])).toEqual([['A', 'DRAFT']]);
    await go('/step4');
    await page.getByText('CASE A').first().waitFor();
    await shots('step4');
  });

  it('leaves no script error behind', () => {
    expect(errors).toEqual([]);
  });
});
