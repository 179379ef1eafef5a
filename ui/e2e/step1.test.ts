// Step 1 and the destruction page in the real window, as the grade leader
// uses them: template through the save dialog, upload through the open
// dialog, a re-upload that deletes, a homeroom file refused, unreadable and
// hostile files refused with their reasons, a user who may
// only look, and the grade destroyed (the page then names the backups and
// database copies that still hold the students).
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { defaultCaseConfig } from '../engine/config';
import { rosterListEntries } from '../sheets/blocks';
import { readWorkbook } from '../sheets/excel';
import { buildInputTemplate } from '../sheets/inputTemplate';
import { hostileFiles, rosterPackage } from '../sheets/testing/hostile';
import { Desktop } from './harness/desktop';
import { pageTools } from './harness/page';
import { signInFirstRun } from './harness/roster';

const PASSWORD = 'Gyomu!2027';

describe('upload page (step 1) and destruction page', () => {
  let app: Desktop;
  const work = mkdtempSync(join(tmpdir(), 'corvilex-step1-'));
  const { js, shot, resize } = pageTools(() => app);
  const css = async (selector: string, timeout = 10_000) =>
    app.waitFor(async () => (await app.driver.findElements(By.css(selector)))[0], timeout, selector);
  const textOf = async (selector: string) => (await css(selector)).getText();
  const click = async (selector: string) => (await css(selector)).click();
  const sizes = async (name: string) => {
    for (const [w, h] of [[1280, 800], [1024, 700]]) {
      await resize(w, h);
      await shot(`${name}-${w}x${h}.png`);
    }
  };
  const pills = () => js<string[]>("return [...document.querySelectorAll('#upload-pills .count-pill')].map((p) => p.innerText)");
  const go = async (hash: string) => {
    await js(`location.hash = '${hash}'`);
  };
  let year = 0;
  let grade = 0;

  beforeAll(async () => {
    app = await Desktop.start();
    await app.driver.manage().setTimeouts({ pageLoad: 20_000, script: 60_000 });
    await signInFirstRun(app, '한빛초등학교');
    await go('#/step1');
    const title = await textOf('.step1 .title-line');
    const m = /(\d{4})년도 (\d)학년/.exec(title)!;
    year = Number(m[1]);
    grade = Number(m[2]);
  });
  afterAll(async () => {
    await app?.quit();
  });

  it('downloads the template through the save dialog and uploads 120 students', async () => {
    await app.waitForText('아직 명단이 없습니다. 위에서 ① 양식을 받아 채운 뒤 ② 올리세요.');
    await click('#step1-template');
    await app.waitForText('📗 학년 전체 명단 양식 — 우리 학교가 쓰는 항목만');
    // An ordinary school is not offered the international columns.
    expect(await js<number>("return document.querySelectorAll('[data-key=engName]').length")).toBe(0);
    await click("input[name='template-examples'][value='120']");
    await sizes('step1-template');
    const template = join(work, 'roster.xlsx');
    // A cancelled save leaves the dialog open and stores no choice.
    await app.answerDialogs([null]);
    await click('#template-download');
    await app.waitFor(async () => (await textOf('#template-download')) === '명단 양식 내려받기', 10_000, 'save cancelled');
    expect(((await app.invoke('kv_list', { prefix: 'ui.templateColumns.' })) as { value: unknown[] }).value).toEqual([]);

    await app.answerDialogs([template]);
    await click('#template-download');
    await app.waitForText(`Template 저장: ${template}`, 20_000);
    const stored = (await app.invoke('kv_list', { prefix: 'ui.templateColumns.' })) as { value: Array<{ value: string }> };
    expect(JSON.parse(stored.value[0].value)).toMatchObject({ scoreMode: '성적' });

    // The test fills the names the school would type: the sample rows are already there;
    // one name is corrected in the file as a teacher would.
    const wb = await readWorkbook(new Uint8Array(readFileSync(template)));
    const sheet = wb.worksheets[0];
    expect(sheet.rowCount).toBeGreaterThanOrEqual(123);
    const filled = join(work, 'filled.xlsx');
    writeFileSync(filled, Buffer.from(await wb.xlsx.writeBuffer()));

    await app.answerDialogs([filled]);
    await click('#upload-pick');
    await css('#upload-pills');
    expect(await pills()).toEqual(['신규 120', '갱신 0', '삭제 0']);
    await sizes('step1-preview');
    await click('#upload-run');
    await app.waitFor(async () => (await js<string>("return document.querySelector('#upload-result')?.innerText ?? ''")).length > 0, 60_000, 'upload');
    expect(await textOf('#upload-result')).toBe('120명 업로드 — 신규 120 · 갱신 0 · 삭제 0');
    await app.waitFor(async () => (await js<string>("return document.querySelector('#step1-count')?.innerText ?? ''")).startsWith('120명 · 5개 반'), 10_000, 'count pill');
    // The list lays out only the rows near the screen; it holds all 120, the last one reached by scrolling.
    expect(await js<string>("return document.querySelector('#step1-table').getAttribute('aria-rowcount')")).toBe('121');
    await js("document.querySelector('#step1-table').scrollIntoView({ block: 'end' })");
    await app.waitFor(async () => js<boolean>(`return !!document.querySelector('#step1-table tr[aria-rowindex="121"][data-student]')`), 10_000, 'last row');
    await js("document.querySelector('.step1').scrollIntoView({ block: 'start' })");
    await sizes('step1-list');
  });

  it('Tab reaches the rows below the screen one by one, and Enter opens the focused student', async () => {
    const focusedRow = () => js<number>("return Number(document.activeElement?.getAttribute('aria-rowindex') ?? 0)");
    await js("document.querySelector('#step1-table tbody tr[data-student]').focus()");
    expect(await focusedRow()).toBe(2);
    // Well past the rows laid out at first; before each Tab, the row below the focused one is on the page.
    for (let row = 3; row <= 70; row++) {
      await app.waitFor(async () => js<boolean>(`return !!document.querySelector('#step1-table tr[aria-rowindex="${row}"]')`), 10_000, `row ${row}`);
      await app.driver.actions().sendKeys(Key.TAB).perform();
      expect(await focusedRow()).toBe(row);
    }
    expect(await js<number>("return document.querySelectorAll('#step1-table tbody tr[data-student]').length")).toBeLessThan(69);
    await app.driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();
    expect(await focusedRow()).toBe(69);
    const name = await js<string>('return document.activeElement.querySelector("b").textContent');
    await app.driver.actions().sendKeys(Key.ENTER).perform();
    await app.waitFor(async () => (await js<string>("return document.querySelector('#editor-name')?.value ?? ''")) === name, 10_000, 'editor');
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    await app.waitFor(async () => js<boolean>("return !document.querySelector('#editor-name')"), 10_000, 'editor closed');
    await js("document.querySelector('.step1').scrollIntoView({ block: 'start' })");
  });

  it('a re-upload that deletes a student waits for the acknowledgement', async () => {
    const wb = await readWorkbook(new Uint8Array(readFileSync(join(work, 'filled.xlsx'))));
    const sheet = wb.worksheets[0];
    sheet.spliceRows(4, 1);
    const fewer = join(work, 'fewer.xlsx');
    writeFileSync(fewer, Buffer.from(await wb.xlsx.writeBuffer()));

    await app.answerDialogs([fewer]);
    await click('#upload-pick');
    await app.waitFor(async () => (await pills()).join(' ') === '신규 0 갱신 119 삭제 1', 20_000, 'pills');
    expect(await (await css('#upload-run')).isEnabled()).toBe(false);
    expect(await textOf('#upload-ack')).toMatch(/^파일에 없는 1명이 삭제됩니다 \(입력한 배정 정보 포함\): \S+-1 \S+\. 학년 전체 명단이 맞으면 체크하세요/);
    await click('#upload-ack input');
    expect(await (await css('#upload-run')).isEnabled()).toBe(true);
    await click('#upload-run');
    await app.waitFor(async () => (await js<string>("return document.querySelector('#upload-result')?.innerText ?? ''")) === '119명 업로드 — 신규 0 · 갱신 119 · 삭제 1', 60_000, 'second upload');
  });

  it('refuses a homeroom file with the way to collect it', async () => {
    const students = ((await app.invoke('students_list', { schoolYear: year, grade })) as { value: never[] }).value;
    const homeroom = await buildInputTemplate({
      schoolName: '한빛초등학교', schoolYear: year, newGrade: grade, classLabel: '1', roster: rosterListEntries(students),
      dueNote: null, snapshot: true, students: [],
    });
    const path = join(work, 'homeroom.xlsx');
    writeFileSync(path, homeroom);
    await app.answerDialogs([path]);
    await click('#upload-pick');
    const refusal = await textOf('#upload-teacher-file');
    expect(refusal).toContain('이 파일은 담임 배부 파일');
    expect(refusal).toContain('입니다. 전체 명단으로 올리면 다른 반 학생이 지워집니다 — 2단계 입력확정의 [담임 취합]으로 반영하세요.');
    expect(await (await css('#upload-run')).isEnabled()).toBe(false);
  });

  it('an unreadable file says why beside its name, and the reason outlasts the toast', async () => {
    // The reading runs in the workbook worker (started when the page opened), which answers without an error.
    await js(`
      window.__workbookWorkers = { read: 0, ended: 0 };
      const post = Worker.prototype.postMessage;
      Worker.prototype.postMessage = function (data, ...rest) {
        if (data && data.bytes) window.__workbookWorkers.read++;
        return post.call(this, data, ...rest);
      };
      const end = Worker.prototype.terminate;
      Worker.prototype.terminate = function () {
        window.__workbookWorkers.ended++;
        return end.call(this);
      };`);
    const xls = join(work, '예전형식.xlsx');
    writeFileSync(xls, readFileSync(new URL('../sheets/corpus/roster.xls', import.meta.url)));
    await app.answerDialogs([xls]);
    await click('#upload-pick');
    const reason = '예전 엑셀 형식(.xls) 파일이라 읽지 못했습니다 — 엑셀에서 열어 [다른 이름으로 저장] → "Excel 통합 문서(*.xlsx)" 로 저장해 다시 올려 주세요.';
    await app.waitFor(async () => (await js<string>("return document.querySelector('#upload-read-error')?.innerText ?? ''")) === reason, 20_000, 'reason');
    await app.waitFor(async () => (await js<number>("return document.querySelectorAll('.toast').length")) === 0, 30_000, 'toast gone');
    expect(await textOf('#upload-read-error')).toBe(reason);
    expect(await textOf('#upload-pick')).toBe('📄 예전형식.xlsx');
    expect(await (await css('#upload-run')).isEnabled()).toBe(false);
    await sizes('step1-unreadable');

    // A file over the limit is refused from its size, unread.
    const big = join(work, '큰파일.xlsx');
    writeFileSync(big, Buffer.alloc(21 * 1024 * 1024));
    await app.answerDialogs([big]);
    await click('#upload-pick');
    await app.waitFor(async () => (await textOf('#upload-pick')) === '📄 큰파일.xlsx', 20_000, 'big file name');
    expect(await textOf('#upload-read-error')).toBe('엑셀 파일이 너무 큽니다 (20MB 까지) — 명단 시트만 남긴 새 파일로 저장해 다시 올려 주세요.');

    // Another file clears the reason.
    await app.answerDialogs([join(work, 'fewer.xlsx')]);
    await click('#upload-pick');
    await app.waitFor(async () => (await pills()).length > 0, 20_000, 'pills');
    expect(await js<number>("return document.querySelectorAll('#upload-read-error').length")).toBe(0);
    expect(await js('return window.__workbookWorkers')).toEqual({ read: 2, ended: 0 });
  });

  it('refuses a table of 2,000,000 texts and names the row and column of a 14,000,000-character cell', async () => {
    const strings = join(work, '글자많음.xlsx');
    writeFileSync(strings, await hostileFiles.sharedStrings());
    await app.answerDialogs([strings]);
    await click('#upload-pick');
    await app.waitFor(async () => (await textOf('#upload-pick')) === '📄 글자많음.xlsx', 20_000, 'file name');
    expect(await (await css('#upload-read-error', 120_000)).getText()).toBe(
      '엑셀 파일에 글자 칸이 너무 많습니다 (서로 다른 글자 200,000개 까지) — 명단 시트만 남긴 새 파일로 저장해 다시 올려 주세요.',
    );

    const cell = join(work, '긴칸.xlsx');
    writeFileSync(cell, await rosterPackage({ students: 10, address: '가'.repeat(14_000_000), newGrade: grade }));
    await app.answerDialogs([cell]);
    await click('#upload-pick');
    const errors = await (await css('#upload-errors', 120_000)).getText();
    expect(errors).toContain('3행: 주소 칸이 너무 깁니다 (14,000,000자) — 500자 이내로 줄여 주세요');
    expect(await (await css('#upload-run')).isEnabled()).toBe(false);
  });

  it('shows a user the roster but not the upload', async () => {
    expect((await app.invoke('users_create', { req: { username: 'damim', password: 'first-pass1', displayName: '담임', role: 'USER' } })).ok).toBe(true);
    await app.invoke('auth_logout');
    await app.invoke('auth_login', { username: 'damim', password: 'first-pass1' });
    await app.invoke('auth_change_password', { current: 'first-pass1', new: 'second-pass2', hint: null });
    await app.reload();
    await go('#/step1');
    await css('#upload-panel');
    expect(await textOf('#upload-panel .card-head')).toContain('관리자만');
    expect(await (await css('#upload-pick')).isEnabled()).toBe(false);
    expect(await js<number>("return document.querySelectorAll('#step1-reset').length")).toBe(0);
    // The destruction page is closed to users too.
    await go('#/destroy');
    await app.waitForText('파기는 관리자만 실행할 수 있습니다.');
    expect(await (await css('#destroy-phrase')).isEnabled()).toBe(false);
    await app.invoke('auth_logout');
    await app.invoke('auth_login', { username: 'admin', password: PASSWORD });
    await app.reload();
  });

  it('registers groups, refuses automatic names and warns about small and large groups', async () => {
    const caseA = { ...defaultCaseConfig('A'), classCount: 2 };
    expect((await app.invoke('banconfig_save', { schoolYear: year, grade, caseCode: 'A', configJson: JSON.stringify(caseA) })).ok).toBe(true);
    await go('#/step3');
    await click('#groups-register');
    const code = await css('#group-code');
    await code.sendKeys('다문화 학생 그룹');
    await click('#group-save');
    await app.waitForText('"다문화 학생 그룹" 는 업로드할 때 자동으로 만드는 그룹 이름입니다 — 다른 이름을 쓰세요');
    await code.clear();
    await code.sendKeys('운동부');
    await (await css('#group-desc')).sendKeys('축구부');
    await click('#group-save');
    await app.waitForText('등록했습니다. 대상 학생을 추가하세요');
    await app.waitForText('아래 표의 대상 학생 항목을 클릭하시면 대상학생을 수정할 수 있습니다.');
    await sizes('step3-editor');
    await click('#group-list');

    const ids = ((await app.invoke('students_list', { schoolYear: year, grade })) as { value: Array<{ id: number }> }).value.map((x) => x.id);
    const big = { groupCode: '리더십', description: null, memberIds: ids.slice(0, 3) };
    expect((await app.invoke('groups_create', { schoolYear: year, grade, group: big })).ok).toBe(true);
    await click('#groups-reload');
    await app.waitFor(async () => (await js<number>("return document.querySelectorAll('#groups-table tr[data-group]').length")) >= 2, 10_000, 'groups');
    const chipsOf = (code: string) =>
      js<string[]>(`return [...document.querySelectorAll('#groups-table tr[data-group="${code}"] .group-count .chip')].map((c) => c.innerText)`);
    expect(await chipsOf('운동부')).toEqual(['2명 미만']);
    expect(await chipsOf('리더십')).toEqual(['반 수(2) 초과']);
    expect(await js<string>(`return document.querySelector('#groups-table tr[data-group="리더십"] .group-count span[title]').title`)).toBe(
      '반 2개보다 많아 한 반에 2명까지는 같이 들어갑니다',
    );
    await sizes('step3-list');
  });

  it('destroys the grade only after the exact phrase', async () => {
    await go('#/destroy');
    await app.waitForText('학생 119명 (배정속성·확정 포함)');
    const phrase = `${year} ${grade}학년 파기`;
    expect(await textOf('#destroy-card code')).toBe(phrase);
    const input = await css('#destroy-phrase');
    await input.sendKeys(`${year} ${grade}학년 파기 `);
    expect(await (await css('#destroy-run')).isEnabled()).toBe(false);
    await input.sendKeys(Key.BACK_SPACE);
    expect(await (await css('#destroy-run')).isEnabled()).toBe(true);
    await sizes('destroy');

    // A backup made before, and a database copy an earlier restore kept: both
    // still hold the students after the wipe, and the page says so.
    expect(await app.invoke('backup_set_password', { password: 'usb-backup-2027' })).toMatchObject({ ok: true });
    expect(await app.invoke('backup_create')).toMatchObject({ ok: true });
    writeFileSync(join(app.dataDir, 'corvilex.db.pre-restore-20260301-101500'), 'an earlier database');
    await click('#destroy-run');
    await app.waitForText('파기 완료 — 학생 119명 및 관련 데이터 삭제', 30_000);
    const notice = await textOf('#wipe-leftovers');
    const today = await js<string>(
      "const d = new Date(); return d.getFullYear() + '-' + String(d.getMonth() + 1).padStart(2, '0') + '-' + String(d.getDate()).padStart(2, '0')",
    );
    expect(notice).toContain('⚠ 이 PC 에 지운 학생 자료가 든 파일이 남아 있습니다');
    expect(notice).toContain(`백업 파일(backups 폴더) 1개 — ${today} · 30일이 지나면 자동 삭제`);
    expect(notice).toMatch(/복원 전 DB 사본\(corvilex\.db\.pre-restore-…\) 1개 — \d{4}-\d{2}-\d{2} · 자동 삭제 안 됨/);
    expect(await js<string>('return location.hash')).toBe('#/destroy');
    await sizes('destroy-leftovers');

    // The folder button asks the host to open the data folder (answered here,
    // so no file manager starts on the test screen).
    await js(`const handler = window.webkit.messageHandlers.corvilex;
      const post = handler.postMessage.bind(handler);
      window.__opened = [];
      handler.postMessage = (m) => m.command === 'open_folder'
        ? (window.__opened.push(JSON.parse(m.args).path), Promise.resolve('{"ok":true,"value":null}'))
        : post(m);`);
    await click('#btn-wipe-leftovers-folder');
    await app.waitFor(async () => (await js<string[]>('return window.__opened')).length === 1, 10_000, 'open_folder');
    expect(await js<string[]>('return window.__opened')).toEqual([app.dataDir]);

    await click('#destroy-done-close');
    await app.waitFor(async () => (await js<string>('return location.hash')) === '#/dashboard', 10_000, 'dashboard');
    expect(((await app.invoke('students_list', { schoolYear: year, grade })) as { value: unknown[] }).value).toEqual([]);
  });
});
