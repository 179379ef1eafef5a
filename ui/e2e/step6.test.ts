// Step 6 in the real window, as a grade leader adjusts a result: a generated
// grade run through the real engine and stored through the real commands,
// then moves by digit key (a broken request asks first), a suggested swap,
// undo, incoming students, the finder, the save as a new run, and a
// confirmed run that opens locked — with screenshots at 1280 x 800 and 1024 x 700.
import { By, Key, type WebElement } from 'selenium-webdriver';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { nativeApi } from '../api/client';
import type { Student, StudentUpsert } from '../api/types';
import { defaultCaseConfig } from '../engine/config';
import type { StudentToBan } from '../engine/classMap';
import { isRegular } from '../engine/students';
import { buildRunSaveRequest, readStudentToBan } from '../engine/result';
import { runAssignment } from '../engine/run';
import { generateRoster } from '../engine/testing/roster';
import { toStudentUpsert } from '../roster/upsert';
import { textLimitOf } from '../api/studentLimits';
import { formationYear } from '../api/time';
import { Desktop } from './harness/desktop';
import { pageTools } from './harness/page';
import { chooseGrade, loadRoster, signInFirstRun } from './harness/roster';

const SCHOOL = '한빛초등학교';
const YEAR = formationYear();
const GRADE = 3;
const api = nativeApi;

describe('step 6 in the desktop program', () => {
  let app: Desktop;
  let runA = 0;
  let pair: [Student, Student];
  const css = async (selector: string, timeoutMs = 10_000) =>
    app.waitFor(async () => (await app.driver.findElements(By.css(selector)))[0], timeoutMs, selector);
  const gone = (selector: string) =>
    app.waitFor(async () => (await app.driver.findElements(By.css(selector))).length === 0, 10_000, `${selector} gone`);
  const { js, shot, resize, dismissToasts } = pageTools(() => app);
  const students = () => api.studentsList(YEAR, GRADE);
  const card = (id: number) => css(`#adj-card-${id}`);
  /** The class the board shows a student in (0 for the unplaced column). */
  const boardClass = (id: number) =>
    js<number>(`const c = document.getElementById('adj-card-${id}')?.closest('.adj-col'); return c ? Number(c.dataset.ban || 0) : -1`);
  const changed = () => js<string>("return document.querySelector('#btn-adj-save .adj-badge')?.textContent ?? '0'");
  const pressKeys = (...keys: string[]) => app.driver.actions().sendKeys(...keys).perform();
  const ctrl = (key: string) => app.driver.actions().keyDown(Key.CONTROL).sendKeys(key).keyUp(Key.CONTROL).perform();
  const pick = async (id: number) => {
    const el = await card(id);
    await js("arguments[0].scrollIntoView({ block: 'center' })", el);
    await el.click();
    await app.waitFor(async () => (await el.getAttribute('aria-pressed')) === 'true', 5_000, `card ${id} selected`);
  };
  const typeInto = async (el: WebElement, value: string) => {
    await el.click();
    const old = (await el.getAttribute('value')) ?? '';
    await el.sendKeys(Key.END, ...Array.from(old, () => Key.BACK_SPACE), value);
  };
  const openStep6 = async (search = '') => {
    await js("location.hash = '#/dashboard'");
    await css('.dashboard-grid', 20_000);
    await js(`location.hash = '#/step6${search}'`);
    await css('#adj-board .adj-card', 20_000);
  };

  beforeAll(async () => {
    app = await Desktop.start();
    await app.driver.manage().setTimeouts({ pageLoad: 20_000, script: 60_000 });
    (globalThis as { webkit?: unknown }).webkit = {
      messageHandlers: {
        corvilex: { postMessage: (m: { command: string; args: Record<string, unknown> }) => app.invoke(m.command, m.args) },
      },
    };
    await signInFirstRun(app, SCHOOL);

    // A generated grade of 60, added through the real commands without its
    // requests; then one same-class pair that the engine keeps together.
    const gen = generateRoster({ size: 60, grade: GRADE, schoolYear: YEAR, seed: 11 });
    for (const s of gen.students) {
      const rec: StudentUpsert = {
        ...toStudentUpsert(s),
        prevClassName: null,
        twinIds: [],
        sameBanIds: [],
        diffBanIds: [],
        transferType: null,
        excluded: false,
        confirmed: true,
      };
      await api.studentsAdd(YEAR, GRADE, rec);
    }
    let all = await students();
    const [a, b] = all.filter((s) => s.prevClassNo === 1);
    await api.studentsUpdate(a.id, { ...toStudentUpsert(a), sameBanIds: [b.id] });
    all = await students();
    pair = [all.find((s) => s.id === a.id)!, b];

    // Case A: a draft run made by the engine in this process, saved through the bridge.
    const configA = defaultCaseConfig('A', 3);
    const outA = runAssignment(all, [], configA);
    expect(outA.mapping[String(a.id)]).toBe(outA.mapping[String(b.id)]);
    runA = (
      await api.runsSave(buildRunSaveRequest({ schoolYear: YEAR, grade: GRADE, schoolName: SCHOOL, label: 'CASE A 자동배정', note: null, run: outA }))
    ).id;
    // Case B: a confirmed run (kept from an earlier version of the program).
    const outB = runAssignment(all, [], defaultCaseConfig('B', 4));
    const runB = await api.runsSave(
      buildRunSaveRequest({ schoolYear: YEAR, grade: GRADE, schoolName: SCHOOL, label: 'CASE B 자동배정', note: null, run: outB }),
    );
    await api.runsConfirm(runB.id);

    await app.reload(20_000, `localStorage.setItem('corvilex.scope', JSON.stringify({ schoolYear: ${YEAR}, grade: ${GRADE} }))`);
    await resize(1280, 800);
    await openStep6();
  });
  afterEach(async (ctx) => {
    if (ctx.task.result?.state === 'fail') await shot(`step6-failed-${ctx.task.name.slice(0, 24)}.png`).catch(() => undefined);
  });
  afterAll(async () => {
    delete (globalThis as { webkit?: unknown }).webkit;
    await app?.quit();
  });

  it('moves by digit key, asking first when a same-class request breaks; swaps through a suggestion; undoes', async () => {
    const [a, b] = pair;
    const from = await boardClass(a.id);
    const to = from === 1 ? 2 : 1;
    await pick(a.id);
    await shot('step6-selected-1280x800.png');
    await pressKeys(String(to));
    await css('.modal');
    await app.waitForText('이대로 옮길까요?');
    await app.waitForText(`같은반 요청 상대 ${b.name}`);
    await shot('step6-move-question-1280x800.png');
    // Cancelling changes nothing.
    await (await app.driver.findElement(By.xpath("//div[@class='modal']//button[text()='취소']"))).click();
    await gone('.modal');
    expect(await boardClass(a.id)).toBe(from);
    expect(await js<boolean>("return document.getElementById('btn-adj-undo').disabled")).toBe(true);
    // Asked again and confirmed, the student moves; the focus stayed on its card.
    expect(await js<string>('return document.activeElement.id')).toBe(`adj-card-${a.id}`);
    await pressKeys(String(to));
    await (await app.driver.findElement(By.xpath("//button[text()='그래도 옮기기']"))).click();
    await gone('.modal');
    await app.waitFor(async () => (await boardClass(a.id)) === to, 5_000, 'moved');
    expect(await changed()).toBe('1');
    // A digit above the class count does nothing.
    await pressKeys('5');
    expect(await boardClass(a.id)).toBe(to);

    // A suggested swap for a student of another class, reached with the keyboard.
    const all = await students();
    const other = all.find((s) => s.id !== a.id && s.id !== b.id && s.sameBanIds.length === 0);
    let swapped = false;
    for (const s of all.filter((x) => x.id !== a.id && x.id !== b.id)) {
      await pick(s.id);
      const partners = await js<number[]>(
        "return [...document.querySelectorAll('.adj-swap')].map((b) => Number(b.parentElement.querySelector('.adj-card').dataset.id))",
      );
      const partner = partners.find((id) => id !== a.id && id !== b.id);
      if (partner === undefined) continue;
      await shot('step6-swap-hints-1280x800.png');
      const button = await css(`#adj-card-${partner} + .adj-swap`);
      const before = [await boardClass(s.id), await boardClass(partner)];
      await js('arguments[0].focus()', button);
      await pressKeys(Key.ENTER);
      await app.waitForText('맞바꿈');
      expect([await boardClass(s.id), await boardClass(partner)]).toEqual([before[1], before[0]]);
      expect(await changed()).toBe('3');
      // Undo with Ctrl+Z takes the swap back.
      await js('document.activeElement.blur()');
      await ctrl('z');
      await app.waitFor(async () => (await changed()) === '1', 5_000, 'undone');
      expect([await boardClass(s.id), await boardClass(partner)]).toEqual(before);
      swapped = true;
      break;
    }
    expect(swapped).toBe(true);
    expect(other).toBeDefined();
    // Escape lets go of the selection.
    await pressKeys(Key.ESCAPE);
    await app.waitForText('없음 — 학생 카드를 클릭하세요');
    await dismissToasts();
  });

  it('moves a student by dragging its card onto another class', async () => {
    const all = await students();
    const s = all.find((x) => x.id !== pair[0].id && x.id !== pair[1].id && x.sameBanIds.length === 0 && x.diffBanIds.length === 0)!;
    const from = await boardClass(s.id);
    const to = from === 3 ? 2 : 3;
    // WebKitWebDriver's pointer does not start an HTML5 drag, so the page gets
    // the events a drag sends, carrying one data transfer from start to drop.
    const dropped = await js<boolean>(
      `const [card, ban] = arguments;
       const column = document.querySelector('.adj-col[data-ban="' + ban + '"]');
       const data = new DataTransfer();
       card.dispatchEvent(new DragEvent('dragstart', { bubbles: true, cancelable: true, dataTransfer: data }));
       const over = new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: data });
       column.dispatchEvent(over);
       column.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data }));
       card.dispatchEvent(new DragEvent('dragend', { bubbles: true, dataTransfer: data }));
       return over.defaultPrevented;`,
      await card(s.id),
      to,
    );
    expect(dropped).toBe(true);
    const asked = await app.waitFor(
      async () => ((await boardClass(s.id)) === to ? 'moved' : (await app.driver.findElements(By.css('.modal'))).length > 0 ? 'asked' : null),
      5_000,
      'dropped',
    );
    if (asked === 'asked') {
      await (await app.driver.findElement(By.xpath("//button[text()='그래도 옮기기']"))).click();
      await gone('.modal');
    }
    await app.waitFor(async () => (await boardClass(s.id)) === to, 5_000, 'moved by the drop');
    expect(await changed()).toBe('2');
    await js('document.activeElement.blur()');
    await ctrl('z');
    await app.waitFor(async () => (await changed()) === '1', 5_000, 'one move left');
    expect(await boardClass(s.id)).toBe(from);
  });

  it('finds "2-1" and a name prefix; Enter picks and selects on the board', async () => {
    const finder = await css('#stu-find');
    await typeInto(finder, '2-1');
    const labels = (await app.waitFor(async () => {
      const l = await js<string[]>("return [...document.querySelectorAll('.stu-find-list .student-id')].map((e) => e.textContent)");
      return l.length > 0 ? l : null;
    }, 5_000, 'matches')) as string[];
    expect(labels.length).toBeGreaterThan(1);
    for (const l of labels) expect(l === '2-1' || /^2-1\d$/.test(l)).toBe(true);
    expect(labels).toContain('2-1');
    await shot('step6-finder-1280x800.png');
    const all = await students();
    const target = all.find((s) => s.prevClassNo === 2 && s.prevClassOrder === 3)!;
    const prefix = target.name.slice(0, 2);
    await typeInto(finder, prefix);
    await app.waitFor(
      async () => (await js<string>("return document.querySelector('.stu-find-list')?.innerText ?? ''")).includes(target.name),
      5_000,
      'name prefix',
    );
    // Arrow down to the target, then Enter.
    const names = await js<string[]>("return [...document.querySelectorAll('.stu-find-list .stu-find-name')].map((e) => e.textContent)");
    const labelsNow = await js<string[]>("return [...document.querySelectorAll('.stu-find-list .student-id')].map((e) => e.textContent)");
    const at = labelsNow.findIndex((l, i) => l === '2-3' && names[i] === target.name);
    expect(at).toBeGreaterThanOrEqual(0);
    await finder.sendKeys(...Array.from({ length: at }, () => Key.ARROW_DOWN), Key.ENTER);
    await app.waitFor(async () => (await (await card(target.id)).getAttribute('aria-pressed')) === 'true', 5_000, 'picked');
    // Names matching the query are marked on the board.
    expect(await js<number>("return document.querySelectorAll('.adj-name.marked').length")).toBeGreaterThan(0);
    await (await css('.stu-find-clear')).click();
    // The clear button empties the box through the page's own state: type only once it has.
    await app.waitFor(async () => (await finder.getAttribute('value')) === '', 5_000, 'finder cleared');
    await typeInto(finder, '없는학생');
    await app.waitForText('"없는학생" — 맞는 학생이 없습니다');
    await finder.sendKeys(Key.ESCAPE);
    expect(await finder.getAttribute('value')).toBe('');
    await pressKeys(Key.ESCAPE);
  });

  it('adds an incoming student with "3반" and refuses a taken number', async () => {
    await dismissToasts();
    await (await css('#btn-adj-incoming')).click();
    await css('#inc-name');
    // The text boxes take no more than the program stores.
    expect(await js<number[]>("return ['inc-name', 'inc-class', 'inc-birth', 'inc-phone'].map((id) => document.getElementById(id).maxLength)")).toEqual(
      (['name', 'prevClassName', 'birthDate', 'phone'] as const).map(textLimitOf),
    );
    await (await css('#inc-name')).sendKeys('전학온');
    await (await css('#inc-class')).sendKeys('3반');
    await js("const s = document.getElementById('inc-ban'); s.focus()");
    await (await css('#inc-ban')).sendKeys('나');
    await shot('step6-incoming-1280x800.png');
    await (await css('#btn-incoming-add')).click();
    await app.waitForText('전입생 전학온 추가 — 나반');
    await gone('.modal');
    const added = (await students()).find((s) => s.name === '전학온')!;
    expect(added).toMatchObject({ prevClassNo: 3, prevClassName: null, prevClassOrder: null, notes: '전입생', confirmed: true });
    await app.waitFor(async () => (await boardClass(added.id)) === 2, 10_000, 'placed in 나반');
    expect(await changed()).toBe('2');
    // The undo stack was emptied by the addition.
    expect(await js<boolean>("return document.getElementById('btn-adj-undo').disabled")).toBe(true);

    const taken = (await students()).find((s) => s.prevClassNo === 1 && s.prevClassOrder === 2)!;
    await (await css('#btn-adj-incoming')).click();
    await (await css('#inc-name')).sendKeys('또전학');
    await (await css('#inc-class')).sendKeys('1');
    await (await css('#inc-order')).sendKeys('2');
    await (await css('#inc-order')).sendKeys(Key.ENTER);
    await app.waitForText(`1반 2번은 이미 ${taken.name} 학생입니다 — 다른 학교에서 왔으면 현재반·번호를 비워 두세요`);
    expect((await students()).some((s) => s.name === '또전학')).toBe(false);
    await (await app.driver.findElement(By.xpath("//div[@class='modal']//button[text()='취소']"))).click();
    await gone('.modal');
  });

  it('saves with Ctrl+S as a new run and removes the draft it came from', async () => {
    const expected: StudentToBan = await js<StudentToBan>(
      `const out = {}; document.querySelectorAll('.adj-col').forEach((c) => { const ban = Number(c.dataset.ban || 0); if (ban) c.querySelectorAll('.adj-card').forEach((k) => { out[k.dataset.id] = ban; }); }); return out;`,
    );
    await dismissToasts();
    await js('document.activeElement.blur()');
    await ctrl('s');
    await app.waitForText('조정 결과를 저장했습니다', 15_000);
    const runs = await api.runsList(YEAR, GRADE);
    expect(runs.some((r) => r.id === runA)).toBe(false);
    const newest = runs.find((r) => r.caseCode === 'A')!;
    expect(newest).toMatchObject({ label: 'CASE A 조정 저장', note: `이력 #${runA} 조정`, status: 'DRAFT' });
    const detail = await api.runsGet(newest.id);
    expect(readStudentToBan(detail.resultJson)).toEqual(expected);
    expect(JSON.parse(detail.resultJson).warnings.at(-1)).toBe('수동 조정됨');
    // The page now shows the new run, with nothing unsaved.
    await app.waitFor(async () => (await changed()) === '0', 10_000, 'clean after save');
    await shot('step6-saved-1280x800.png');
    await resize(1024, 700);
    await shot('step6-board-1024x700.png');
    await pick(pair[1].id);
    await shot('step6-selected-1024x700.png');
    await pressKeys(Key.ESCAPE);
    await resize(1280, 800);
  });

  it('opens a confirmed run locked, from an address that picks a student of case B', async () => {
    const someone = (await students())[5];
    await openStep6(`?pick=${someone.id}&case=B`);
    await css('#adj-locked');
    await app.waitForText('예전 버전에서 확정한 결과');
    expect(await js<string>("return document.getElementById('adj-case').value")).toBe('B');
    await app.waitFor(async () => (await (await card(someone.id)).getAttribute('aria-pressed')) === 'true', 5_000, 'picked from the address');
    expect(await js<string>('return location.hash')).toBe('#/step6');
    const from = await boardClass(someone.id);
    // The digit is refused; Escape after it lets go of the selection, so once
    // the selection is gone the digit has been handled too.
    await pressKeys(from === 1 ? '2' : '1', Key.ESCAPE);
    await app.waitForText('없음 — 학생 카드를 클릭하세요');
    expect(await boardClass(someone.id)).toBe(from);
    for (const id of ['btn-adj-save', 'btn-adj-undo', 'btn-adj-incoming']) {
      expect(await js<boolean>(`return document.getElementById('${id}').disabled`)).toBe(true);
    }
    expect(await js<boolean>("return document.querySelector('.adj-card').draggable")).toBe(false);
    await shot('step6-locked-1280x800.png');
    await resize(1024, 700);
    await shot('step6-locked-1024x700.png');
    await resize(1280, 800);
  });

  it('shows whole names on 14 classes at 1024 x 700, reaches classes 10-14 by two digits, and scrolls sideways', async () => {
    // A grade of 400 in 14 classes; long names on students whose cards carry badges.
    const roster = generateRoster({ size: 400, grade: 4, schoolYear: YEAR, seed: 5 });
    const outside = new Set(roster.students.filter((x) => x.excluded || !isRegular(x)).map((x) => x.id));
    for (const x of roster.students) {
      x.sameBanIds = x.sameBanIds.filter((id) => !outside.has(id));
      x.diffBanIds = x.diffBanIds.filter((id) => !outside.has(id));
    }
    const long = ['남궁예은솔', '황보민준서', '제갈하늘빛', '알렉산드라', '응우옌티투'];
    const badged = roster.students.filter((x) => x.guideScore > 0 || x.studyScore > 0 || x.specialEdu || !isRegular(x));
    badged.slice(0, 40).forEach((x, i) => (x.name = i % 3 === 0 ? long[i % long.length] : long[i % long.length].slice(0, 4) + String.fromCharCode(0xac00 + i)));
    const loaded = await loadRoster(app, YEAR, 4, roster);
    const config = defaultCaseConfig('A', 14);
    const out = runAssignment(loaded.students, loaded.groups, config);
    await api.runsSave(buildRunSaveRequest({ schoolYear: YEAR, grade: 4, schoolName: SCHOOL, label: 'CASE A 자동배정', note: null, run: out }));
    await chooseGrade(app, 4);
    await openStep6();
    await app.waitFor(async () => (await js<number>("return document.querySelectorAll('.adj-card').length")) >= 400, 20_000, 'all cards');
    await app.waitForText('카드 보는 법');
    await app.waitForText('학생을 클릭하면 →');

    // No name is cut: each name's text box is whole and inside its card.
    const cutNames = () =>
      js<string[]>(
        `return [...document.querySelectorAll('#adj-board .adj-card')].flatMap((c) => {
           const n = c.querySelector('.adj-name'); const a = n.getBoundingClientRect(); const b = c.getBoundingClientRect();
           return n.scrollWidth > n.clientWidth + 1 || a.left < b.left - 1 || a.right > b.right + 1 ? [n.textContent] : [];
         })`,
      );
    for (const [w, h] of [
      [1024, 700],
      [1280, 800],
    ]) {
      await resize(w, h);
      expect(await cutNames()).toEqual([]);
      await shot(`step6-14-classes-${w}x${h}.png`);
    }
    await resize(1024, 700);
    // The board scrolls sideways, and its scroll is reached from the keyboard.
    const scroll = () => js<{ left: number; room: number }>("const b = document.getElementById('adj-board'); return { left: b.scrollLeft, room: b.scrollWidth - b.clientWidth }");
    expect((await scroll()).room).toBeGreaterThan(0);
    await js("document.getElementById('adj-board').focus()");
    await pressKeys(Key.ARROW_RIGHT, Key.ARROW_RIGHT, Key.ARROW_RIGHT);
    await app.waitFor(async () => (await scroll()).left > 0, 5_000, 'scrolled sideways by key');
    await app.waitFor(
      async () => (await scroll()).left === 0 || (await pressKeys(Key.ARROW_LEFT).then(() => false)),
      10_000,
      'scrolled back',
    );

    // 1 then 2 moves to class 12, whose column is brought into view with the card.
    const mover = loaded.students.find((x) => isRegular(x) && out.mapping[String(x.id)] === 1 && x.sameBanIds.length + x.diffBanIds.length === 0)!;
    await pick(mover.id);
    await pressKeys('1', '2');
    const settle = async (ban: number) => {
      const r = await app.waitFor(
        async () => ((await boardClass(mover.id)) === ban ? 'moved' : (await app.driver.findElements(By.css('.modal'))).length > 0 ? 'asked' : null),
        5_000,
        `class ${ban}`,
      );
      if (r === 'asked') {
        await (await app.driver.findElement(By.xpath("//button[text()='그래도 옮기기']"))).click();
        await gone('.modal');
      }
      await app.waitFor(async () => (await boardClass(mover.id)) === ban, 5_000, `in class ${ban}`);
    };
    await settle(12);
    const inView = () =>
      js<boolean>(
        `const c = document.getElementById('adj-card-${mover.id}').getBoundingClientRect(); const b = document.getElementById('adj-board').getBoundingClientRect();
         return c.left >= b.left - 1 && c.right <= b.right + 1 && c.top >= b.top - 1 && c.bottom <= b.bottom + 1`,
      );
    await app.waitFor(inView, 5_000, 'moved card in view');
    await shot('step6-14-classes-moved-1024x700.png');
    // 1 alone waits for a second digit, then stands for the first class.
    await pressKeys('1');
    await settle(1);
    await app.waitFor(inView, 5_000, 'card back in view');
    await js('document.activeElement.blur()');
    await ctrl('z');
    await ctrl('z');
    await app.waitFor(async () => (await changed()) === '0', 5_000, 'both undone');
    await pressKeys(Key.ESCAPE);
    await resize(1280, 800);
  });
});
