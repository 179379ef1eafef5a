// Step 7 in the real window: a generated roster run through the real
// commands, the wording edited with a line break and saved, the notices
// downloaded through the save dialog and read back, the step marked done;
// a new run makes the notices stale, a student added after it is asked
// about, and grade 1 gets only its card.
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { KvEntry } from '../api/records';
import type { BanGroup, Student } from '../api/types';
import { defaultCaseConfig, type BanConfig } from '../engine/config';
import { formationYear } from '../api/time';
import { buildRunSaveRequest } from '../engine/result';
import { runAssignment } from '../engine/run';
import { generateRoster } from '../engine/testing/roster';
import { toStudentUpsert } from '../roster/upsert';
import { readWorkbook } from '../sheets/excel';
import { Desktop } from './harness/desktop';
import { pageTools } from './harness/page';
import { chooseGrade, loadRoster, signInFirstRun } from './harness/roster';

const SCHOOL = '한빛초등학교';
const YEAR = formationYear();
const GRADE = 3;

let app: Desktop;
let outDir: string;

async function call<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const reply = await app.invoke(command, args);
  if (!reply.ok) throw new Error(`${command}: ${JSON.stringify(reply.error)}`);
  return reply.value as T;
}
async function css(selector: string, timeoutMs = 10_000) {
  return app.waitFor(async () => (await app.driver.findElements(By.css(selector)))[0], timeoutMs, selector);
}
const { js, shot, resize } = pageTools(() => app);
const textOf = (selector: string) => js<string | null>(`return document.querySelector(${JSON.stringify(selector)})?.innerText ?? null`);
const toasts = () => js<string[]>("return [...document.querySelectorAll('.toast')].map((t) => t.innerText)");
const waitForToast = (start: string) =>
  app.waitFor(async () => (await toasts()).find((t) => t.startsWith(start)), 15_000, `toast "${start}"`);
/** Whether the sidebar marks step 7 as done. */
const step7Done = () => js<boolean>("return !!document.querySelector('a.menu-link.done[href$=\"/step7\"]')");


/** Runs a case with the engine here and stores the result as the program's step-4 page does. */
async function runCase(config: BanConfig): Promise<number> {
  const outcome = runAssignment(students, groups, config);
  const req = buildRunSaveRequest({ schoolYear: YEAR, grade: GRADE, schoolName: SCHOOL, label: `CASE ${config.caseCode} 자동배정`, note: null, run: outcome });
  const saved = await call<{ id: number }>('runs_save', { req });
  return saved.id;
}

/** Opens step 7 afresh, so every cached read of the page is loaded again. */
async function openStep7() {
  await js("location.hash = '#/step7'");
  await app.driver.navigate().refresh();
  await app.waitForPage();
  await css('.step7', 20_000);
}

let students: Student[];
let groups: BanGroup[];
const kvValue = async (key: string) => (await call<KvEntry[]>('kv_list', { prefix: key }))[0]?.value ?? null;

beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), 'corvilex-notices-'));
  app = await Desktop.start();
  await signInFirstRun(app, SCHOOL);
  await chooseGrade(app, GRADE);
  // A generated roster through the real commands, then cases A (3 classes)
  // and B (4 classes) run.
  const loaded = await loadRoster(app, YEAR, GRADE, generateRoster({ seed: 7, size: 60, grade: GRADE, schoolYear: YEAR }));
  students = loaded.students;
  groups = loaded.groups;
  for (const config of [defaultCaseConfig('A', 3), defaultCaseConfig('B', 4)]) {
    await call('banconfig_save', { schoolYear: YEAR, grade: GRADE, caseCode: config.caseCode, configJson: JSON.stringify(config) });
    await runCase(config);
  }
}, 120_000);

afterAll(async () => {
  await app?.quit();
  if (outDir) rmSync(outDir, { recursive: true, force: true });
});

describe('notices in the desktop program', () => {
  const firstWithClass = () => students.find((s) => s.prevClassNo !== null)!;

  it('previews the first student of the roster with both assignment lines', async () => {
    await openStep7();
    const s = firstWithClass();
    await app.waitFor(async () => (await textOf('#notice-preview'))?.includes(`이 름   ${s.name}`), 15_000, 'preview student');
    const preview = (await textOf('#notice-preview'))!;
    expect(preview).toContain(`${YEAR - 1}학년도 2학기`);
    expect(preview).toMatch(new RegExp(`귀댁의 자녀는 3개 반 배정 시 ${YEAR}학년도 \\( 3 \\)학년 \\( [가나다] \\)반으로 배정되었습니다\\.`));
    expect(preview).toMatch(new RegExp(`귀댁의 자녀는 4개 반 배정 시 ${YEAR}학년도 \\( 3 \\)학년 \\( [가나다라] \\)반으로 배정되었습니다\\.`));
    expect(preview).toContain('⇨ 최종 반배정 결과는 학교홈페이지 공지사항에서 확인 가능합니다.');
    expect(preview).toContain(SCHOOL);
    // The editor shows the sample lines of both cases and the note under them.
    const editor = (await textOf('.notice-edit'))!;
    expect(editor).toContain(`귀댁의 자녀는 3개반 배정 시 ${YEAR}학년도 (3)학년 (가)반으로 배정되었습니다.`);
    expect(editor).toContain(`귀댁의 자녀는 4개반 배정 시 ${YEAR}학년도 (3)학년 (다)반으로 배정되었습니다.`);
    expect(await js<string>("return document.getElementById('notice-content8').value")).toBe(
      '⇨ 최종 반배정 결과는 학교홈페이지 공지사항에서 확인 가능합니다.',
    );
    expect(await step7Done()).toBe(false);
    expect(await js<boolean>("return !!document.getElementById('notice-unplaced')")).toBe(false);

    await resize(1280, 800);
    await shot('step7-1280x800.png');
    await js("document.querySelector('.notice-pages').scrollIntoView({ block: 'end' })");
    await shot('step7-1280x800-foot.png');
    await (await css('.step7 .btn-guide')).click();
    await app.waitForText('📖 7단계 반배정 결과 통지 — 사용가이드');
    await shot('step7-guide-1280x800.png');
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    await app.waitFor(async () => (await app.driver.findElements(By.css('.modal'))).length === 0, 5_000, 'guide closed');
    await resize(1024, 700);
    await app.driver.navigate().refresh();
    await css('#notice-preview', 20_000);
    await shot('step7-1024x700.png');
    await resize(1280, 800);
  });

  it('saves wording with a line break, downloads the notices and marks the step done', async () => {
    const box = await css('#notice-content4');
    await box.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
    await box.sendKeys('한 해 동안 고맙습니다.', Key.ENTER, '새 학년에도 잘 부탁드립니다.');
    // Unsaved wording keeps the preview as it was, and leaving asks first.
    expect(await textOf('#notice-preview')).not.toContain('새 학년에도');
    await (await css('.sidebar a[href$="/dashboard"]')).click();
    await app.waitForText('통지문 문구를 고치고 아직 [➡] 로 저장하지 않았습니다.');
    await app.driver.findElement(By.xpath("//div[@role='dialog']//button[normalize-space(.)='머무르기']")).click();
    await app.waitFor(async () => (await app.driver.findElements(By.css('.modal'))).length === 0, 5_000, 'stayed');
    expect(await js<string>('return location.hash')).toBe('#/step7');
    await (await css('#btn-notice-save')).click();
    await waitForToast('통지문 문구를 저장했습니다');
    await app.waitFor(async () => (await textOf('#notice-preview'))?.includes('  한 해 동안 고맙습니다.\n새 학년에도 잘 부탁드립니다.'), 10_000, 'preview with the line break');
    expect(await kvValue(`ui.notice.${YEAR}.${GRADE}.content4`)).toBe('한 해 동안 고맙습니다.\n새 학년에도 잘 부탁드립니다.');

    // An edit left unsaved is saved by the download before the workbook is built.
    const six = await css('#notice-content6');
    await six.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
    await six.sendKeys('늘 건강하세요.');
    await app.waitFor(async () => (await js<string>("return document.getElementById('notice-content6').value")) === '늘 건강하세요.', 5_000, 'typed wording');
    const path = join(outDir, 'notices.xlsx');
    await app.answerDialogs([path]);
    await (await css('#btn-notice-download')).click();
    expect(await waitForToast('통지표 저장: ')).toBe(`통지표 저장: ${path}`);
    expect(await kvValue(`ui.notice.${YEAR}.${GRADE}.content6`)).toBe('늘 건강하세요.');
    await app.waitFor(step7Done, 15_000, 'step 7 marked done');
    expect(await kvValue(`ui.noticeAt.${YEAR}.${GRADE}`)).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(await kvValue(`ui.noticeRuns.${YEAR}.${GRADE}`)).toMatch(/^\d+,\d+\|가\/나\/다,가\/나\/다\/라#[0-9a-z]+$/);

    // The file: one sheet per previous class, the wording as saved, the row
    // of the broken paragraph two lines high.
    expect(existsSync(path)).toBe(true);
    const wb = await readWorkbook(readFileSync(path));
    const classes = [...new Set(students.filter((s) => s.prevClassNo !== null).map((s) => s.prevClassNo!))].sort((a, b) => a - b);
    expect(wb.worksheets.map((ws) => ws.name)).toEqual(classes.map((c) => `반배정통지표(2-${GRADE - 1}-${c})`));
    const ws = wb.worksheets[0];
    const cells: string[] = [];
    const rowOf = new Map<string, number>();
    ws.eachRow((row, n) => {
      const v = String(row.getCell(1).value ?? '');
      cells.push(v);
      if (!rowOf.has(v)) rowOf.set(v, n);
    });
    expect(cells).toContain('  한 해 동안 고맙습니다.\n새 학년에도 잘 부탁드립니다.');
    expect(cells).toContain('  늘 건강하세요.');
    expect(ws.getRow(rowOf.get('  한 해 동안 고맙습니다.\n새 학년에도 잘 부탁드립니다.')!).height).toBe(2 * 19 + 9);
    const inClass = students.filter((s) => s.prevClassNo === classes[0]).length;
    expect(cells.filter((c) => c.startsWith('이 름   '))).toHaveLength(inClass);
  });

  it('shows the notices as stale after a new run, and asks about a student the run left out', async () => {
    expect(await step7Done()).toBe(true);
    await runCase(defaultCaseConfig('A', 3));
    await openStep7();
    await css('#notice-preview');
    await app.waitFor(async () => !(await step7Done()), 15_000, 'step 7 open again');

    // A student added after the runs: both cases leave them out.
    const added = await call<Student>('students_add', {
      schoolYear: YEAR,
      grade: GRADE,
      student: { ...toStudentUpsert(firstWithClass()), name: '새학생', prevClassOrder: 99, twinIds: [], sameBanIds: [], diffBanIds: [] },
    });
    await openStep7();
    const alert = await css('#notice-unplaced', 15_000);
    expect(await alert.getText()).toBe(
      '⚠ CASE A·B 결과에 없는 학생 1명 — 새학생. 통지표에 "( 미배정 )반" 으로 나갑니다. 6. 반배정 결과 조정에서 반을 넣고 저장한 뒤 받으세요.',
    );
    expect(await textOf('.stale-banner')).toContain('실행 뒤 명단에 넣어 결과에 없는 학생 1명: 새학생');
    await shot('step7-unplaced-1280x800.png');

    await (await css('#btn-notice-download-2')).click();
    await app.waitForText('결과에 없는 학생이 있습니다');
    expect(await textOf('.modal')).toContain('새학생 — 통지표에 "( 미배정 )반" 으로 나갑니다. 6단계에서 반을 넣고 저장한 뒤 받으시길 권합니다.');
    const path = join(outDir, 'notices-2.xlsx');
    await app.answerDialogs([path]);
    await app.driver.findElement(By.xpath("//div[@role='dialog']//button[normalize-space(.)='그래도 받기']")).click();
    expect(await waitForToast(`통지표 저장: ${path}`)).toBe(`통지표 저장: ${path}`);
    const wb = await readWorkbook(readFileSync(path));
    const lines: string[] = [];
    wb.worksheets[0].eachRow((row) => lines.push(String(row.getCell(1).value ?? '')));
    const mine = lines.indexOf('이 름   새학생');
    expect(mine).toBeGreaterThan(0);
    expect(lines.slice(mine, mine + 12).filter((l) => l.includes('( 미배정 )반'))).toHaveLength(2);
    // The notices of today's runs are saved again.
    await app.waitFor(step7Done, 15_000, 'step 7 done again');
    expect(added.id).toBeGreaterThan(0);
  });

  it('lets a user who is not an administrator download with unsaved wording, without the marks', async () => {
    const at = await kvValue(`ui.noticeAt.${YEAR}.${GRADE}`);
    await call('users_create', { req: { username: 'teacher', password: 'first-pass', displayName: '담임', role: 'USER' } });
    await call('auth_logout');
    await call('auth_login', { username: 'teacher', password: 'first-pass' });
    await call('auth_change_password', { current: 'first-pass', new: 'second-pass', hint: null });
    await openStep7();
    const greeting = await css('#notice-content3');
    await app.waitFor(async () => (await js<string>("return document.getElementById('notice-content3').value")) === '학부모님께', 10_000, 'stored wording');
    await greeting.sendKeys(' 드립니다');
    await (await css('#btn-notice-save')).click();
    expect(await waitForToast('관리자 권한이 필요합니다')).toBe('관리자 권한이 필요합니다');

    const path = join(outDir, 'notices-user.xlsx');
    await app.answerDialogs([path]);
    await (await css('#btn-notice-download')).click();
    await app.waitForText('결과에 없는 학생이 있습니다');
    await app.driver.findElement(By.xpath("//div[@role='dialog']//button[normalize-space(.)='그래도 받기']")).click();
    expect(await waitForToast(`통지표 저장: ${path}`)).toBe(`통지표 저장: ${path}`);
    const wb = await readWorkbook(readFileSync(path));
    const lines: string[] = [];
    wb.worksheets[0].eachRow((row) => lines.push(String(row.getCell(1).value ?? '')));
    expect(lines).toContain('학부모님께 드립니다');
    // Neither the wording nor the marks were stored.
    expect(await kvValue(`ui.notice.${YEAR}.${GRADE}.content3`)).toBe('학부모님께');
    expect(await kvValue(`ui.noticeAt.${YEAR}.${GRADE}`)).toBe(at);

    // Back to the stored wording, so nothing unsaved is left on the page.
    await greeting.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
    await greeting.sendKeys('학부모님께');
    await app.waitFor(async () => (await js<string | null>("return document.querySelector('.modal')?.innerText ?? null")) === null, 5_000, 'no dialog');
  });

  it('offers no notices for grade 1', async () => {
    await chooseGrade(app, 1);
    const card = await css('#notice-entrant');
    expect(await card.getText()).toContain('신입생(1학년)은 통지표를 만들지 않습니다');
    expect(await js<number>("return document.querySelectorAll('#btn-notice-download, #btn-notice-download-2').length")).toBe(0);
  });
});
