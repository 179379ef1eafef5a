// The adjustment page in the real window, for a 400-student grade in 13
// classes and a 1,000-student grade in 30: each action is started inside the
// page and timed until the first frame painted after its result is on screen
// (the check runs in an animation frame; the clock stops in the task after
// that frame's paint). Opening the page, a letter typed in the finder,
// picking a card, a move by digit key (and its confirmation when it asks),
// a suggested swap, undo, and at the end a double click through WebDriver's
// pointer after all of these, which must open the student editor.
//
//   CORVILEX_BIN=<build/corvilex> xvfb-run -a npm run bench:step6 -- [repeats] [sizes…]
//   e.g. npm run bench:step6 -- 5 400x13 1000x30
import { loadavg } from 'node:os';
import { By } from 'selenium-webdriver';
import { configJsonText, buildRunSaveRequest } from '../../engine/result';
import { defaultCaseConfig } from '../../engine/config';
import { formationYear } from '../../api/time';
import { isRegular } from '../../engine/students';
import { runAssignment } from '../../engine/run';
import { generateRoster } from '../../engine/testing/roster';
import { Desktop } from '../harness/desktop';
import { chooseGrade, loadRoster, signInFirstRun } from '../harness/roster';

const YEAR = formationYear();

interface Timing {
  ms: number;
  /** Longest gap between two timer ticks meanwhile: how long the page did not answer. */
  gap: number;
}

const SETUP = `
  const card = (id) => document.getElementById('adj-card-' + id);
  const banOf = (id) => { const c = card(id)?.closest('.adj-col'); return c ? Number(c.dataset.ban || 0) : -1; };
  const changed = () => Number(document.querySelector('#btn-adj-save .adj-badge')?.textContent ?? '0');
`;

/**
 * Runs `action` in the page and waits until `cond` holds in an animation
 * frame; the time is taken in the task after that frame. Both are script
 * text evaluated in the page (no eval: the page's policy forbids it).
 */
function timed(app: Desktop, action: string, cond: string, timeoutMs = 30_000): Promise<Timing> {
  return app.driver.executeAsyncScript<Timing>(
    `const done = arguments[arguments.length - 1];
     ${SETUP}
     let last = performance.now(), gap = 0, finished = false;
     const tick = () => { if (finished) return; const now = performance.now(); gap = Math.max(gap, now - last); last = now; setTimeout(tick, 10); };
     const t0 = performance.now();
     setTimeout(tick, 10);
     ${action};
     const frame = () => requestAnimationFrame(() => {
       if (performance.now() - t0 > ${timeoutMs}) { finished = true; done({ ms: -1, gap }); return; }
       if (${cond}) setTimeout(() => { finished = true; const now = performance.now(); done({ ms: now - t0, gap: Math.max(gap, now - last) }); });
       else frame();
     });
     frame();`,
  );
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function line(name: string, list: Timing[]): string {
  const ok = list.filter((t) => t.ms >= 0);
  if (ok.length === 0) return `  ${name.padEnd(22)} no answer within 30 s`;
  const ms = ok.map((t) => t.ms);
  return (
    `  ${name.padEnd(22)} median ${median(ms).toFixed(0).padStart(5)} ms  ` +
    `(${ms.map((m) => m.toFixed(0)).join(', ')})  longest stall ${Math.max(...ok.map((t) => t.gap)).toFixed(0)} ms` +
    (ok.length < list.length ? `  ${list.length - ok.length} without answer` : '')
  );
}


async function benchSize(app: Desktop, size: number, k: number, grade: number, repeats: number): Promise<void> {
  await chooseGrade(app, grade);
  const roster = generateRoster({ size, schoolYear: YEAR, grade, seed: 7 });
  const outside = new Set(roster.students.filter((s) => s.excluded || !isRegular(s)).map((s) => s.id));
  for (const s of roster.students) {
    s.sameBanIds = s.sameBanIds.filter((id) => !outside.has(id));
    s.diffBanIds = s.diffBanIds.filter((id) => !outside.has(id));
  }
  const loaded = await loadRoster(app, YEAR, grade, roster);
  const config = { ...defaultCaseConfig('A', k), criterion: 'GRADE' };
  const saved = await app.invoke('banconfig_save', { schoolYear: YEAR, grade, caseCode: 'A', configJson: configJsonText(config) });
  if (!saved.ok) throw new Error(JSON.stringify(saved.error));
  const outcome = runAssignment(loaded.students, loaded.groups, config);
  const req = buildRunSaveRequest({ schoolYear: YEAR, grade, schoolName: '벤치초등학교', label: 'CASE A 자동배정', note: null, run: outcome });
  const run = await app.invoke('runs_save', { req });
  if (!run.ok) throw new Error(JSON.stringify(run.error));
  const cards = loaded.students.length;

  const t: Record<string, Timing[]> = { open: [], type: [], pick: [], moveKey: [], moveConfirm: [], swap: [], undo: [], dblclickEvent: [] };
  for (let i = 0; i < repeats; i++) {
    await app.driver.executeScript("location.hash = '#/dashboard'");
    await app.waitFor(async () => (await app.driver.findElements(By.css('.dashboard-grid'))).length > 0, 20_000, 'dashboard');
    t.open.push(await timed(app, "location.hash = '#/step6'", `document.querySelectorAll('#adj-board .adj-card').length >= ${cards}`));
  }

  // Letters typed in the finder, one at a time: a name's first two syllables, then cleared.
  const name = loaded.students[Math.floor(cards / 3)].name;
  for (let i = 0; i < repeats; i++) {
    for (const q of [name.slice(0, 1), name.slice(0, 2)]) {
      t.type.push(
        await timed(
          app,
          `const el = document.getElementById('stu-find'); el.focus();
           Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, ${JSON.stringify(q)});
           el.dispatchEvent(new Event('input', { bubbles: true }))`,
          `document.querySelector('.stu-find-list') && [...document.querySelectorAll('.stu-find-list .stu-find-name')].every((e) => e.textContent.includes(${JSON.stringify(q)})) && document.querySelectorAll('.adj-name.marked').length > 0`,
        ),
      );
    }
    await timed(
      app,
      `const el = document.getElementById('stu-find'); el.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); el.blur()`,
      "document.getElementById('stu-find').value === '' && document.querySelectorAll('.adj-name.marked').length === 0",
    );
  }

  // Picks, moves, swaps and undo on students of the board.
  const ids = await app.driver.executeScript<number[]>(
    "return [...document.querySelectorAll('#adj-board .adj-col[data-ban] .adj-card:not(.transfer)')].map((c) => Number(c.dataset.id))",
  );
  for (let i = 0; i < repeats; i++) {
    const id = ids[(i * 37 + 11) % ids.length];
    t.pick.push(await timed(app, `card(${id}).click()`, `document.getElementById('adj-card-${id}').getAttribute('aria-pressed') === 'true'`));
    const from = await app.driver.executeScript<number>(`${SETUP} return banOf(${id})`);
    // A digit that names its class alone: with ten classes or more, 1 (and with
    // thirty, 2 and 3) wait a moment for a second digit, which is not the move's time.
    const to = from === 5 ? 6 : 5;
    const key = await timed(
      app,
      `window.__benchChanged = changed(); card(${id}).dispatchEvent(new KeyboardEvent('keydown', { key: '${to}', code: 'Digit${to}', bubbles: true }))`,
      `banOf(${id}) === ${to} || !!document.querySelector('.modal')`,
    );
    const asked = await app.driver.executeScript<boolean>("return !!document.querySelector('.modal')");
    if (asked) {
      t.moveConfirm.push(
        await timed(
          app,
          `[...document.querySelectorAll('.modal button')].find((b) => b.textContent === '그래도 옮기기').click()`,
          `banOf(${id}) === ${to} && !document.querySelector('.modal')`,
        ),
      );
    } else t.moveKey.push(key);
    // A suggested swap of a picked student, then undo of it.
    const partner = await app.driver.executeScript<number | null>(
      `const b = document.querySelector('.adj-swap'); return b ? Number(b.parentElement.querySelector('.adj-card').dataset.id) : null`,
    );
    if (partner !== null) {
      const before = await app.driver.executeScript<number>(`${SETUP} return banOf(${partner})`);
      t.swap.push(
        await timed(app, `card(${partner}).parentElement.querySelector('.adj-swap').click()`, `banOf(${partner}) !== ${before}`),
      );
      t.undo.push(
        await timed(
          app,
          `document.activeElement?.blur?.(); window.dispatchEvent(new KeyboardEvent('keydown', { key: 'z', code: 'KeyZ', ctrlKey: true, bubbles: true }))`,
          `banOf(${partner}) === ${before}`,
        ),
      );
    }
    t.undo.push(
      await timed(
        app,
        `document.activeElement?.blur?.(); window.__benchBefore = document.querySelector('#btn-adj-save .adj-badge')?.textContent ?? '0';
         window.dispatchEvent(new KeyboardEvent('keydown', { key: 'z', code: 'KeyZ', ctrlKey: true, bubbles: true }))`,
        `banOf(${id}) === ${from}`,
      ),
    );
    await app.driver.executeScript("document.querySelectorAll('.toast').forEach((t) => t.click())");
  }

  // After all of the above, a double click through the pointer opens the editor.
  const target = ids[Math.floor(ids.length / 2)];
  const el = await app.driver.findElement(By.id(`adj-card-${target}`));
  await app.driver.executeScript("arguments[0].scrollIntoView({ block: 'center', inline: 'center' })", el);
  await app.driver.executeScript(
    `window.__benchEvents = [];
     for (const type of ['pointerdown', 'mousedown', 'mouseup', 'click', 'dblclick'])
       document.addEventListener(type, (e) => window.__benchEvents.push(type + ' ' + (e.target.closest?.('[id]')?.id ?? e.target.nodeName) + ' detail ' + e.detail + ' at ' + Math.round(performance.now())), true);`,
  );
  const started = Date.now();
  await app.driver.actions().doubleClick(el).perform();
  let editor = -1;
  while (Date.now() - started < 30_000) {
    if ((await app.driver.findElements(By.css('.modal[aria-label="학생정보 수정"]'))).length > 0) {
      editor = Date.now() - started;
      break;
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  if (editor < 0 || process.env.BENCH_EVENTS) {
    console.log(`  events of the pointer double click on adj-card-${target}:`);
    for (const e of await app.driver.executeScript<string[]>('return window.__benchEvents')) console.log(`    ${e}`);
  }
  if (editor >= 0) {
    await app.driver.executeScript("document.querySelector('.modal .modal-close').click()");
    await app.waitFor(async () => (await app.driver.findElements(By.css('.modal'))).length === 0, 10_000, 'editor closed');
  }
  for (let i = 0; i < repeats; i++) {
    const id = ids[(i * 53 + 7) % ids.length];
    t.dblclickEvent.push(
      await timed(
        app,
        `const c = card(${id}); c.click(); c.click(); c.dispatchEvent(new MouseEvent('dblclick', { bubbles: true, detail: 2 }))`,
        `!!document.querySelector('.modal[aria-label="학생정보 수정"]')`,
      ),
    );
    await app.driver.executeScript("document.querySelector('.modal .modal-close')?.click()");
    await app.waitFor(async () => (await app.driver.findElements(By.css('.modal'))).length === 0, 10_000, 'editor closed');
  }

  console.log(`${size} students × ${k} classes (load ${loadavg()[0].toFixed(1)}), event → painted result:`);
  console.log(line('open step 6', t.open));
  console.log(line('finder letter', t.type));
  console.log(line('pick a card', t.pick));
  if (t.moveKey.length) console.log(line('move by digit', t.moveKey));
  if (t.moveConfirm.length) console.log(line('move, confirmed', t.moveConfirm));
  console.log(line('swap', t.swap));
  console.log(line('undo', t.undo));
  console.log(line('double click → editor', t.dblclickEvent));
  console.log(`  pointer double click after moves, undo, swap, finder: ${editor >= 0 ? `editor after ${editor} ms` : 'NO editor within 30 s'}`);
}

export async function main(args: string[]): Promise<void> {
  const repeats = Number(args[0] ?? 3);
  const plans = (args.length > 1 ? args.slice(1) : ['400x13', '1000x30']).map((p) => p.split('x').map(Number) as [number, number]);
  const app = await Desktop.start();
  try {
    await signInFirstRun(app, '벤치초등학교');
    await app.driver.manage().setTimeouts({ script: 120_000 });
    await app.driver.manage().window().setRect({ width: 1280, height: 800 });
    let grade = 3;
    for (const [size, k] of plans) await benchSize(app, size, k, grade++, repeats);
  } finally {
    await app.quit();
  }
}
