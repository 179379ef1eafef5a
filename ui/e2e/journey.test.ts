// One grade from first run to destruction in the real window, as the grade
// leader and two homeroom teachers do it: the roster template saved through
// the save dialog and filled with a 400-student grade, the upload, homeroom
// files handed out and two of them collected back, confirmation, two
// non-overlap groups, cases A and B run, the verification page checked
// against the checks, the report, an adjustment, the notices, a backup, a
// change undone by the restore, and the grade destroyed. Then a shorter walk
// as a user who may look but not change. Every step's wall time is printed at
// the end; a screenshot of each step is kept under $CORVILEX_SHOTS.
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { By, Key, type WebElement } from 'selenium-webdriver';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { BackupInfo, RunDetail, RunSummary } from '../api/records';
import type { BanGroup, Student } from '../api/types';
import { classSummaryTable, diffRequestChecks, groupSpreadChecks, sameNameChecks, sameRequestChecks, type CheckRow } from '../engine/checks';
import { defaultCaseConfig, parseCaseConfig, type BanConfig } from '../engine/config';
import { formationYear } from '../api/time';
import type { StudentToBan } from '../engine/classMap';
import { toEngineStudents, type EngineStudent } from '../engine/input';
import { readStudentToBan } from '../engine/result';
import { generateRoster } from '../engine/testing/roster';
import { averageCell, averageKind, checkFigures, pointsCell, resultCounts, summaryBadge, summaryHeadline } from '../assignment/verifyPage';
import { readWorkbook, workbookBytes } from '../sheets/excel';
import { importRosterWorkbook } from '../sheets/import';
import { Desktop } from './harness/desktop';
import { pageTools } from './harness/page';
import { fillTemplate, placeLabel } from './harness/rosterFile';
import { ADMIN_PASSWORD, chooseGrade, loadRoster, pressRun, signInFirstRun } from './harness/roster';

const SCHOOL = '한빛초등학교';
const YEAR = formationYear();
const GRADE = 3;
const SIZE = 400;
const BACKUP_PASSWORD = 'backup-pass-2027';

/** Wall time of each step, printed at the end as a benchmark report. */
const timings: Array<[string, number]> = [];

function report(title: string) {
  if (timings.length === 0) return;
  const width = Math.max(...timings.map(([n]) => n.length));
  const total = timings.reduce((a, [, ms]) => a + ms, 0);
  const lines = timings.map(([n, ms]) => `  ${n.padEnd(width)}  ${(ms / 1000).toFixed(1).padStart(6)} s`);
  console.log(`${title}\n${lines.join('\n')}\n  ${'total'.padEnd(width)}  ${(total / 1000).toFixed(1).padStart(6)} s`);
  timings.length = 0;
}

/** The selenium helpers every step uses, on one program. */
function driving(get: () => Desktop) {
  const app = () => get();
  const { js, dismissToasts, shot } = pageTools(app);
  const css = (selector: string, timeoutMs = 20_000) =>
    app().waitFor(async () => (await app().driver.findElements(By.css(selector)))[0], timeoutMs, selector);
  const gone = (selector: string, timeoutMs = 20_000) =>
    app().waitFor(async () => (await app().driver.findElements(By.css(selector))).length === 0, timeoutMs, `${selector} gone`);
  const click = async (selector: string) => {
    const el = await css(selector);
    await js("arguments[0].scrollIntoView({ block: 'center' })", el);
    await el.click();
  };
  const textOf = (selector: string) => js<string | null>('return document.querySelector(arguments[0])?.innerText ?? null', selector);
  const toasts = () => js<string[]>("return [...document.querySelectorAll('.toast')].map((t) => t.innerText)");
  const waitForToast = (start: string, timeoutMs = 30_000) =>
    app().waitFor(async () => (await toasts()).find((t) => t.startsWith(start)), timeoutMs, `message "${start}"`);
  const closeDialogs = async () => {
    for (const b of await app().driver.findElements(By.css('.modal-close'))) {
      try {
        await b.click();
      } catch {
        // closed with the one above it
      }
    }
    await gone('.modal');
  };
  const go = async (path: string) => {
    await js(`location.hash = '#${path}'`);
    await app().waitFor(async () => (await js<string>('return location.hash')) === `#${path}`, 10_000, path);
  };
  /** Clears a field as a user does and types. */
  const typeInto = async (el: WebElement, value: string) => {
    // Focused rather than clicked: a message may lie over the field for a moment.
    await js("arguments[0].scrollIntoView({ block: 'center' }); arguments[0].focus()", el);
    const old = (await el.getAttribute('value')) ?? '';
    await el.sendKeys(Key.END, ...Array.from(old, () => Key.BACK_SPACE), value);
    await app().waitFor(async () => (await el.getAttribute('value')) === value, 5_000, `field reads ${value}`);
  };
  /** Chooses an option of a select as the user does (React sees the change). */
  const choose = (selector: string, value: string) =>
    js(
      `const s = document.querySelector(arguments[0]);
       Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, arguments[1]);
       s.dispatchEvent(new Event('change', { bubbles: true }));`,
      selector,
      value,
    );
  const setNumber = (selector: string, value: number) =>
    js(
      `const el = document.querySelector(arguments[0]);
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, arguments[1]);
       el.dispatchEvent(new Event('input', { bubbles: true }));`,
      selector,
      String(value),
    );
  const call = async <T>(command: string, args: Record<string, unknown> = {}): Promise<T> => {
    const reply = await app().invoke(command, args);
    if (!reply.ok) throw new Error(`${command}: ${JSON.stringify(reply.error)}`);
    return reply.value as T;
  };
  return { js, css, gone, click, textOf, toasts, waitForToast, dismissToasts, closeDialogs, go, typeInto, choose, setNumber, shot, call };
}

describe('one grade from first run to destruction', { timeout: 300_000 }, () => {
  let app: Desktop;
  let work = '';
  const d = driving(() => app);
  const { js, css, gone, click, textOf, waitForToast, dismissToasts, closeDialogs, go, typeInto, choose, setNumber, call } = d;
  const gen = generateRoster({ size: SIZE, grade: GRADE, schoolYear: YEAR, seed: 12 });
  let written: Student[] = [];
  let shots = 0;
  const students = () => call<Student[]>('students_list', { schoolYear: YEAR, grade: GRADE });
  const groups = () => call<BanGroup[]>('groups_list', { schoolYear: YEAR, grade: GRADE });
  const runs = () => call<RunSummary[]>('runs_list', { schoolYear: YEAR, grade: GRADE });
  /** Times a step and photographs the screen it ends on. */
  const step = async (name: string, body: () => Promise<void>) => {
    const t0 = Date.now();
    await body();
    timings.push([name, Date.now() - t0]);
    shots += 1;
    await d.shot(`journey-${String(shots).padStart(2, '0')}-${name.replace(/[^a-z0-9]+/gi, '-')}.png`);
  };
  /**
   * Saves the case and runs it. The grade's requests to a leaving student
   * make the page show its check first; the grade leader reads it and runs anyway.
   */
  const saveAndRun = async () => {
    await click('#cfg-save-run');
    const asked = await app.waitFor(
      async () =>
        (await app.driver.findElements(By.css('#preflight-run'))).length > 0 ? 'asked' : (await js<string>('return location.hash')).startsWith('#/step5') ? 'ran' : '',
      60_000,
      'the check or the result',
    );
    if (asked === 'ran') return null;
    await d.shot(`journey-${String(shots + 1).padStart(2, '0')}-preflight.png`);
    return pressRun(app, '#preflight-run');
  };
  /** The newest draft run of a case. */
  const draftOf = async (caseCode: string) => {
    const list = (await runs()).filter((r) => r.caseCode === caseCode && r.status === 'DRAFT').sort((a, b) => b.id - a.id);
    expect(list.length).toBeGreaterThan(0);
    return list[0];
  };

  beforeAll(async () => {
    work = mkdtempSync(join(tmpdir(), 'corvilex-journey-'));
    const t0 = Date.now();
    app = await Desktop.start();
    await app.driver.manage().setTimeouts({ pageLoad: 30_000, script: 120_000 });
    await app.driver.manage().window().setRect({ width: 1280, height: 800 });
    timings.push(['program start', Date.now() - t0]);
  });
  afterEach(async (ctx) => {
    if (ctx.task.result?.state === 'fail') await d.shot(`journey-failed-${ctx.task.name.slice(0, 30).replace(/[^a-z0-9]+/gi, '-')}.png`).catch(() => undefined);
  });
  afterAll(async () => {
    report(`journey of ${SIZE} students — wall time per step`);
    await app?.quit();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  it('first run: sets the password and the school name, picks the grade', async () => {
    await step('first run and school name', async () => {
      await signInFirstRun(app, SCHOOL);
      await chooseGrade(app, GRADE);
      await css('.dashboard-grid');
    });
  });

  it('step 1: saves the template, fills 400 students into it and uploads them', async () => {
    const template = join(work, 'template.xlsx');
    await step('step 1 template', async () => {
      await go('/step1');
      await click('#step1-template');
      await app.waitForText('📗 학년 전체 명단 양식 — 우리 학교가 쓰는 항목만');
      await click("input[name='template-examples'][value='0']");
      await app.answerDialogs([template]);
      await click('#template-download');
      await waitForToast(`Template 저장: ${template}`);
      await gone('.modal');
    });

    const filled = join(work, 'roster.xlsx');
    const t0 = Date.now();
    const result = await fillTemplate(new Uint8Array(readFileSync(template)), gen, GRADE);
    written = result.written;
    writeFileSync(filled, result.bytes);
    timings.push(['step 1 filling the file (test, ExcelJS)', Date.now() - t0]);
    // What the page will read, read here first so a refusal names its reason.
    const imp = await importRosterWorkbook(result.bytes, GRADE);
    expect(imp.errors).toEqual([]);
    expect(imp.rows).toHaveLength(written.length);

    await step('step 1 upload', async () => {
      await app.answerDialogs([filled]);
      await click('#upload-pick');
      await app.waitFor(
        async () => (await js<string[]>("return [...document.querySelectorAll('#upload-pills .count-pill')].map((p) => p.innerText)")).join(' ') ===
          `신규 ${written.length} 갱신 0 삭제 0`,
        60_000,
        'the preview counts',
      );
      await click('#upload-run');
      await app.waitFor(async () => ((await textOf('#upload-result')) ?? '').length > 0, 120_000, 'the upload');
      expect(await textOf('#upload-result')).toBe(`${written.length}명 업로드 — 신규 ${written.length} · 갱신 0 · 삭제 0`);
      await app.waitFor(async () => ((await textOf('#step1-count')) ?? '').startsWith(`${written.length}명`), 20_000, 'count pill');
    });

    // Stored as written: twins, requests, special-education, multicultural and transferring students.
    const stored = await students();
    expect(stored).toHaveLength(written.length);
    const byPlace = new Map(stored.map((s) => [placeLabel(s), s]));
    const count = (list: readonly Student[], test: (s: Student) => boolean) => list.filter(test).length;
    expect(count(stored, (s) => s.twinIds.length > 0)).toBe(count(written, (s) => s.twinIds.length > 0));
    expect(count(stored, (s) => s.specialEdu)).toBe(count(written, (s) => s.specialEdu));
    expect(count(stored, (s) => s.multiCulture)).toBe(count(written, (s) => s.multiCulture));
    expect(count(stored, (s) => s.transferType === '정원외')).toBe(count(written, (s) => s.transferType === '정원외'));
    expect(count(stored, (s) => s.transferType === '전출예정')).toBe(count(written, (s) => s.transferType === '전출' || s.transferType === '전출예정'));
    const [lo, hi] = gen.marks.twins.map(([a, b]) => [gen.students.find((s) => s.id === a)!, gen.students.find((s) => s.id === b)!])[0];
    expect(byPlace.get(placeLabel(lo))!.twinIds).toEqual([byPlace.get(placeLabel(hi))!.id]);
    const asker = written.find((s) => s.diffBanIds.length > 0 && s.twinIds.length === 0)!;
    expect(byPlace.get(placeLabel(asker))!.diffBanIds.length).toBeGreaterThan(0);
    // The automatic groups came with the upload.
    expect((await groups()).map((g) => g.groupCode)).toEqual(expect.arrayContaining(['다문화 학생 그룹', '특수교육대상 학생 그룹']));
  });

  it('step 2: hands out the homeroom files, collects two filled ones and confirms everybody', async () => {
    const folder = join(work, 'homeroom');
    mkdirSync(folder);
    const classes = [...new Set(written.map((s) => s.prevClassNo!))].sort((a, b) => a - b);
    await step('step 2 hand out', async () => {
      await go('/step2');
      await css('#s2-table tbody tr[data-id]');
      await click('#btn-s2-distribute');
      await css('#distribute-dialog');
      await app.answerDialogs([folder]);
      await click('#btn-distribute-make');
      await app.waitForText(`${classes.length}개 반 배부 파일 저장`, 120_000);
      await closeDialogs();
    });
    const names = readdirSync(folder).sort((a, b) => a.localeCompare(b, 'ko', { numeric: true }));
    expect(names).toEqual(classes.map((c) => `${SCHOOL}_${YEAR}_신${GRADE}학년_반배정입력_현${c}반.xlsx`));

    // Two homeroom teachers fill their green cells and save.
    const before = await students();
    const t0 = Date.now();
    const fill = async (path: string, cls: number, level: 'guide' | 'study') => {
      const wb = await readWorkbook(new Uint8Array(readFileSync(path)));
      const sheet = wb.worksheets[0];
      const headers = new Map<string, number>();
      sheet.getRow(2).eachCell((cell, col) => headers.set(String(cell.value).split('\n')[0], col));
      sheet.getRow(3).eachCell((cell, col) => headers.set(`${String(sheet.getCell(2, col).value)}/${String(cell.value)}`, col));
      const colOf = (label: string) => [...headers].find(([h]) => h.startsWith(label))![1];
      const target = before.find((s) => s.prevClassNo === cls && s.guideScore === 0 && s.studyScore === 0 && !s.specialEdu && !s.transferType)!;
      let row = 0;
      for (let r = 4; r <= sheet.rowCount; r++) {
        if (sheet.getCell(r, 3).value === target.name && sheet.getCell(r, 2).value === target.prevClassOrder) row = r;
      }
      expect(row).toBeGreaterThan(0);
      const group = level === 'guide' ? '균등1 생활지도 (고 3점 · 중 2점 · 저 1점)' : '균등2 학습지도 (고 3점 · 중 2점 · 저 1점)';
      sheet.getCell(row, colOf(`${group}/점수`)).value = level === 'guide' ? '고(3점)' : '중(2점)';
      sheet.getCell(row, colOf(`${group}/참고사항`)).value = level === 'guide' ? '교우 관계 지도' : '기초 학습 지원';
      writeFileSync(path, await workbookBytes(wb));
      return target;
    };
    const paths = [join(folder, names[0]), join(folder, names[1])];
    const first = await fill(paths[0], classes[0], 'guide');
    const second = await fill(paths[1], classes[1], 'study');
    timings.push(['step 2 two teachers fill (test, ExcelJS)', Date.now() - t0]);

    await step('step 2 collect', async () => {
      await dismissToasts();
      await click('#btn-s2-collect');
      await css('#collect-dialog');
      await app.answerDialogs([paths]);
      await click('#btn-collect-pick');
      await app.waitFor(async () => (await textOf('#btn-collect-apply')) === '2개 파일 반영', 60_000, 'two files ready');
      await click('#btn-collect-apply');
      await app.waitForText('반영이 끝났습니다.', 60_000);
      await closeDialogs();
    });
    const after = new Map((await students()).map((s) => [s.id, s]));
    expect(after.get(first.id)).toMatchObject({ guideScore: 3, guideNote: '교우 관계 지도' });
    expect(after.get(second.id)).toMatchObject({ studyScore: 2, studyNote: '기초 학습 지원' });

    await step('step 2 confirm all', async () => {
      await dismissToasts();
      await click('#s2-table thead input[type="checkbox"]');
      await app.waitFor(async () => (await textOf('#btn-s2-confirm')) === `✔ 확정 ${written.length}`, 10_000, 'everybody selected');
      await click('#btn-s2-confirm');
      await waitForToast(`${written.length}명 확정`, 60_000);
    });
    expect((await students()).every((s) => s.confirmed)).toBe(true);
  });

  it('step 3: registers two non-overlap groups with their members', async () => {
    const stored = await students();
    const regular = stored.filter((s) => !s.transferType && s.sameBanIds.length + s.diffBanIds.length + s.twinIds.length === 0);
    const plan: Array<[string, string, Student[]]> = [
      ['축구부', '방과후 축구부', [regular[0], regular[30], regular[60], regular[90]]],
      ['합창반', '교내 합창반', [regular[10], regular[40], regular[70]]],
    ];
    await step('step 3 groups', async () => {
      await go('/step3');
      for (const [code, desc, members] of plan) {
        await click('#groups-register');
        await (await css('#group-code')).sendKeys(code);
        await (await css('#group-desc')).sendKeys(desc);
        await click('#group-members');
        const search = await css('#picker-search');
        for (const m of members) {
          await typeInto(search, placeLabel(m));
          await click(`#picker-table tr[data-id="${m.id}"] td:nth-child(2)`);
          await app.waitFor(
            async () => ((await (await css(`#picker-table tr[data-id="${m.id}"]`)).getAttribute('class')) ?? '').includes('row-selected'),
            5_000,
            `${m.name} chosen`,
          );
        }
        await click('#btn-picker-save');
        await gone('.modal');
        await click('#group-save');
        await waitForToast('등록했습니다');
        await click('#group-list');
        await css(`#groups-table tr[data-group="${code}"]`);
        await dismissToasts();
      }
    });
    const stored3 = await groups();
    for (const [code, , members] of plan) {
      expect(stored3.find((g) => g.groupCode === code)?.memberIds.slice().sort((a, b) => a - b)).toEqual(
        members.map((m) => m.id).sort((a, b) => a - b),
      );
    }
  });

  it('step 4: runs case A with the automatic engine and case B hybrid with another class count', async () => {
    await step('step 4 case A', async () => {
      await go('/step4');
      await app.waitForText('반배정은 두 번이면 끝납니다');
      await click('#btn-start');
      await css('#cfg-class-count');
      await app.waitForText('반배정 CASE A');
      const result = await saveAndRun();
      if (result) {
        expect(result.error ?? null).toBeNull();
        expect(result.toast).toMatch(/^CASE A 반배정 완료 — \d+명 · \d+개 반/);
        console.log(`case A: ${result.ms.toFixed(0)} ms from the click to the message, longest stall ${result.maxGap.toFixed(0)} ms`);
      }
      await app.waitFor(async () => (await js<string>('return location.hash')) === '#/step5', 20_000, 'step 5');
    });
    const a = await draftOf('A');
    await step('step 4 case B', async () => {
      await go('/step4');
      await click('#btn-new-b');
      await app.waitForText('반배정 CASE B');
      await setNumber('#cfg-class-count', a.classCount - 1);
      await app.waitForText(`사전 점검 (${a.classCount - 1}개 반)`);
      await click('#cfg-advanced-toggle');
      await css('#cfg-engine');
      await choose('#cfg-engine', 'HYBRID');
      await app.waitFor(async () => (await js<string>("return document.getElementById('cfg-engine').value")) === 'HYBRID', 5_000, 'hybrid');
      const result = await saveAndRun();
      if (result) {
        expect(result.error ?? null).toBeNull();
        expect(result.toast).toMatch(new RegExp(`^CASE B 반배정 완료 — \\d+명 · ${a.classCount - 1}개 반`));
        console.log(`case B: ${result.ms.toFixed(0)} ms from the click to the message, longest stall ${result.maxGap.toFixed(0)} ms`);
      }
      await app.waitFor(async () => (await js<string>('return location.hash')) === '#/step5?case=B', 20_000, 'step 5 of case B');
    });
    const b = await draftOf('B');
    expect(b.classCount).toBe(a.classCount - 1);
    const detail = await call<RunDetail>('runs_get', { id: b.id });
    expect(parseCaseConfig(detail.configJson, 'B').distributeType).toBe('HYBRID');
  });

  /** Compares what the verification page shows for a case with the checks computed here. */
  async function expectFigures(caseCode: 'A' | 'B') {
    const run = await draftOf(caseCode);
    const detail = await call<RunDetail>('runs_get', { id: run.id });
    const config: BanConfig = parseCaseConfig(detail.configJson, caseCode);
    const mapping: StudentToBan = readStudentToBan(detail.resultJson);
    const records: EngineStudent[] = toEngineStudents(await students(), await groups());
    const allGroups = await groups();
    const counts = resultCounts(records, mapping);
    await app.waitFor(
      async () => (await textOf('#verify-headline .verify-headline')) === summaryHeadline(caseCode, config, counts),
      30_000,
      `headline of case ${caseCode}`,
    );
    // The lists below the first screen are laid out right after it; the page says when all is there.
    await app.waitFor(
      async () => (await js<string | null>("return document.getElementById('step5')?.dataset.ready ?? null")) === caseCode,
      30_000,
      `all of case ${caseCode}`,
    );
    expect(await textOf('#verify-badge')).toBe(summaryBadge(counts).text);
    const summary = classSummaryTable(records, mapping, config);
    const average = averageKind(config.criterion);
    const t = summary.totals;
    expect(await js<string[]>("return [...document.querySelectorAll('#verify-summary tfoot td')].map((td) => td.innerText)")).toEqual(
      ['총계', t.m, t.f, t.total, t.transferM, t.transferF, t.overQuota, t.mReal, t.fReal, t.totalReal, ...(average ? [averageCell(t, average)] : []), t.e1Pts, t.e2Pts, t.e3, t.ePts].map(String),
    );
    const rows = await js<string[][]>("return [...document.querySelectorAll('#verify-summary tbody tr')].map((tr) => [...tr.cells].map((td) => td.innerText))");
    expect(rows.map((r) => [r[0], r[4]])).toEqual(summary.rows.map((r) => [String(r.ban), String(r.total)]));
    expect(rows.map((r) => r.at(-4))).toEqual(summary.rows.map((r) => pointsCell(r.e1Pts, r.e1High, r.e1Mid, r.e1Low)));
    const cards: Array<[string, CheckRow[]]> = [
      ['#check-diff', diffRequestChecks(records, mapping, config)],
      ['#check-same', sameRequestChecks(records, mapping, config)],
      ['#check-name', sameNameChecks(records, mapping, config)],
      ['#check-group', groupSpreadChecks(records, allGroups, mapping, config)],
    ];
    for (const [id, list] of cards) {
      expect(await js<number>(`return document.querySelectorAll('${id} tbody tr:not(.empty-row)').length`)).toBe(list.length);
      expect(await js<number>(`return document.querySelectorAll('${id} tbody tr.row-error').length`)).toBe(checkFigures(list).failed);
    }
    return { config, mapping, records };
  }

  it('step 5: shows the figures of the checks for both cases and saves the report', async () => {
    const path = join(work, 'report.xlsx');
    let records: EngineStudent[] = [];
    await step('step 5 verify and report', async () => {
      await go('/step5?case=B');
      await css('#verify-headline', 30_000);
      await expectFigures('B');
      await go('/dashboard');
      await go('/step5');
      await css('#verify-headline', 30_000);
      ({ records } = await expectFigures('A'));
      await app.answerDialogs([path]);
      await click('#btn-report');
      await waitForToast(`결과보고서 저장: ${path}`, 60_000);
    });
    const wb = await readWorkbook(readFileSync(path));
    const summary = wb.getWorksheet('(제출자료-나) 반배정집계표')!;
    expect(summary.getCell('A1').value).toBe(`${YEAR}학년도 ${GRADE}학년 반배정집계표 (CASE A)`);
    const upload = wb.getWorksheet('(나이스업로드) 반배정확정자료')!;
    expect(upload.rowCount).toBe(records.length + 1);
  });

  it('step 6: a move, a swap and an incoming student, saved as a new run', async () => {
    const base = await draftOf('A');
    const before = readStudentToBan((await call<RunDetail>('runs_get', { id: base.id })).resultJson);
    const stored = await students();
    const plain = stored.filter((s) => !s.transferType && s.twinIds.length + s.sameBanIds.length + s.diffBanIds.length === 0);
    /** The class the board shows a student in (0 for the unplaced column). */
    const boardClass = (id: number) =>
      js<number>(`const c = document.getElementById('adj-card-${id}')?.closest('.adj-col'); return c ? Number(c.dataset.ban || 0) : -1`);
    const changed = () => js<string>("return document.querySelector('#btn-adj-save .adj-badge')?.textContent ?? '0'");
    const pick = async (id: number) => {
      const el = await css(`#adj-card-${id}`);
      await js("arguments[0].scrollIntoView({ block: 'center' })", el);
      await el.click();
      await app.waitFor(async () => (await el.getAttribute('aria-pressed')) === 'true', 10_000, `card ${id} selected`);
    };
    /** Answers the move question, when the page asks one. */
    const moveAnyway = async () => {
      const asked = await app.driver.findElements(By.xpath("//button[text()='그래도 옮기기']"));
      if (asked.length > 0) {
        await asked[0].click();
        await gone('.modal');
      }
    };
    let mover = plain[0];
    let to = 0;
    let swapped: [number, number] = [0, 0];
    await step('step 6 adjustment', async () => {
      await go('/dashboard');
      await go('/step6');
      await css('#adj-board .adj-card', 30_000);
      // A move with a digit key.
      const from = await boardClass(mover.id);
      to = from === 1 ? 2 : 1;
      await pick(mover.id);
      await app.driver.actions().sendKeys(String(to)).perform();
      await app.waitFor(async () => {
        await moveAnyway();
        return (await boardClass(mover.id)) === to;
      }, 10_000, 'moved');
      expect(await changed()).toBe('1');
      // A swap the page suggests for a student of another class.
      for (const s of plain.slice(1, 60)) {
        await pick(s.id);
        const partner = (
          await js<number[]>("return [...document.querySelectorAll('.adj-swap')].map((b) => Number(b.parentElement.querySelector('.adj-card').dataset.id))")
        ).find((id) => id !== mover.id);
        if (partner === undefined) continue;
        const before = [await boardClass(s.id), await boardClass(partner)];
        await click(`#adj-card-${partner} + .adj-swap`);
        await app.waitFor(async () => (await boardClass(s.id)) === before[1] && (await boardClass(partner)) === before[0], 10_000, 'swapped');
        swapped = [s.id, partner];
        break;
      }
      expect(swapped[0]).toBeGreaterThan(0);
      await app.driver.actions().sendKeys(Key.ESCAPE).perform();
      await dismissToasts();
      // An incoming student from another school, into class 2.
      await click('#btn-adj-incoming');
      await (await css('#inc-name')).sendKeys('전학온');
      await choose('#inc-ban', '2');
      await click('#btn-incoming-add');
      await app.waitForText('전입생 전학온 추가 — ', 20_000);
      await gone('.modal');
      await dismissToasts();
      await click('#btn-adj-save');
      await waitForToast('조정 결과를 저장했습니다', 30_000);
      await app.waitFor(async () => (await changed()) === '0', 20_000, 'nothing unsaved');
    });
    const adjusted = await draftOf('A');
    expect(adjusted.id).not.toBe(base.id);
    expect(adjusted.label).toBe('CASE A 조정 저장');
    const mapping = readStudentToBan((await call<RunDetail>('runs_get', { id: adjusted.id })).resultJson);
    expect(mapping[String(mover.id)]).toBe(to);
    expect([mapping[String(swapped[0])], mapping[String(swapped[1])]]).toEqual([before[String(swapped[1])], before[String(swapped[0])]]);
    // The draft it came from is gone.
    expect((await runs()).some((r) => r.id === base.id)).toBe(false);
    const incoming = (await students()).find((s) => s.name === '전학온')!;
    expect(incoming).toMatchObject({ prevClassNo: null, confirmed: true });
    expect(mapping[String(incoming.id)]).toBe(2);
  });

  it('step 7: saves the notices and reads them back', async () => {
    const path = join(work, 'notices.xlsx');
    await step('step 7 notices', async () => {
      await go('/dashboard');
      await go('/step7');
      await css('#notice-preview', 30_000);
      await app.answerDialogs([path]);
      await click('#btn-notice-download');
      const dialog = await app.waitFor(
        async () => ((await js<number>("return document.querySelectorAll('.modal').length")) > 0 ? 'asked' : (await d.toasts()).find((t) => t.startsWith('통지표 저장: '))),
        60_000,
        'the notices saved',
      );
      if (dialog === 'asked') {
        // Asked about a student the results leave out: download anyway.
        await app.driver.findElement(By.xpath("//div[@role='dialog']//button[normalize-space(.)='그래도 받기']")).click();
      }
      await waitForToast(`통지표 저장: ${path}`, 60_000);
    });
    const wb = await readWorkbook(readFileSync(path));
    const stored = await students();
    const classes = [...new Set(stored.filter((s) => s.prevClassNo !== null).map((s) => s.prevClassNo!))].sort((a, b) => a - b);
    expect(wb.worksheets).toHaveLength(classes.length);
    const lines: string[] = [];
    wb.worksheets[0].eachRow((row) => lines.push(String(row.getCell(1).value ?? '')));
    const first = stored.filter((s) => s.prevClassNo === classes[0]);
    expect(lines.filter((l) => l.startsWith('이 름   '))).toHaveLength(first.length);
    for (const s of first) expect(lines).toContain(`이 름   ${s.name}`);
  });

  it('backup, a change, restore: the change is gone', async () => {
    const target = (await students()).find((s) => s.prevClassNo === 1 && s.prevClassOrder === 1)!;
    const button = (label: string) =>
      app.waitFor(
        async () => (await app.driver.findElements(By.xpath(`//button[normalize-space(.)=${JSON.stringify(label)}]`)))[0],
        20_000,
        `button ${label}`,
      );
    let made: BackupInfo | null = null;
    await step('backup', async () => {
      await go('/common/backup');
      await css('#backup-list-card', 30_000);
      await (await css('#backup-password')).sendKeys(BACKUP_PASSWORD);
      await (await css('#backup-password-again')).sendKeys(BACKUP_PASSWORD);
      await (await button('설정')).click();
      await app.waitForText('백업 비밀번호를 설정했습니다 — 잊으면 백업을 열 수 없습니다', 20_000);
      await (await button('지금 백업')).click();
      made = (await app.waitFor(async () => (await call<BackupInfo[]>('backup_list'))[0], 60_000, 'the archive')) as BackupInfo;
      await app.waitForText(`백업 완료 — ${made.fileName} (`, 20_000);
    });
    await step('a change in the student editor', async () => {
      await go('/step2');
      const cell = await css(`#s2-table tr[data-id="${target.id}"] td:nth-child(5)`);
      await js("arguments[0].scrollIntoView({ block: 'center' })", cell);
      await app.driver.actions().doubleClick(cell).perform();
      await css('#student-editor');
      await click('#btn-editor-unlock');
      await css('#btn-editor-save');
      await dismissToasts();
      await typeInto(await css('#editor-name'), '바뀐이름');
      await click('#btn-editor-save');
      await waitForToast('저장했습니다');
      await gone('.modal');
    });
    expect((await students()).find((s) => s.id === target.id)).toMatchObject({ name: '바뀐이름', confirmed: false });
    await step('restore and sign in again', async () => {
      await go('/common/backup');
      const row = await css(`#backup-table tr[data-file="${made!.fileName}"]`, 30_000);
      await (await row.findElement(By.xpath(".//button[normalize-space(.)='이 백업으로 복원']"))).click();
      await (await css('#restore-password')).sendKeys(BACKUP_PASSWORD);
      await click('#restore-understood');
      await click('#btn-restore');
      await css('#loginForm', 90_000);
      await app.waitForText('복원했습니다 — 백업할 때의 비밀번호로 다시 로그인하세요', 20_000);
      await (await css('#login-password')).sendKeys(ADMIN_PASSWORD);
      await click('#loginForm button[type=submit]');
      await css('#scope-grade', 30_000);
      await chooseGrade(app, GRADE);
      await go('/step2');
      await app.waitFor(async () => ((await textOf(`#s2-table tr[data-id="${target.id}"]`)) ?? '').includes(target.name), 30_000, 'the old name');
    });
    expect((await students()).find((s) => s.id === target.id)).toMatchObject({ name: target.name, confirmed: true });
  });

  it('destroys the grade on the destruction page', async () => {
    const count = (await students()).length;
    await step('destruction', async () => {
      await go('/destroy');
      await app.waitForText(`학생 ${count}명`, 30_000);
      const phrase = await textOf('#destroy-card code');
      expect(phrase).toBe(`${YEAR} ${GRADE}학년 파기`);
      await (await css('#destroy-phrase')).sendKeys(phrase!);
      await click('#destroy-run');
      await app.waitForText(`파기 완료 — 학생 ${count}명 및 관련 데이터 삭제`, 60_000);
    });
    expect(await students()).toEqual([]);
    expect(await runs()).toEqual([]);
  });
});

describe('the same program for a user who is not an administrator', { timeout: 300_000 }, () => {
  let app: Desktop;
  const d = driving(() => app);
  const { css, go, textOf, call } = d;
  let shots = 0;
  const step = async (name: string, body: () => Promise<void>) => {
    const t0 = Date.now();
    await body();
    timings.push([name, Date.now() - t0]);
    shots += 1;
    await d.shot(`journey-user-${String(shots).padStart(2, '0')}-${name.replace(/[^a-z0-9]+/gi, '-')}.png`);
  };

  beforeAll(async () => {
    app = await Desktop.start();
    await app.driver.manage().setTimeouts({ pageLoad: 30_000, script: 120_000 });
    await app.driver.manage().window().setRect({ width: 1280, height: 800 });
    await signInFirstRun(app, SCHOOL);
    await chooseGrade(app, GRADE);
    await loadRoster(app, YEAR, GRADE, generateRoster({ size: 60, grade: GRADE, schoolYear: YEAR, seed: 3 }));
    await call('banconfig_save', { schoolYear: YEAR, grade: GRADE, caseCode: 'A', configJson: JSON.stringify(defaultCaseConfig('A', 3)) });
    await call('users_create', { req: { username: 'damim', password: 'first-pass1', displayName: '담임', role: 'USER' } });
    await call('auth_logout');
    await call('auth_login', { username: 'damim', password: 'first-pass1' });
    await call('auth_change_password', { current: 'first-pass1', new: 'second-pass2', hint: null });
    await app.reload();
    await css('.dashboard-grid', 30_000);
  }, 300_000);
  afterAll(async () => {
    report('user journey — wall time per step');
    await app?.quit();
  });

  it('sees the pages with what an administrator does disabled, and the host refuses it too', async () => {
    await step('user step 1', async () => {
      await go('/step1');
      await css('#upload-panel');
      expect(await textOf('#upload-panel .card-head')).toContain('관리자만');
      expect(await (await css('#upload-pick')).isEnabled()).toBe(false);
    });
    await step('user step 4', async () => {
      await go('/step4');
      await css('#case-table');
      await app.waitForText('반배정 실행은 관리자만 할 수 있습니다.');
      const run = await css('[data-run="A"]');
      expect(await run.isEnabled()).toBe(false);
      expect(await run.getAttribute('title')).toBe('반배정 실행은 관리자만 할 수 있습니다');
      await (await css('[data-case="A"] .btn-outline')).click();
      await app.waitForText('반배정 CASE A');
      const save = await css('#cfg-save');
      expect(await save.isEnabled()).toBe(false);
      expect(await save.getAttribute('title')).toBe('기준 저장은 관리자만 할 수 있습니다');
      expect(await app.driver.findElements(By.css('#cfg-save-run'))).toHaveLength(0);
      await (await css('#cfg-list')).click();
      await css('#case-table');
    });
    await step('user destruction page', async () => {
      await go('/destroy');
      await app.waitForText('파기는 관리자만 실행할 수 있습니다.');
      expect(await (await css('#destroy-phrase')).isEnabled()).toBe(false);
    });

    // The host refuses the same actions when asked directly.
    const before = await call<Student[]>('students_list', { schoolYear: YEAR, grade: GRADE });
    const refused: Array<[string, Record<string, unknown>]> = [
      ['students_replace', { schoolYear: YEAR, grade: GRADE, rows: [] }],
      ['banconfig_save', { schoolYear: YEAR, grade: GRADE, caseCode: 'B', configJson: JSON.stringify(defaultCaseConfig('B', 4)) }],
      ['backup_set_password', { password: BACKUP_PASSWORD }],
      ['backup_create', {}],
      ['students_delete_all', { schoolYear: YEAR, grade: GRADE }],
    ];
    for (const [command, args] of refused) {
      expect([command, await app.invoke(command, args)]).toEqual([command, { ok: false, error: expect.objectContaining({ code: 'Forbidden' }) }]);
    }
    expect(await call<Student[]>('students_list', { schoolYear: YEAR, grade: GRADE })).toHaveLength(before.length);
  });
});
