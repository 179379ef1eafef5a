// Step 5 in the real window: a generated grade-4 roster loaded through the
// commands, cases A and B run by the engine and saved with runs_save, then the
// page's figures compared with the checks computed for the same runs, the
// case from the address, the student lists, and the result report saved
// through the save dialog and read back.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { RunSummary } from '../api/records';
import type { BanGroup, Student } from '../api/types';
import {
  classSummaryTable,
  diffRequestChecks,
  givenNameClashes,
  groupSpreadChecks,
  prevClassSpreadTable,
  sameNameChecks,
  sameRequestChecks,
  type CheckRow,
} from '../engine/checks';
import { className, defaultCaseConfig, type BanConfig } from '../engine/config';
import { toEngineStudents, type EngineStudent } from '../engine/input';
import { generateRoster } from '../engine/testing/roster';
import { toStudentUpsert } from '../roster/upsert';
import { readWorkbook } from '../sheets/excel';
import { averageCell, averageKind, checkFigures, pointsCell, resultCounts, summaryBadge, summaryHeadline } from '../assignment/verifyPage';
import { Desktop } from './harness/desktop';
import { pageTools } from './harness/page';
import { chooseGrade, loadRoster, saveCase, signInFirstRun } from './harness/roster';

const SCHOOL = '한빛초등학교';
const GRADE = 4;
const now = new Date();
const YEAR = now.getMonth() >= 2 ? now.getFullYear() + 1 : now.getFullYear();

let app: Desktop;
let outDir: string;

async function value<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const reply = await app.invoke(command, args);
  if (!reply.ok) throw new Error(`${command}: ${JSON.stringify(reply.error)}`);
  return reply.value as T;
}
const { js, shot, resize } = pageTools(() => app);
const css = (selector: string, timeoutMs = 10_000) =>
  app.waitFor(async () => (await app.driver.findElements(By.css(selector)))[0], timeoutMs, selector);
const textOf = (selector: string) => js<string | null>('return document.querySelector(arguments[0])?.innerText ?? null', selector);
const toasts = () => js<string[]>("return [...document.querySelectorAll('.toast')].map((t) => t.innerText)");

interface Case {
  config: BanConfig;
  mapping: Record<string, number>;
  run: RunSummary;
}

/** Saves the case, runs the engine on the stored roster and saves the run, as step 4 does. */
async function runCase(students: Student[], groups: BanGroup[], config: BanConfig): Promise<Case> {
  const { outcome, run } = await saveCase(app, { schoolYear: YEAR, grade: GRADE, schoolName: SCHOOL }, students, groups, config);
  return { config, mapping: outcome.mapping, run };
}

const cardTitle = (icon: string, title: string, rows: CheckRow[]) => {
  const f = checkFigures(rows);
  return `${icon} ${title} ${f.total}건 결과 성공 : ${f.ok}건${f.failed > 0 ? ` 실패 : ${f.failed}건` : ''}`;
};
const squash = (s: string | null) => (s ?? '').replace(/\s+/g, ' ').trim();

/** The page's own signal: the case shown, with everything its figures come from loaded. */
const ready = (caseCode: string) =>
  app.waitFor(
    () => js<boolean>("return document.getElementById('step5')?.dataset.ready === arguments[0]", caseCode),
    120_000,
    `step 5 ready with case ${caseCode}`,
  );

describe('verification page in the desktop program', () => {
  let students: Student[];
  let groups: BanGroup[];
  let records: EngineStudent[];
  let caseA: Case;
  let caseB: Case;

  beforeAll(async () => {
    outDir = mkdtempSync(join(tmpdir(), 'corvilex-step5-'));
    app = await Desktop.start();
    await app.driver.manage().setTimeouts({ pageLoad: 20_000, script: 60_000 });
    await signInFirstRun(app, SCHOOL);
    await chooseGrade(app, GRADE);
    ({ students, groups } = await loadRoster(app, YEAR, GRADE, generateRoster({ size: 120, grade: GRADE, schoolYear: YEAR, seed: 5 })));
    records = toEngineStudents(students, groups);
    // Before any run: the no-result card and no report.
    await js("location.hash = '#/step5'");
    expect(squash(await (await css('#verify-none', 20_000)).getText())).toBe('CASE A 의 반배정 결과가 없습니다. 4. 반배정 실행에서 실행하세요.');
    expect(await (await css('#btn-report')).isEnabled()).toBe(false);
    expect(await js<string[]>("return [...document.querySelectorAll('#verify-case option')].map((o) => o.value)")).toEqual(['A']);
    await js("location.hash = '#/dashboard'");
    caseA = await runCase(students, groups, { ...defaultCaseConfig('A', 4), distributeType: 'HYBRID', criterion: 'GRADE' });
    caseB = await runCase(students, groups, { ...defaultCaseConfig('B', 5), criterion: 'NAME', classNameType: 'NUMBER' });
    await resize(1280, 800);
  }, 240_000);

  afterAll(async () => {
    await app?.quit();
    if (outDir) rmSync(outDir, { recursive: true, force: true });
  });

  /** What the page must show for a case, computed here from the same records and run. */
  async function expectFigures(c: Case) {
    const { config, mapping } = c;
    const counts = resultCounts(records, mapping);
    await ready(config.caseCode);
    await app.waitFor(
      async () => (await textOf('#verify-headline .verify-headline')) === summaryHeadline(config.caseCode, config, counts),
      5_000,
      `headline of case ${config.caseCode}`,
    );
    // The generated roster holds excluded students, who stay unplaced.
    expect(counts.uploaded - counts.assigned).toBeGreaterThan(0);
    expect(await textOf('#verify-badge')).toBe(summaryBadge(counts).text);

    const summary = classSummaryTable(records, mapping, config);
    const average = averageKind(config.criterion);
    const shown = await js<string[][]>(
      "return [...document.querySelectorAll('#verify-summary tbody tr')].map((tr) => [...tr.cells].map((td) => td.innerText))",
    );
    expect(shown).toEqual(
      summary.rows.map((r) => {
        const oq = records.filter((s) => s.transferType === '정원외' && mapping[String(s.id)] === r.ban).length;
        return [
          String(r.ban), `${GRADE}-${r.banName}`, String(r.m), String(r.f), String(r.total), r.transferMaleNames, r.transferFemaleNames,
          oq > 0 ? String(oq) : '', String(r.mReal), String(r.fReal), String(r.totalReal),
          ...(average ? [averageCell(r, average)] : []),
          pointsCell(r.e1Pts, r.e1High, r.e1Mid, r.e1Low), pointsCell(r.e2Pts, r.e2High, r.e2Mid, r.e2Low), String(r.e3), String(r.ePts),
        ];
      }),
    );
    const t = summary.totals;
    expect(await js<string[]>("return [...document.querySelectorAll('#verify-summary tfoot td')].map((td) => td.innerText)")).toEqual(
      ['총계', t.m, t.f, t.total, t.transferM, t.transferF, t.overQuota, t.mReal, t.fReal, t.totalReal, ...(average ? [averageCell(t, average)] : []), t.e1Pts, t.e2Pts, t.e3, t.ePts].map(String),
    );

    const cards: Array<[string, string, string, CheckRow[]]> = [
      ['#check-diff', '➖', '다른반 요청', diffRequestChecks(records, mapping, config)],
      ['#check-same', '➕', '같은반 요청', sameRequestChecks(records, mapping, config)],
      ['#check-name', '👥', '동명이인', sameNameChecks(records, mapping, config)],
      ['#check-group', '🧩', '비중복 그룹', groupSpreadChecks(records, groups, mapping, config)],
    ];
    for (const [id, icon, title, rows] of cards) {
      expect(squash(await textOf(`${id} .verify-check-title`))).toBe(cardTitle(icon, title, rows));
      expect(await js<number>(`return document.querySelectorAll('${id} tbody tr:not(.empty-row)').length`)).toBe(rows.length);
      expect(await js<number>(`return document.querySelectorAll('${id} tbody tr.row-error').length`)).toBe(checkFigures(rows).failed);
    }
    const spread = prevClassSpreadTable(records, mapping, config);
    expect(await js<string[]>("return [...document.querySelectorAll('#verify-spread tfoot td')].map((td) => td.innerText)")).toEqual(
      ['계', ...spread.totals.flat().map(String)],
    );
    expect(await js<number>("return document.querySelectorAll('#verify-spread tbody tr').length")).toBe(spread.rows.length);
  }

  it('shows case A with the figures of its checks, then case B from the address', async () => {
    await js("location.hash = '#/step5'");
    await expectFigures(caseA);
    expect(await textOf('#verify-headline')).toContain(`(${caseA.run.createdAt})`);
    // Criterion GRADE shows the score average column.
    expect(await js<string[]>("return [...document.querySelectorAll('#verify-summary thead tr:last-child th')].map((th) => th.innerText)")).toContain('평균');
    await shot('step5-1280x800.png');
    await js("document.getElementById('verify-spread').scrollIntoView()");
    await shot('step5-spread-1280x800.png');

    // The given-name dialog lists the clashes; the guide opens with its title.
    await (await css('#btn-given')).click();
    await app.waitForText('🔤 이름만 같은 학생 — 성을 뗀 이름 기준');
    const clashes = givenNameClashes(records, caseA.mapping, caseA.config);
    expect(await js<number>("return document.querySelectorAll('#verify-given tbody tr').length")).toBe(clashes.length);
    await shot('step5-given-1280x800.png');
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    await (await css('.verify-bar .btn-guide')).click();
    await app.waitForText('📖 5단계 반배정 결과 검증 & 보고 — 사용가이드');
    await shot('step5-guide-1280x800.png');
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    await app.waitFor(async () => (await js<number>("return document.querySelectorAll('.modal').length")) === 0, 5_000, 'dialogs closed');

    await js("location.hash = '#/step5?case=B'");
    await expectFigures(caseB);
    expect(await js<string>("return document.getElementById('verify-case').value")).toBe('B');
    // NAME has no average column; NUMBER names the classes by number.
    expect(await js<string[]>("return [...document.querySelectorAll('#verify-summary thead tr:last-child th')].map((th) => th.innerText)")).not.toContain('평균');
    expect(await js<string[]>("return [...document.querySelectorAll('#verify-spread thead tr:first-child th')].slice(2).map((th) => th.innerText)")).toEqual(['1', '2', '3', '4', '5']);

    // Choosing A in the select switches the tables and leaves the address as it is.
    await js(
      `const s = document.getElementById('verify-case');
       Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, 'A');
       s.dispatchEvent(new Event('change', { bubbles: true }));`,
    );
    await expectFigures(caseA);
    expect(await js<string>('return location.hash')).toBe('#/step5?case=B');
  });

  it('opens the students behind a class and a spread number, and picks one on the adjustment page', async () => {
    await js("location.hash = '#/step5'");
    await expectFigures(caseA);
    const first = className(1, caseA.config);
    const inClass = records.filter((r) => caseA.mapping[String(r.id)] === 1);
    await (await css('#verify-summary tbody tr[data-ban="1"] .verify-class-link')).click();
    await app.waitForText(`${GRADE}-${first}반 — ${inClass.length}명`);
    expect(await js<number>("return document.querySelectorAll('#verify-list tbody tr').length")).toBe(inClass.length);
    // Roster order; the score column because the score mode is 성적.
    expect(await js<string[]>("return [...document.querySelectorAll('#verify-list thead th')].map((th) => th.innerText)")).toEqual([
      '현재반-번호', '이름', '성별', '성적', '배정반', '전출', '균등1/2/3',
    ]);
    expect(await js<string[]>("return [...document.querySelectorAll('#verify-list tbody tr td:nth-child(2)')].map((td) => td.innerText)")).toEqual(
      inClass.map((r) => r.name),
    );
    await shot('step5-list-1280x800.png');
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    await app.waitFor(async () => (await js<number>("return document.querySelectorAll('.modal').length")) === 0, 5_000, 'list closed');

    // The first spread cell with girls in it.
    const spread = prevClassSpreadTable(records, caseA.mapping, caseA.config);
    const at = spread.rows.flatMap((row, i) => row.cells.map((cell, b) => ({ row, i, ban: b + 1, girls: cell[1] }))).find((c) => c.girls > 0)!;
    const banName = className(at.ban, caseA.config);
    await (await css(`#verify-spread tbody tr:nth-child(${at.i + 1}) td:nth-child(${2 + (at.ban - 1) * 3 + 2}) button`)).click();
    await app.waitForText(`현재 ${at.row.prevClassLabel}반 → ${banName}반 여 — ${at.girls}명`);
    const girls = records.filter(
      (r) => r.prevClass === at.row.prevClass && r.gender === 'F' && !r.transferType && caseA.mapping[String(r.id)] === at.ban,
    );
    expect(await js<string[]>("return [...document.querySelectorAll('#verify-list tbody tr td:nth-child(2)')].map((td) => td.innerText)")).toEqual(
      girls.map((r) => r.name),
    );
    await (await css('#verify-list tbody tr:nth-child(1) td:nth-child(2)')).click();
    // Step 6 takes the pick and the case from the address, clears them from it and shows the student chosen.
    await app.waitFor(
      async () =>
        (await js<string>('return location.hash')) === '#/step6' &&
        (await js<string | null>(`return document.getElementById('adj-card-${girls[0].id}')?.getAttribute('aria-pressed') ?? null`)) === 'true',
      60_000,
      'step 6 with the pick',
    );
  });

  it('saves the result report through the save dialog', async () => {
    await js("location.hash = '#/step5?case=B'");
    await expectFigures(caseB);
    const path = join(outDir, 'report.xlsx');
    await app.answerDialogs([path]);
    await (await css('#btn-report')).click();
    const toast = await app.waitFor(async () => (await toasts()).find((t) => t.startsWith('결과보고서 저장: ')), 20_000, 'saved toast');
    expect(toast).toBe(`결과보고서 저장: ${path}`);

    const wb = await readWorkbook(readFileSync(path));
    expect(wb.worksheets.map((ws) => ws.name)).toEqual([
      `(제출자료-가) ${YEAR - 1} 재적현황`,
      '(제출자료-나) 반배정집계표',
      `(제출자료-다) ${YEAR} 학급배정 기초자료 (전체)`,
      ...[...new Set(records.map((r) => r.prevClass ?? 0))].sort((a, b) => a - b).map((n) => {
        const first = records.find((r) => (r.prevClass ?? 0) === n)!;
        return `(다) 기초자료 (${GRADE - 1}-${first.prevClassName ?? first.prevClass ?? ''})`;
      }),
      ...[1, 2, 3, 4, 5].map((n) => `(라) 학생명부 (${GRADE}-${n})`),
      '(나이스업로드) 반배정확정자료',
    ]);
    const summary = wb.getWorksheet('(제출자료-나) 반배정집계표')!;
    expect(summary.getCell('A1').value).toBe(`${YEAR}학년도 ${GRADE}학년 반배정집계표 (CASE B)`);
    expect(String(summary.getCell('A2').value)).toMatch(new RegExp(`^${SCHOOL}   \\d{4}\\.\\d{2}\\.\\d{2}$`));
    const totals = classSummaryTable(records, caseB.mapping, caseB.config).totals;
    expect(summary.getCell(`E${6 + 5}`).value).toBe(totals.total);
    const upload = wb.getWorksheet('(나이스업로드) 반배정확정자료')!;
    expect(upload.rowCount).toBe(records.length + 1);
  });

  it('lays out at 1024 x 700', async () => {
    await resize(1024, 700);
    await expectFigures(caseB);
    // The four check cards stand two by two; nothing runs out of the window sideways.
    expect(await js<number>("return new Set([...document.querySelectorAll('.verify-check')].map((c) => Math.round(c.getBoundingClientRect().left))).size")).toBe(2);
    expect(await js<boolean>('return document.documentElement.scrollWidth <= window.innerWidth')).toBe(true);
    // The class summary fits its card without a sideways scroll.
    expect(await js<boolean>("const w = document.querySelector('.verify-summary-wrap'); return w.scrollWidth <= w.clientWidth")).toBe(true);
    await shot('step5-1024x700.png');
    await js("document.getElementById('check-diff').scrollIntoView()");
    await shot('step5-checks-1024x700.png');
    await resize(1280, 800);
  });

  it('warns when the requests of a placed student changed after the run', async () => {
    await resize(1280, 800);
    const [a, b] = students.filter((s) => caseA.mapping[String(s.id)] !== undefined && s.sameBanIds.length === 0 && !s.transferType);
    await value('students_update', { id: a.id, student: { ...toStudentUpsert(a), sameBanIds: [b.id] } });
    await js("location.hash = '#/dashboard'");
    await app.waitFor(async () => (await js<string | null>("return document.querySelector('main.content')?.dataset.route ?? null")) === '/dashboard', 30_000, 'the dashboard');
    await js("location.hash = '#/step5'");
    await ready('A');
    await app.waitForText(`⚠ CASE A 결과(${caseA.run.createdAt.slice(0, 16)} 실행)는 지금 정보와 다릅니다.`, 15_000);
    expect(squash(await textOf('.stale-banner'))).toContain(`실행 뒤 배정 정보(요청·균등·전출 등)가 바뀐 학생 1명: ${a.name}`);
    await shot('step5-stale-1280x800.png');
  });
});
