// How fast the step pages answer in the real window, for a 400-student grade
// in 13 classes and a 1,000-student grade in 30: opening each step page from
// the dashboard, typing in the filters and the step-6 finder, and a step-6
// move, swap and undo. Each figure is timed inside the page, from the event
// to the first frame painted after the page shows its result (the page's own
// animation frames), so the driver's round trips do not count.
// Run: CORVILEX_BIN=<build/corvilex> xvfb-run -a npm run bench:pages [-- repeats [sizes…]]
import { configJsonText } from '../../engine/result';
import { defaultCaseConfig } from '../../engine/config';
import { formationYear } from '../../api/time';
import { isRegular } from '../../engine/students';
import { generateRoster } from '../../engine/testing/roster';
import { Desktop } from '../harness/desktop';
import { chooseGrade, loadRoster, pressRun, signInFirstRun } from '../harness/roster';

const YEAR = formationYear();

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** The main area holds no "loading" line any more. */
const loaded = `!(document.querySelector('.app-main, main') ?? document.body).textContent.includes('불러오는 중')`;

/** Per step: what shows that its page has opened with the grade's data. */
const opened: Record<number, string> = {
  1: `document.querySelector('#step1-table tbody tr td') && ${loaded}`,
  2: `document.querySelector('#s2-table tbody tr[data-id]') && ${loaded}`,
  3: `document.querySelector('#groups-table tbody tr') && ${loaded}`,
  4: `(() => { const b = document.querySelector('[data-run="A"]'); return b && !b.disabled; })() && ${loaded}`,
  5: `document.querySelector('#verify-headline') && ${loaded}`,
  6: `document.querySelector('#adj-board .adj-card') && ${loaded}`,
  7: `document.querySelector('#btn-notice-save') && ${loaded}`,
};

/**
 * Runs `action` (script text) inside the page and answers the milliseconds
 * from just before it to the end of the first frame painted once `ready`
 * (an expression) holds. A frame's animation callback runs before its paint;
 * a task queued from it runs after that paint.
 */
async function timed(app: Desktop, action: string, ready: string, timeoutMs = 60_000): Promise<number> {
  // The page's policy allows no eval, so the action and the check are written into the script itself.
  const ms = await app.driver.executeAsyncScript<number | string>(
    `const [timeoutMs, done] = arguments;
     const check = () => (${ready});
     const t0 = performance.now();
     const frame = () => {
       let ok = false;
       try { ok = !!check(); } catch { ok = false; }
       if (ok) { setTimeout(() => done(performance.now() - t0), 0); return; }
       if (performance.now() - t0 > timeoutMs) { done('timed out: ' + ${JSON.stringify(ready)}); return; }
       requestAnimationFrame(frame);
     };
     try { ${action}; } catch (e) { done('action failed: ' + e); return; }
     requestAnimationFrame(frame);`,
    timeoutMs,
  );
  if (typeof ms === 'string') throw new Error(ms);
  return ms;
}

/** Types one character into an input the way a keyboard does for React: the value changes, then an input event. */
const typeChar = (selector: string, text: string) =>
  `const el = document.querySelector(${JSON.stringify(selector)});
   el.focus();
   const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
   set.call(el, el.value + ${JSON.stringify(text)});
   el.dispatchEvent(new Event('input', { bubbles: true }));`;
const clearInput = (selector: string) =>
  `const el = document.querySelector(${JSON.stringify(selector)});
   const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
   set.call(el, '');
   el.dispatchEvent(new Event('input', { bubbles: true }));`;
const valueIs = (selector: string, text: string) => `document.querySelector(${JSON.stringify(selector)})?.value === ${JSON.stringify(text)}`;
const keyDown = (key: string, extra = '') =>
  `(document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent('keydown', { key: ${JSON.stringify(key)}, code: ${JSON.stringify(
    /^\d$/.test(key) ? `Digit${key}` : key,
  )}, bubbles: true, cancelable: true${extra} }));`;

type Table = Map<string, Map<string, number[]>>;

function record(table: Table, row: string, column: string, ms: number): void {
  if (!table.has(row)) table.set(row, new Map());
  const cells = table.get(row)!;
  if (!cells.has(column)) cells.set(column, []);
  cells.get(column)!.push(ms);
}

async function waitHash(app: Desktop, hash: string): Promise<void> {
  await app.waitFor(async () => (await app.driver.executeScript<string>('return location.hash')).startsWith(hash), 20_000, hash);
}

async function openFromDashboard(app: Desktop, step: number): Promise<number> {
  await app.driver.executeScript("location.hash = '#/dashboard'");
  await app.waitFor(async () => (await app.driver.findElements({ css: '.dashboard-grid' }))[0], 20_000, 'dashboard');
  // Let the dashboard settle first, so its own fetches are not counted.
  await app.driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 300)))');
  return timed(app, `location.hash = '#/step${step}'`, opened[step]);
}

async function settle(app: Desktop): Promise<void> {
  await app.driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 200)))');
}

async function measureSize(app: Desktop, size: number, k: number, grade: number, repeats: number, table: Table): Promise<void> {
  const column = `${size}`;
  await chooseGrade(app, grade);
  const roster = generateRoster({ size, schoolYear: YEAR, grade, seed: 11 });
  const outside = new Set(roster.students.filter((s) => s.excluded || !isRegular(s)).map((s) => s.id));
  for (const s of roster.students) {
    s.sameBanIds = s.sameBanIds.filter((id) => !outside.has(id));
    s.diffBanIds = s.diffBanIds.filter((id) => !outside.has(id));
  }
  const loadedRoster = await loadRoster(app, YEAR, grade, roster);
  const config = { ...defaultCaseConfig('A', k), criterion: 'GRADE', distributeType: 'AUTO' };
  const saved = await app.invoke('banconfig_save', { schoolYear: YEAR, grade, caseCode: 'A', configJson: configJsonText(config) });
  if (!saved.ok) throw new Error(JSON.stringify(saved.error));
  await app.driver.executeScript("location.hash = '#/step4'");
  await app.waitFor(
    async () => {
      const [b] = await app.driver.findElements({ css: '[data-run="A"]' });
      return b !== undefined && (await b.isEnabled());
    },
    30_000,
    'run button',
  );
  const run = await pressRun(app, '[data-run="A"]');
  if (run.error) throw new Error(run.error);
  await waitHash(app, '#/step5');

  for (let step = 1; step <= 7; step++) {
    for (let i = 0; i < repeats; i++) record(table, `step ${step}: open`, column, await openFromDashboard(app, step));
  }

  // Step 1: a class button of the list.
  await openFromDashboard(app, 1);
  for (let i = 0; i < repeats; i++) {
    const pick = i % 2 === 0 ? 1 : 0;
    record(
      table,
      'step 1: class filter (click)',
      column,
      await timed(
        app,
        `document.querySelectorAll('#step1-classes button')[${pick}].click()`,
        'true',
      ),
    );
    await settle(app);
  }

  // Step 2: a letter in the name filter, then the search that applies it.
  await openFromDashboard(app, 2);
  const someName = loadedRoster.students[Math.floor(loadedRoster.students.length / 2)].name;
  for (let i = 0; i < repeats; i++) {
    let typed = '';
    for (const ch of someName.slice(0, 2)) {
      typed += ch;
      record(table, 'step 2: a letter in the name filter', column, await timed(app, typeChar('#s2-name', ch), valueIs('#s2-name', typed)));
    }
    record(
      table,
      'step 2: search (🔍 조회)',
      column,
      await timed(
        app,
        `document.getElementById('btn-s2-search').click()`,
        // Every row shown is one the name filter finds.
        `(() => { const rows = [...document.querySelectorAll('#s2-table tbody tr[data-id]')];
           return rows.length > 0 && rows.every((r) => r.querySelector('td:nth-child(5)').textContent.includes(${JSON.stringify(someName.slice(0, 2))})); })()`,
      ),
    );
    const found = await app.driver.executeScript<number>("return document.querySelectorAll('#s2-table tbody tr[data-id]').length");
    await app.driver.executeScript(clearInput('#s2-name'));
    // Back to every student: more rows than the search found (a long list lays out only what its box shows).
    record(
      table,
      'step 2: search back to all',
      column,
      await timed(
        app,
        `document.getElementById('btn-s2-search').click()`,
        `document.querySelectorAll('#s2-table tbody tr[data-id]').length > ${found}`,
      ),
    );
    await settle(app);
  }

  // Step 6: the finder, a move, a swap and an undo.
  await openFromDashboard(app, 6);
  for (let i = 0; i < repeats; i++) {
    const query = i % 2 === 0 ? '2-1' : someName.slice(0, 1);
    await app.driver.executeScript(clearInput('#stu-find'));
    await settle(app);
    let typed = '';
    for (const ch of query) {
      typed += ch;
      record(
        table,
        'step 6: a letter in the finder',
        column,
        await timed(app, typeChar('#stu-find', ch), `${valueIs('#stu-find', typed)} && document.querySelector('.stu-find-list')`),
      );
    }
    await app.driver.executeScript(clearInput('#stu-find'));
    await app.driver.executeScript('document.activeElement?.blur()');
    await settle(app);
  }

  const plain = loadedRoster.students.filter(
    (s) => isRegular(s) && !s.excluded && s.sameBanIds.length + s.diffBanIds.length + s.twinIds.length === 0,
  );
  const groupMembers = new Set(loadedRoster.groups.flatMap((g) => g.memberIds));
  const movable = plain.filter((s) => !groupMembers.has(s.id));
  const boardClass = (id: number) =>
    `(() => { const c = document.getElementById('adj-card-${id}')?.closest('.adj-col'); return c ? Number(c.dataset.ban || 0) : -1; })()`;
  const changed = `(document.querySelector('#btn-adj-save .adj-badge')?.textContent ?? '0')`;
  const pick = async (id: number) => {
    await app.driver.executeScript(`document.getElementById('adj-card-${id}').scrollIntoView({ block: 'center' })`);
    await settle(app);
    return timed(
      app,
      `document.getElementById('adj-card-${id}').click()`,
      `document.getElementById('adj-card-${id}').getAttribute('aria-pressed') === 'true'`,
    );
  };
  let moves = 0;
  for (const s of movable) {
    if (moves >= repeats) break;
    const from = await app.driver.executeScript<number>(`return ${boardClass(s.id)}`);
    if (from < 1) continue;
    // A digit that names its class alone: with ten classes or more, 1 (and with
    // thirty, 2 and 3) wait a moment for a second digit, which is not the move's time.
    const to = from === 5 ? 6 : 5;
    record(table, 'step 6: pick a card (click)', column, await pick(s.id));
    await app.driver.executeScript(`document.getElementById('adj-card-${s.id}').focus()`);
    const first = await timed(app, keyDown(String(to)), `${boardClass(s.id)} === ${to} || document.querySelector('.modal')`);
    const asked = await app.driver.executeScript<boolean>("return !!document.querySelector('.modal')");
    if (asked) {
      record(table, 'step 6: move key → question', column, first);
      record(
        table,
        'step 6: move (confirm → moved)',
        column,
        await timed(
          app,
          `[...document.querySelectorAll('.modal button')].find((b) => b.textContent === '그래도 옮기기').click()`,
          `${boardClass(s.id)} === ${to} && !document.querySelector('.modal')`,
        ),
      );
    } else {
      record(table, 'step 6: move (key → moved)', column, first);
    }
    moves += 1;
    await settle(app);
    const before = await app.driver.executeScript<string>(`return ${changed}`);
    record(
      table,
      'step 6: undo',
      column,
      await timed(app, `document.getElementById('btn-adj-undo').click()`, `${boardClass(s.id)} === ${from} && ${changed} !== ${JSON.stringify(before)}`),
    );
    await settle(app);
  }

  let swaps = 0;
  for (const s of movable.slice(repeats * 3)) {
    if (swaps >= repeats) break;
    await pick(s.id);
    const partner = await app.driver.executeScript<number | null>(
      `const b = document.querySelector('.adj-swap');
       return b ? Number(b.parentElement.querySelector('.adj-card').dataset.id) : null;`,
    );
    if (partner === null) continue;
    const a = await app.driver.executeScript<number>(`return ${boardClass(s.id)}`);
    const b = await app.driver.executeScript<number>(`return ${boardClass(partner)}`);
    record(
      table,
      'step 6: swap (suggestion)',
      column,
      await timed(
        app,
        `document.querySelector('#adj-card-${partner} + .adj-swap').click()`,
        `${boardClass(s.id)} === ${b} && ${boardClass(partner)} === ${a}`,
      ),
    );
    await settle(app);
    record(
      table,
      'step 6: undo',
      column,
      await timed(app, `document.getElementById('btn-adj-undo').click()`, `${boardClass(s.id)} === ${a} && ${boardClass(partner)} === ${b}`),
    );
    swaps += 1;
    await settle(app);
  }
  await app.driver.executeScript(keyDown('Escape'));
}

function printTable(table: Table, columns: string[]): void {
  const cell = (xs: number[] | undefined) =>
    xs && xs.length > 0 ? `${median(xs).toFixed(0)} ms (${xs.map((x) => x.toFixed(0)).join(', ')})` : '—';
  console.log(`\n| event → painted | ${columns.map((c) => `${c} students`).join(' | ')} |`);
  console.log(`| --- | ${columns.map(() => '---').join(' | ')} |`);
  for (const [row, cells] of table) console.log(`| ${row} | ${columns.map((c) => cell(cells.get(c))).join(' | ')} |`);
}

export async function main(args: string[]): Promise<void> {
  const repeats = Number(args[0] ?? 3);
  const sizes = args.slice(1).map(Number);
  const plans: [number, number, number][] = [
    [400, 13, 3],
    [1000, 30, 4],
  ].filter(([size]) => sizes.length === 0 || sizes.includes(size)) as [number, number, number][];
  const app = await Desktop.start();
  const table: Table = new Map();
  try {
    await signInFirstRun(app, '벤치초등학교');
    await app.driver.manage().setTimeouts({ script: 300_000 });
    await app.driver.manage().window().setRect({ width: 1280, height: 800 });
    for (const [size, k, grade] of plans) {
      await measureSize(app, size, k, grade, repeats, table);
      printTable(table, plans.map(([s]) => `${s}`));
    }
  } finally {
    await app.quit();
  }
}
