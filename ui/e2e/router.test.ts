// Links that always land: the address changed by a hash change on a loaded
// page (as a link from another page or the sign-in redirect does) renders the
// new route at once, 50 times in a row between routes and query strings, on
// an idle page and on a page kept busy (a run in the engine's worker and a
// window thread with long tasks).
import { By } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, it } from 'vitest';
import { formationYear } from '../api/time';
import type { BanGroup, Student } from '../api/types';
import { defaultCaseConfig } from '../engine/config';
import { generateRoster } from '../engine/testing/roster';
import { Desktop } from './harness/desktop';
import { pageTools } from './harness/page';
import { chooseGrade, loadRoster, saveCase, signInFirstRun } from './harness/roster';

const SCHOOL = '한빛초등학교';
const GRADE = 4;
const YEAR = formationYear();

let app: Desktop;
const { js } = pageTools(() => app);

const scope = { schoolYear: YEAR, grade: GRADE, schoolName: SCHOOL };

/** Where the page must end up for an address, and what it shows there once its data is in. */
interface Target {
  hash: string;
  route: string;
  /** A script returning true when the page itself shows the address's content. */
  shown: string;
}

const target = (hash: string, shown: string, route = hash): Target => ({ hash, route, shown });
const caseShown = (c: string) =>
  `return document.getElementById('verify-case')?.value === '${c}' && (document.querySelector('#verify-headline')?.innerText ?? '').includes('CASE ${c}')`;
const exists = (selector: string) => `return document.querySelector('${selector}') !== null`;

const targets: Target[] = [
  target('/step5?case=B', caseShown('B')),
  target('/dashboard', exists('.dashboard-grid')),
  target('/step5', caseShown('A')),
  target('/step5?case=B', caseShown('B')),
  target('/common/school', exists('#set-school')),
  target('/step5?case=A', caseShown('A')),
  target('/step1', exists('main h1, main h2')),
  target('/step5?case=B', caseShown('B')),
  target('/step3', exists('main h1, main h2')),
  target('/step2', exists('main h1, main h2')),
  target('/common/backup', exists('#backup-list-card')),
  target('/step7', exists('.step7')),
  target('/notes', exists('.notes')),
];

/**
 * Changes the hash n times over the targets; the time each took to land, ms.
 * The limit only bounds the wait: a page of 396 students renders slowly on a
 * machine busy with other work, and what counts is that every change lands.
 */
async function cycle(n: number, timeoutMs: number): Promise<number[]> {
  const took: number[] = [];
  for (let i = 0; i < n; i++) {
    const t = targets[i % targets.length];
    const start = Date.now();
    await js('location.hash = arguments[0]', `#${t.hash}`);
    await app.waitFor(
      async () =>
        (await js<string>('return location.hash')) === `#${t.route}` &&
        (await js<string | null>("return document.querySelector('main.content')?.dataset.route ?? null")) === t.route &&
        (await js<boolean>(t.shown)),
      timeoutMs,
      `change ${i + 1} to ${t.hash}: the page of ${t.route}`,
    );
    took.push(Date.now() - start);
  }
  return took;
}

describe('hash changes in the desktop program', () => {
  let students: Student[];
  let groups: BanGroup[];

  beforeAll(async () => {
    app = await Desktop.start();
    await app.driver.manage().setTimeouts({ pageLoad: 20_000, script: 60_000 });
    await signInFirstRun(app, SCHOOL);
    await chooseGrade(app, GRADE);
    ({ students, groups } = await loadRoster(app, YEAR, GRADE, generateRoster({ size: 396, grade: GRADE, schoolYear: YEAR, seed: 38 })));
    await saveCase(app, scope, students, groups, { ...defaultCaseConfig('A', 13), criterion: 'GRADE' });
    await saveCase(app, scope, students, groups, { ...defaultCaseConfig('B', 14), criterion: 'NAME' });
    // The pages' data is fetched once before the timed changes.
    await cycle(targets.length, 30_000);
  }, 300_000);

  afterAll(async () => {
    await app?.quit();
  });

  it('lands on every address of 50 changes on an idle page', async () => {
    const took = await cycle(50, 30_000);
    console.log(`idle: slowest change ${Math.max(...took)} ms, median ${took.sort((a, b) => a - b)[25]} ms`);
  });

  it('lands on every address of 50 changes while a run works in the worker and the window thread is busy', async () => {
    // A run of case A in the engine's worker, started from the run page as a teacher does.
    await js("location.hash = '#/step4'");
    const runButton = await app.waitFor(async () => (await app.driver.findElements(By.css('[data-run="A"]')))[0], 20_000, 'the run button');
    await runButton.click();
    await app.waitFor(
      async () => {
        const ask = await app.driver.findElements(By.css('#preflight-run'));
        if (ask.length > 0) await ask[0].click();
        return js<boolean>("return document.querySelector('[data-run=\"A\"]')?.disabled === true || location.hash !== '#/step4'");
      },
      20_000,
      'the run started',
    );
    // Long tasks on the window thread: 35 ms of work in every 50 ms.
    await js(`window.__busy = setInterval(() => { const end = performance.now() + 35; while (performance.now() < end); }, 50);`);
    try {
      const took = await cycle(50, 30_000);
      console.log(`busy: slowest change ${Math.max(...took)} ms, median ${took.sort((a, b) => a - b)[25]} ms`);
    } finally {
      await js('clearInterval(window.__busy)');
    }
  });
});
