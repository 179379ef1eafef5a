// Step 2 in the real window, as a grade leader uses it: a generated roster
// uploaded through the real commands, then the student editor, confirming,
// handing out homeroom files and collecting one back — with screenshots of
// the list, the editor and both dialogs at 1280 x 800 and 1024 x 700.
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { By, Key, Origin, type WebElement } from 'selenium-webdriver';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { nativeApi } from '../api/client';
import type { Student, StudentUpsert } from '../api/types';
import { generateRoster } from '../engine/testing/roster';
import { toStudentUpsert } from '../roster/upsert';
import { readWorkbook, workbookBytes } from '../sheets/excel';
import { textLimitOf } from '../api/studentLimits';
import { formationYear } from '../api/time';
import { Desktop } from './harness/desktop';
import { pageTools } from './harness/page';
import { signInFirstRun } from './harness/roster';

const PASSWORD = 'Gyomu!2027';
const SCHOOL = '한빛초등학교';
const YEAR = formationYear();
const GRADE = 3;
const api = nativeApi;

describe('step 2 in the desktop program', () => {
  let app: Desktop;
  let folder = '';
  const ids = new Map<string, number>(); // "<class>-<order>" → stored id
  const css = async (selector: string, timeoutMs = 10_000) =>
    app.waitFor(async () => (await app.driver.findElements(By.css(selector)))[0], timeoutMs, selector);
  const gone = (selector: string) =>
    app.waitFor(async () => (await app.driver.findElements(By.css(selector))).length === 0, 10_000, `${selector} gone`);
  const { js, shot, resize, dismissToasts } = pageTools(() => app);
  const text = () => js<string>('return document.body.innerText');
  const students = () => api.studentsList(YEAR, GRADE);
  /**
   * Scrolls the list (laid out only around what its box shows) until the
   * student's row is there; false when the whole list has gone by without it.
   */
  const reveal = (id: number) =>
    app.driver.executeAsyncScript<boolean>(
      `const [id, done] = arguments;
       const wrap = document.querySelector('.s2-table-wrap');
       const find = () => document.querySelector('#s2-table tr[data-id="' + id + '"]');
       if (find()) { done(true); return; }
       wrap.scrollTop = 0;
       const step = () => {
         const r = find();
         if (r) { r.scrollIntoView({ block: 'nearest' }); done(true); return; }
         if (wrap.scrollTop + wrap.clientHeight >= wrap.scrollHeight - 1) { done(false); return; }
         wrap.scrollTop += Math.max(40, wrap.clientHeight / 2);
         requestAnimationFrame(() => requestAnimationFrame(step));
       };
       requestAnimationFrame(step);`,
      id,
    );
  const row = async (id: number) => {
    await app.waitFor(() => reveal(id), 10_000, `row ${id}`);
    return css(`#s2-table tr[data-id="${id}"]`);
  };
  const openEditor = async (id: number) => {
    await row(id);
    const cell = await css(`#s2-table tr[data-id="${id}"] td:nth-child(5)`);
    await js("arguments[0].scrollIntoView({ block: 'center' })", cell);
    await app.driver.actions().doubleClick(cell).perform();
    await css('#student-editor');
  };
  /** A listing in a fixed key order (the bridge does not keep the host's order). */
  const canonical = (list: object[]) =>
    JSON.stringify(list.map((x) => Object.fromEntries(Object.entries(x).sort(([a], [b]) => (a < b ? -1 : 1)))));
  const closeDialogs = async () => {
    for (const b of await app.driver.findElements(By.css('.modal-close'))) {
      try {
        await b.click();
      } catch {
        // closed with the one above it
      }
    }
    await gone('.modal');
  };
  const openStep2 = async () => {
    await js("location.hash = '#/dashboard'");
    await css('.dashboard-grid', 20_000);
    await js("location.hash = '#/step2'");
    await css('#s2-table tbody tr[data-id]', 20_000);
  };
  const signInAs = async (username: string, password: string) => {
    expect((await app.invoke('auth_logout')).ok).toBe(true);
    expect((await app.invoke('auth_login', { username, password })).ok).toBe(true);
    await app.reload();
    await openStep2();
  };
  /** Clears a field as a user does (to its end, then back over every character) and types. */
  const typeInto = async (el: WebElement, value: string) => {
    await el.click();
    const old = (await el.getAttribute('value')) ?? '';
    await el.sendKeys(Key.END, ...Array.from(old, () => Key.BACK_SPACE), value);
    await app.waitFor(async () => (await el.getAttribute('value')) === value, 5_000, `field reads ${value}`);
  };

  beforeAll(async () => {
    app = await Desktop.start();
    await app.driver.manage().setTimeouts({ pageLoad: 20_000, script: 60_000 });
    (globalThis as { webkit?: unknown }).webkit = {
      messageHandlers: {
        corvilex: { postMessage: (m: { command: string; args: Record<string, unknown> }) => app.invoke(m.command, m.args) },
      },
    };
    folder = mkdtempSync(join(tmpdir(), 'corvilex-step2-'));
    await signInFirstRun(app, SCHOOL);

    // A generated grade of 60 in three classes (and two students without a class),
    // added through the real commands with its requests and twins mapped to the new ids.
    const gen = generateRoster({ size: 60, grade: GRADE, schoolYear: YEAR, seed: 7 });
    const newId = new Map<number, number>();
    for (const s of gen.students) {
      const rec: StudentUpsert = { ...toStudentUpsert(s), prevClassName: null, twinIds: [], sameBanIds: [], diffBanIds: [], confirmed: false };
      newId.set(s.id, (await api.studentsAdd(YEAR, GRADE, rec)).id);
    }
    const map = (list: number[]) => list.map((x) => newId.get(x)!).filter((x) => x !== undefined);
    for (const s of gen.students) {
      if (s.twinIds.length + s.sameBanIds.length + s.diffBanIds.length === 0) continue;
      const id = newId.get(s.id)!;
      const stored = (await students()).find((x) => x.id === id)!;
      await api.studentsUpdate(id, { ...toStudentUpsert(stored), twinIds: map(s.twinIds), sameBanIds: map(s.sameBanIds), diffBanIds: map(s.diffBanIds) });
    }
    const clean = { guideScore: 0, guideNote: null, studyScore: 0, studyNote: null, specialEdu: false, specialNote: null, transferType: null, excluded: false };
    for (const s of await students()) ids.set(`${s.prevClassNo ?? '-'}-${s.prevClassOrder ?? '-'}`, s.id);
    // Class 1, numbers 1 to 5: two of them lack a note; class 2 number 1 is confirmed.
    const setup: Array<[string, Partial<StudentUpsert>]> = [
      ['1-1', clean],
      ['1-2', { ...clean, guideScore: 2 }],
      ['1-3', clean],
      ['1-4', { ...clean, specialEdu: true, specialNote: '특수교육' }],
      ['1-5', clean],
      ['2-1', { ...clean, confirmed: true }],
      ['2-3', clean],
    ];
    for (const [key, patch] of setup) {
      const stored = (await students()).find((x) => x.id === ids.get(key))!;
      await api.studentsUpdate(stored.id, { ...toStudentUpsert(stored), ...patch });
    }
    await app.reload(20_000, `localStorage.setItem('corvilex.scope', JSON.stringify({ schoolYear: ${YEAR}, grade: ${GRADE} }))`);
    await resize(1280, 800);
    await openStep2();
  });
  afterEach(async (ctx) => {
    if (ctx.task.result?.state === 'fail') await shot(`failed-${ctx.task.name.slice(0, 24)}.png`).catch(() => undefined);
  });
  afterAll(async () => {
    delete (globalThis as { webkit?: unknown }).webkit;
    await app?.quit();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  it('lists the grade and refuses a class number that is taken', async () => {
    const t = await text();
    expect(t).toContain(`✏️ ${SCHOOL} ${YEAR}년도 ${GRADE}학년 — 반배정정보 입력&확정`);
    expect(t).toContain('전체 60');
    expect(t).toContain('확정 1');
    // Every student is in the list: its rows are laid out as it scrolls, the last one at the bottom.
    const indexes = () => js<number[]>("return [...document.querySelectorAll('#s2-table tbody tr[data-index]')].map((r) => Number(r.dataset.index))");
    expect(Math.min(...(await indexes()))).toBe(0);
    await js("const w = document.querySelector('.s2-table-wrap'); w.scrollTop = w.scrollHeight");
    await app.waitFor(async () => Math.max(...(await indexes())) === 59, 5_000, 'the last row');
    await js("document.querySelector('.s2-table-wrap').scrollTop = 0");
    // The student lacking a note says so in its status cell.
    expect(await (await row(ids.get('1-2')!)).getText()).toContain('참고사항 없음');
    await shot('step2-list-1280x800.png');
    await (await css('.s2-search .btn-guide')).click();
    await app.waitForText('📖 2단계 반배정정보 입력&확정 — 사용가이드');
    await app.waitForText('학생마다 요청·균등 정보를 채우고, 모두 확정합니다.');
    await shot('step2-guide-1280x800.png');
    await closeDialogs();

    const all = await students();
    const name = (key: string) => all.find((s) => s.id === ids.get(key))!.name;
    await openEditor(ids.get('1-6')!);
    expect(await (await css('#editor-name')).getAttribute('value')).toBe(name('1-6'));
    // The text boxes take no more than the program stores.
    const boxes = { name: 'editor-name', phone: 'editor-phone', address: 'editor-address', guideNote: 'editor-guide-note', studyNote: 'editor-study-note', specialNote: 'editor-special-note', notes: 'editor-notes' } as const;
    expect(await js<number[]>('return arguments[0].map((id) => document.getElementById(id).maxLength)', Object.values(boxes))).toEqual(
      Object.keys(boxes).map((k) => textLimitOf(k as keyof typeof boxes)),
    );
    await typeInto(await css('#editor-order'), '7');
    await css('#editor-place-warn');
    await (await css('#btn-editor-save')).click();
    await app.waitForText(`1반 7번은 이미 ${name('1-7')} 학생입니다 — 번호를 확인하세요`);
    // Nothing was sent.
    expect((await students()).find((s) => s.id === ids.get('1-6'))!.prevClassOrder).toBe(6);
    await (await css('#btn-editor-close')).click();
    await gone('.modal');
  });

  it('confirms five students of whom two lack notes: three confirmed, the editor on the first of the two', async () => {
    await dismissToasts();
    await typeInto(await css('#s2-cls'), '1');
    await (await css('#s2-cls')).sendKeys(Key.ENTER);
    await app.waitFor(async () => (await js<number>("return document.querySelectorAll('#s2-table tbody tr[data-id]').length")) < 30, 10_000, 'class 1');
    for (const n of [1, 2, 3, 4, 5]) {
      await row(ids.get(`1-${n}`)!);
      const box = await css(`#s2-table tr[data-id="${ids.get(`1-${n}`)}"] input[type="checkbox"]`);
      await js("arguments[0].scrollIntoView({ block: 'center' })", box);
      await box.click();
    }
    expect(await (await css('#btn-s2-confirm')).getText()).toBe('✔ 확정 5');
    await (await css('#btn-s2-confirm')).click();
    await app.waitForText('참고사항이 비어 확정하지 않은 학생 2명 — 더블클릭해 채운 뒤 확정하세요: 1-2 ');
    await app.waitForText('3명 확정');
    await css('#student-editor');
    const all = await students();
    const byKey = (key: string) => all.find((s) => s.id === ids.get(key))!;
    expect(await (await css('#editor-name')).getAttribute('value')).toBe(byKey('1-2').name);
    expect([1, 2, 3, 4, 5].map((n) => byKey(`1-${n}`).confirmed)).toEqual([true, false, true, false, true]);
    // The missing note shows as an invalid field beside its level.
    expect(await (await css('#editor-guide-note')).getAttribute('class')).toContain('invalid');
    await (await css('#btn-editor-close')).click();
    await gone('.modal');
    await dismissToasts();
    await typeInto(await css('#s2-cls'), '');
    await (await css('#btn-s2-search')).click();
  });

  it('locks a confirmed student; an administrator unlocks it, a user cannot', async () => {
    const id = ids.get('2-1')!;
    await openEditor(id);
    await app.waitForText('확정된 학생');
    expect(await (await css('#btn-editor-unlock')).isEnabled()).toBe(true);
    expect(await app.driver.findElements(By.css('#btn-editor-save'))).toHaveLength(0);
    await shot('step2-editor-locked-1280x800.png');
    await (await css('#btn-editor-unlock')).click();
    await app.waitForText('확정을 해제했습니다 — 수정 후 저장하고, 목록에서 다시 확정하세요');
    await css('#btn-editor-save');
    expect((await students()).find((s) => s.id === id)!.confirmed).toBe(false);
    await shot('step2-editor-open-1280x800.png');
    // A twin chosen in the picker goes into the different-class requests.
    await (await css('#editor-twin')).click();
    await css('#picker-search');
    const partner = ids.get('3-1')!;
    await typeInto(await css('#picker-search'), '3-1');
    await (await css(`#picker-table tr[data-id="${partner}"] td:nth-child(2)`)).click();
    // A click beside the picker asks before it drops the changed choice; 취소 keeps the picker as it was.
    const clickBeside = () => app.driver.actions().move({ x: 4, y: 4, origin: Origin.VIEWPORT }).click().perform();
    await clickBeside();
    await app.waitForText('선택한 학생을 반영하지 않고 닫을까요?');
    await shot('step2-picker-ask-1280x800.png');
    await resize(1024, 700);
    await shot('step2-picker-ask-1024x700.png');
    await resize(1280, 800);
    await (await css('#btn-picker-keep')).click();
    await gone('#btn-picker-keep');
    expect(await (await css(`#picker-table tr[data-id="${partner}"]`)).getAttribute('class')).toContain('row-selected');
    await clickBeside();
    await (await css('#btn-picker-apply')).click();
    await gone('#picker-search');
    await css('#editor-twin-rule');
    await (await css('#btn-editor-save')).click();
    await app.waitForText('저장했습니다');
    await gone('.modal');
    const after = await students();
    const me = after.find((s) => s.id === id)!;
    const twin = after.find((s) => s.id === partner)!;
    expect([me.twinIds, twin.twinIds, me.confirmed]).toEqual([[partner], [id], false]);
    expect(me.id < twin.id ? me.diffBanIds : twin.diffBanIds).toContain(me.id < twin.id ? partner : id);

    // Confirmed again, then seen by a user who is not an administrator.
    await api.studentsSetConfirmed([id], true);
    const created = await app.invoke('users_create', { req: { username: 'teacher', password: 'first-pass', displayName: null, role: 'USER' } });
    expect(created.ok).toBe(true);
    expect((await app.invoke('auth_logout')).ok).toBe(true);
    expect((await app.invoke('auth_login', { username: 'teacher', password: 'first-pass' })).ok).toBe(true);
    expect((await app.invoke('auth_change_password', { current: 'first-pass', new: 'second-pass', hint: null })).ok).toBe(true);
    await app.reload();
    await openStep2();
    await openEditor(id);
    await app.waitForText('확정 해제는 관리자만 할 수 있습니다');
    const unlock = await css('#btn-editor-unlock');
    expect(await unlock.isEnabled()).toBe(false);
    expect(await js<string>("return document.querySelector('#btn-editor-unlock').parentElement.title")).toBe('확정 해제는 관리자만 할 수 있습니다');
    await (await css('#btn-editor-close')).click();
    await gone('.modal');
    await signInAs('admin', PASSWORD);
  });

  it('hands out three classes into a folder and collects one filled-in file back, twice', async () => {
    await dismissToasts();
    await (await css('#btn-s2-distribute')).click();
    await css('#distribute-dialog');
    await app.waitForText('현재 반이 없는 학생 2명(전입생 등)은 맡은 담임이 없어 배부 파일을 만들지 않습니다.');
    expect(await (await css('#btn-distribute-make')).getText()).toBe('3개 반 파일 만들기');
    await shot('step2-distribute-1280x800.png');
    // The workbooks are built by the spreadsheet library under the page's
    // content security policy; nothing it does may be refused.
    await js(
      "window.cspRefusals = []; document.addEventListener('securitypolicyviolation', (e) => window.cspRefusals.push(e.violatedDirective + ' ' + e.blockedURI));",
    );
    await app.answerDialogs([folder]);
    await (await css('#btn-distribute-make')).click();
    await app.waitForText('저장했습니다.', 60_000);
    await app.waitForText('3개 반 배부 파일 저장');
    expect(await js<string[]>('return window.cspRefusals')).toEqual([]);
    const names = readdirSync(folder).sort();
    expect(names).toEqual([1, 2, 3].map((c) => `${SCHOOL}_${YEAR}_신${GRADE}학년_반배정입력_현${c}반.xlsx`));
    await closeDialogs();

    // The homeroom teacher of class 2 fills the green cells and saves.
    const before = await students();
    const byKey = (key: string) => before.find((s) => s.id === ids.get(key))!;
    const path = join(folder, names[1]);
    const wb = await readWorkbook(new Uint8Array(readFileSync(path)));
    const sheet = wb.worksheets[0];
    const headers = new Map<string, number>();
    sheet.getRow(2).eachCell((cell, col) => headers.set(String(cell.value).split('\n')[0], col));
    sheet.getRow(3).eachCell((cell, col) => headers.set(`${String(sheet.getCell(2, col).value)}/${String(cell.value)}`, col));
    const colOf = (label: string) => [...headers].find(([h]) => h.startsWith(label))![1];
    const rowOf = (name: string, order: number) => {
      for (let r = 4; r <= sheet.rowCount; r++) if (sheet.getCell(r, 3).value === name && sheet.getCell(r, 2).value === order) return r;
      throw new Error(name);
    };
    const filled = byKey('2-3');
    const r = rowOf(filled.name, 3);
    sheet.getCell(r, colOf('균등1 생활지도 (고 3점 · 중 2점 · 저 1점)/점수')).value = '고(3점)';
    sheet.getCell(r, colOf('균등1 생활지도 (고 3점 · 중 2점 · 저 1점)/참고사항')).value = '교우 관계 지도';
    sheet.getCell(r, colOf('비고')).value = '축구부 — <b>주장</b>';
    writeFileSync(path, await workbookBytes(wb));

    const collect = async () => {
      await dismissToasts();
      await (await css('#btn-s2-collect')).click();
      await css('#collect-dialog');
      await app.answerDialogs([[path]]);
      await (await css('#btn-collect-pick')).click();
      await css('#collect-table');
      await app.waitForText('반영 준비됨', 30_000);
    };
    await collect();
    expect(await (await css('#btn-collect-apply')).getText()).toBe('1개 파일 반영');
    await shot('step2-collect-1280x800.png');
    await (await css('#btn-collect-apply')).click();
    await app.waitForText('반영이 끝났습니다.', 60_000);
    await shot('step2-collect-done-1280x800.png');
    // The remark is shown as text, tags and all.
    expect(await (await css('#collect-remarks')).getText()).toContain('축구부 — <b>주장</b>');
    await closeDialogs();
    await app.waitFor(async () => (await (await row(filled.id)).getText()).includes('고 · 교우 관계 지도'), 10_000, 'entries in the list');
    expect(await (await row(filled.id)).getText()).toContain('축구부 — <b>주장</b>');

    // The same file again: nothing changes, and the screen says so.
    const storedBefore = canonical(await students());
    const groupsBefore = canonical(await api.groupsList(YEAR, GRADE));
    await collect();
    await (await css('#btn-collect-apply')).click();
    await app.waitForText('반영이 끝났습니다.', 60_000);
    await css('#collect-unchanged');
    expect(canonical(await students())).toBe(storedBefore);
    expect(canonical(await api.groupsList(YEAR, GRADE))).toBe(groupsBefore);
    await closeDialogs();
  });

  it('lays out the list, the editor and both dialogs at 1024 x 700', async () => {
    await resize(1024, 700);
    // WebKitGTK keeps the wider layout across a live resize; a page laid out at this size is right.
    await app.reload();
    await openStep2();
    await shot('step2-list-1024x700.png');
    const locked: Student = (await students()).find((s) => s.confirmed)!;
    await openEditor(locked.id);
    await app.waitForText('확정된 학생');
    await shot('step2-editor-locked-1024x700.png');
    await (await css('#btn-editor-unlock')).click();
    await css('#btn-editor-save');
    await shot('step2-editor-open-1024x700.png');
    await (await css('#btn-editor-close')).click();
    await gone('.modal');
    await (await css('#btn-s2-distribute')).click();
    await css('#distribute-dialog');
    await shot('step2-distribute-1024x700.png');
    await closeDialogs();
    await (await css('#btn-s2-collect')).click();
    await css('#collect-dialog');
    await app.answerDialogs([[join(folder, readdirSync(folder).sort()[1])]]);
    await (await css('#btn-collect-pick')).click();
    await app.waitForText('반영 준비됨', 30_000);
    await shot('step2-collect-1024x700.png');
    await closeDialogs();
  });
});
