// A roster upload cut off by a power failure, in the real window: the program
// is killed while the host writes an upload of 400 students (at the 40th,
// 151st and 369th student, no clean-up), started again, and the pages that
// tell how far the grade is (step 1, dashboard card 1, step 2's guard) never
// call the cut-off upload finished. Choosing the file again finishes it.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { loadExcel } from '../sheets/excel';
import { buildRosterTemplate } from '../sheets/rosterTemplate';
import { corvilexBinary, Desktop, programPids } from './harness/desktop';
import { pageTools } from './harness/page';
import { ADMIN_PASSWORD, chooseGrade, signInFirstRun } from './harness/roster';

const STUDENTS = 400;

describe('an upload cut off part-way', () => {
  const work = mkdtempSync(join(tmpdir(), 'corvilex-upload-kill-'));
  const dataHome = mkdtempSync(join(tmpdir(), 'corvilex-upload-kill-data-'));
  const killer = join(work, 'killAtInsert.so');
  const file = join(work, `roster-${STUDENTS}.xlsx`);
  let app: Desktop | null = null;
  let year = 0;
  let grade = 0;
  const { js, shot, resize } = pageTools(() => app as Desktop);
  const css = async (selector: string, timeout = 20_000) =>
    (app as Desktop).waitFor(async () => (await (app as Desktop).driver.findElements(By.css(selector)))[0], timeout, selector);

  /** Starts the program on the test's data folder; with `killAt`, it dies at that student insert. */
  async function start(killAt: number | null): Promise<Desktop> {
    const env: Record<string, string> = killAt === null ? {} : { LD_PRELOAD: killer, CORVILEX_KILL_AT_STUDENT_INSERT: String(killAt) };
    app = await Desktop.start({ dataHome, env });
    await app.driver.manage().setTimeouts({ pageLoad: 20_000, script: 60_000 });
    return app;
  }

  async function signIn(): Promise<void> {
    // One administrator only: the form asks for the password alone.
    await (await css('#login-password')).sendKeys(ADMIN_PASSWORD, Key.ENTER);
    await css('#scope-grade');
    await chooseGrade(app as Desktop, grade);
  }

  async function pickAndUpload(): Promise<void> {
    await js("location.hash = '#/step1'");
    await (app as Desktop).answerDialogs([file]);
    await (await css('#upload-pick')).click();
    await css('#upload-pills', 60_000);
    await (await css('#upload-run')).click();
  }

  /** What the pages say about step 1, read the way a teacher reads them. */
  async function stepOneAsShown() {
    await js("location.hash = '#/step1'");
    await css('.step1');
    const a = app as Desktop;
    await a.waitFor(async () => (await js<string>('return document.body.innerText')).includes('명단'), 20_000, 'step 1');
    const stepOne = await js<string>('return document.body.innerText');
    const nextBar = await js<string>("return document.querySelector('.next-step-bar')?.innerText ?? ''");
    await js("location.hash = '#/dashboard'");
    const badge = await a.waitFor(
      () =>
        js<string>(
          "const c = [...document.querySelectorAll('.dashboard-card')].find((x) => x.querySelector('.dashboard-card-title')?.innerText === '학생목록 업로드'); return c ? c.querySelector('.dashboard-card-head').innerText : ''",
        ),
      20_000,
      'dashboard card 1',
    );
    await js("location.hash = '#/step2'");
    const stepTwo = await a.waitFor(async () => {
      const t = await js<string>("return document.querySelector('main')?.innerText ?? document.body.innerText");
      return t.includes('명단') ? t : '';
    }, 20_000, 'step 2');
    return { stepOne, nextBar, badge, stepTwo };
  }

  beforeAll(async () => {
    execFileSync('cc', ['-shared', '-fPIC', '-O2', '-o', killer, join(__dirname, 'harness', 'killAtInsert.c'), '-ldl']);
    await loadExcel();
    await start(null);
    await signInFirstRun(app as Desktop, '한빛초등학교');
    await js("location.hash = '#/step1'");
    const m = /(\d{4})년도 (\d)학년/.exec(await (await css('.step1 .title-line')).getText()) as RegExpExecArray;
    year = Number(m[1]);
    grade = Number(m[2]);
    writeFileSync(file, await buildRosterTemplate({ newGrade: grade, sampleRows: STUDENTS }));
    await (app as Desktop).quit();
    app = null;
  });

  afterAll(async () => {
    await app?.quit();
    rmSync(work, { recursive: true, force: true });
    rmSync(dataHome, { recursive: true, force: true });
  });

  it('is never shown finished, and the same file finishes it', async () => {
    for (const at of [40, 151, 369]) {
      await start(at);
      await signIn();
      await pickAndUpload();
      // The program ends itself at that insert, half-way through the host's transaction.
      const a = app as Desktop;
      await a.waitFor(async () => programPids(corvilexBinary(), dataHome).length === 0, 60_000, `the program killed at student ${at}`);
      await a.quit();

      await start(null);
      await signIn();
      const shown = await stepOneAsShown();
      expect(shown.stepOne, `killed at ${at}`).toContain('아직 명단이 없습니다. 위에서 ① 양식을 받아 채운 뒤 ② 올리세요.');
      expect(shown.nextBar, `killed at ${at}`).toBe('');
      expect(shown.badge, `killed at ${at}`).toContain('미완료');
      expect(shown.stepTwo, `killed at ${at}`).toContain('아직 명단이 없습니다.');
      // Nothing of the cut-off upload is stored.
      expect(await (app as Desktop).invoke('students_list', { schoolYear: year, grade })).toEqual({ ok: true, value: [] });
      if (at === 151) await shot('upload-kill-after-restart-step2.png');
      await (app as Desktop).quit();
      app = null;
    }

    // The same file once more, nothing stopping it: the whole roster, step 1 done.
    await start(null);
    await signIn();
    await pickAndUpload();
    await css('#upload-result', 120_000);
    expect(await js<string>("return document.getElementById('upload-result').innerText")).toBe(
      `${STUDENTS}명 업로드 — 신규 ${STUDENTS} · 갱신 0 · 삭제 0`,
    );
    const shown = await stepOneAsShown();
    expect(shown.badge).not.toContain('미완료');
    expect(shown.badge).toContain('완료');
    await js("location.hash = '#/step1'");
    await (app as Desktop).waitFor(
      async () => (await js<string>("return document.querySelector('.next-step-bar')?.innerText ?? ''")).includes(`명단 ${STUDENTS}명을 올렸습니다.`),
      20_000,
      'the next-step bar',
    );
    // Four starts and three kills of the window: longer than one test's usual time on a busy machine.
  }, 600_000);

  it('says on the box that a refused upload left the roster as it was', async () => {
    const a = app as Desktop;
    await js("location.hash = '#/step1'");
    await a.answerDialogs([file]);
    await (await css('#upload-pick')).click();
    await css('#upload-pills', 60_000);
    // Meanwhile a student the preview counts on is gone.
    const before = (await a.invoke('students_list', { schoolYear: year, grade })) as { ok: true; value: Array<{ id: number; updatedAt: string }> };
    expect((await a.invoke('students_delete', { id: before.value[0].id })).ok).toBe(true);
    await (await css('#upload-run')).click();
    const failure = await css('#upload-failure', 60_000);
    expect(await failure.getText()).toBe('올리지 못했습니다 — 명단은 올리기 전 그대로입니다: 명단이 그 사이 바뀌었습니다 — 파일을 다시 골라 올려 주세요');
    const after = (await a.invoke('students_list', { schoolYear: year, grade })) as { ok: true; value: Array<{ id: number; updatedAt: string }> };
    expect(after.value).toEqual(before.value.slice(1));
    // The box previews again from what is stored: the missing student comes back as a new one.
    await a.waitFor(
      async () => (await js<string>("return document.getElementById('upload-pills')?.innerText ?? ''")).includes('신규 1'),
      20_000,
      'the preview from the stored roster',
    );
    for (const [w, h] of [[1280, 800], [1024, 700]]) {
      await resize(w, h);
      await shot(`upload-refused-${w}x${h}.png`);
    }
  });
});
