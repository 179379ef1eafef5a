// One school's work through the steps in an ordinary browser (headless
// Chromium), where the preview back end keeps everything in local storage and
// files come and go through the browser's downloads and file chooser:
// template with a practice grade downloaded and uploaded, everybody confirmed,
// class files handed out and one collected back filled in, a group registered,
// case A run, the result checked and its report downloaded.
// Screenshots (one per step, 1280 × 800 and 1024 × 700) land in $CORVILEX_SHOTS
// or a temp folder.
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Download, Page } from 'playwright-core';
import type { BanConfigEntry } from '../api/records';
import type { BanGroup, Student } from '../api/types';
import { averageCell, averageKind, checkFigures, resultCounts, summaryBadge, summaryHeadline } from '../assignment/verifyPage';
import { classSummaryTable, diffRequestChecks, groupSpreadChecks, sameNameChecks, sameRequestChecks, type CheckRow } from '../engine/checks';
import { parseCaseConfig } from '../engine/config';
import { toEngineStudents } from '../engine/input';
import { readStudentToBan } from '../engine/result';
import { readWorkbook, workbookBytes } from '../sheets/excel';
import { launchChromium, serveBuiltUi, shotDir, type ServedUi } from './harness/chromium';

/** What the preview keeps in local storage, as far as the checks below read it. */
interface StoredData {
  students: Student[];
  groups: BanGroup[];
  banconfigs: BanConfigEntry[];
  runs: { id: number; caseCode: string; status: string; configJson: string; resultJson: string; createdAt: string }[];
}

const ADMIN_PASSWORD = 'Gyomu!2027';

describe('steps 1 to 5 in the browser preview', () => {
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
  const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem('corvilex.fake.v2') ?? '{}')) as Promise<StoredData>;
  const shots = async (name: string) => {
    mkdirSync(shotDir, { recursive: true });
    // Let passing toasts go, so the pictures show the page itself.
    await page.waitForFunction(() => document.querySelectorAll('.toast').length === 0, undefined, { timeout: 10_000 }).catch(() => undefined);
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
    // The list lays out only the rows near the screen; it holds all 72, the last one reached by scrolling.
    expect(await page.locator('#step1-table').getAttribute('aria-rowcount')).toBe('73');
    await page.locator('#step1-table').evaluate((t) => t.scrollIntoView({ block: 'end' }));
    await page.locator('#step1-table tr[aria-rowindex="73"][data-student]').waitFor();
    await page.locator('.step1').evaluate((el) => el.scrollIntoView({ block: 'start' }));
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

    // The homeroom teacher of class 1 marks two students for behaviour guidance.
    const wb = await readWorkbook(readFileSync(handedOut));
    const sheet = wb.worksheets[0];
    const columns = new Map<string, number>();
    sheet.getRow(3).eachCell((cell, col) => columns.set(`${String(sheet.getCell(2, col).value).split('\n')[0]}/${String(cell.value)}`, col));
    const colOf = (label: string) => [...columns].find(([h]) => h.startsWith(label))![1];
    const marked: string[] = [];
    for (const r of [4, 5]) {
      marked.push(String(sheet.getCell(r, 3).value));
      sheet.getCell(r, colOf('균등1 생활지도 (고 3점 · 중 2점 · 저 1점)/점수')).value = '고(3점)';
      sheet.getCell(r, colOf('균등1 생활지도 (고 3점 · 중 2점 · 저 1점)/참고사항')).value = '교우 관계 지도';
    }
    writeFileSync(handedOut, await workbookBytes(wb));

    await page.click('#btn-s2-collect');
    await chooseFiles('#btn-collect-pick', [handedOut]);
    await page.getByText('반영 준비됨').first().waitFor({ timeout: 30_000 });
    await page.click('#btn-collect-apply');
    await page.getByText('반영이 끝났습니다.').first().waitFor({ timeout: 60_000 });
    await page.keyboard.press('Escape');
    const guided = (await stored()).students.filter((st) => st.guideScore === 3 && st.guideNote === '교우 관계 지도');
    expect(guided.map((st) => st.name).sort()).toEqual([...marked].sort());
    expect(guided.every((st) => st.confirmed)).toBe(true);
    await shots('step2');
  });

  it('step 3: registers a group that must not share a class and picks its three students', async () => {
    await go('/step3');
    await page.click('#groups-register');
    await page.fill('#group-code', '운동부');
    await page.fill('#group-desc', '축구부');
    await page.click('#group-save');
    await page.getByText('등록했습니다. 대상 학생을 추가하세요').first().waitFor();
    await page.click('#group-members');
    const rows = page.locator('#picker-table tbody tr[data-id]');
    const picked: number[] = [];
    for (const i of [0, 1, 2]) {
      picked.push(Number(await rows.nth(i).getAttribute('data-id')));
      await rows.nth(i).locator('td:nth-child(2)').click();
    }
    await page.click('#btn-picker-save');
    await page.click('#group-save');
    await page.waitForFunction(
      (ids) => {
        const data = JSON.parse(localStorage.getItem('corvilex.fake.v2') ?? '{}') as { groups?: { groupCode: string; memberIds: number[] }[] };
        const g = data.groups?.find((x) => x.groupCode === '운동부');
        return !!g && JSON.stringify([...g.memberIds].sort()) === JSON.stringify([...ids].sort());
      },
      picked,
    );
    await shots('step3-editor');
    await page.click('#group-list');
    await page.locator('#groups-table tr[data-group="운동부"]').waitFor();
    await shots('step3');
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
    expect((await stored()).runs.map((r) => [r.caseCode, r.status])).toEqual([['A', 'DRAFT']]);
    await go('/step4');
    await page.getByText('CASE A').first().waitFor();
    await shots('step4');
  });

  it('step 5: shows the figures of the stored run and downloads the result report', async () => {
    await go('/step5');
    const data = await stored();
    const [run] = data.runs;
    const config = parseCaseConfig(run.configJson, 'A');
    const mapping = readStudentToBan(run.resultJson);
    const records = toEngineStudents(data.students, data.groups);
    const counts = resultCounts(records, mapping);
    expect(counts.assigned).toBeGreaterThan(60);
    await page.waitForFunction(
      (want) => (document.querySelector('#verify-headline .verify-headline') as HTMLElement | null)?.innerText.trim() === want,
      summaryHeadline('A', config, counts),
      { timeout: 15_000 },
    );
    // The lists below the first screen are laid out right after it; the page says when all is there.
    await page.waitForFunction(() => document.getElementById('step5')?.dataset.ready === 'A', undefined, { timeout: 15_000 });
    expect(await textOf('#verify-badge')).toBe(summaryBadge(counts).text);
    // The group of step 3 is spread over the three classes.
    expect(groupSpreadChecks(records, data.groups, mapping, config).find((r) => r.subject.includes('운동부'))?.ok).toBe(true);
    // The totals row, with the two students marked in step 2 as 3 points each.
    const t = classSummaryTable(records, mapping, config).totals;
    expect(t.e1Pts).toBe(6);
    const average = averageKind(config.criterion);
    expect(await page.locator('#verify-summary tfoot td').allInnerTexts()).toEqual(
      ['총계', t.m, t.f, t.total, t.transferM, t.transferF, t.overQuota, t.mReal, t.fReal, t.totalReal, ...(average ? [averageCell(t, average)] : []), t.e1Pts, t.e2Pts, t.e3, t.ePts].map(String),
    );
    const cards: Array<[string, string, string, CheckRow[]]> = [
      ['#check-diff', '➖', '다른반 요청', diffRequestChecks(records, mapping, config)],
      ['#check-same', '➕', '같은반 요청', sameRequestChecks(records, mapping, config)],
      ['#check-name', '👥', '동명이인', sameNameChecks(records, mapping, config)],
      ['#check-group', '🧩', '비중복 그룹', groupSpreadChecks(records, data.groups, mapping, config)],
    ];
    for (const [id, icon, title, rows] of cards) {
      const f = checkFigures(rows);
      const want = `${icon} ${title} ${f.total}건 결과 성공 : ${f.ok}건${f.failed > 0 ? ` 실패 : ${f.failed}건` : ''}`;
      expect((await textOf(`${id} .verify-check-title`)).replace(/\s+/g, ' ')).toBe(want);
      expect(await page.locator(`${id} tbody tr:not(.empty-row)`).count()).toBe(rows.length);
    }
    await shots('step5');

    const [report] = await downloadsOf(() => page.click('#btn-report'), 1);
    await toast(`결과보고서 저장: ${report.suggestedFilename()}`);
    const file = join(work, report.suggestedFilename());
    await report.saveAs(file);
    const wb = await readWorkbook(readFileSync(file));
    const upload = wb.getWorksheet('(나이스업로드) 반배정확정자료');
    expect(upload?.rowCount).toBe(records.length + 1);
  });

  it('leaves no script error behind', () => {
    expect(errors).toEqual([]);
  });
});
