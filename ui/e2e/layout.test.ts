// Layouts that fit: on every route, at 1280 x 800 and 1024 x 700, with an
// empty grade and with a grade of 396 students in 13 and 14 classes, no text
// runs outside its card, is cut by a box or runs out of the window, and no
// text runs into a link without a space (a walk over the whole page).
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { formationYear } from '../api/time';
import { defaultCaseConfig } from '../engine/config';
import { generateRoster } from '../engine/testing/roster';
import { Desktop } from './harness/desktop';
import { pageTools } from './harness/page';
import { layoutFaults, type LayoutFault } from './harness/overflow';
import { chooseGrade, loadRoster, saveCase, signInFirstRun } from './harness/roster';

const SCHOOL = '한빛초등학교';
const GRADE = 4;
const YEAR = formationYear();

const routes = [
  '/dashboard', '/step1', '/step2', '/step3', '/step4', '/step5', '/step6', '/step7',
  '/destroy', '/notes', '/common/school', '/common/users', '/common/audit', '/common/backup',
];
const sizes: Array<[number, number]> = [[1280, 800], [1024, 700]];

let app: Desktop;
const { js, resize, shot } = pageTools(() => app);

const scope = { schoolYear: YEAR, grade: GRADE, schoolName: SCHOOL };

/** Opens the route and waits until the page has rendered it with its data: nothing loading, the text no longer changing. */
async function open(route: string) {
  await js('location.hash = arguments[0]', `#${route}`);
  await app.waitFor(
    async () => (await js<string | null>("return document.querySelector('main.content')?.dataset.route ?? null")) === route,
    30_000,
    `the page of ${route}`,
  );
  let last = '';
  await app.waitFor(
    async () => {
      const text = await js<string>(
        // A page still laying out the rest of itself after its first screen says so with aria-busy.
        "return document.fonts.status === 'loaded' && !document.querySelector('main.content [aria-busy=\"true\"]') ? document.querySelector('main.content').innerText : ''",
      );
      const settled = text !== '' && !text.includes('불러오는 중') && text === last;
      last = text;
      if (!settled) await app.driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done))');
      return settled;
    },
    60_000,
    `${route} settled`,
  );
}

/** Every route at both sizes; the faults found, each named by route and size. */
async function walkAll(state: string): Promise<string[]> {
  const found: string[] = [];
  for (const [w, h] of sizes) {
    await resize(w, h);
    for (const route of routes) {
      await open(route);
      const faults: LayoutFault[] = await layoutFaults(app.driver);
      const name = route.slice(1).replace(/\//g, '-');
      await shot(`layout-${state}-${name}-${w}x${h}.png`);
      for (const f of faults) found.push(`${route} ${w}x${h} ${f.kind} ${f.by}px "${f.text}" at ${f.at}`);
    }
  }
  return found;
}

describe('layouts on every route', () => {
  beforeAll(async () => {
    app = await Desktop.start();
    await app.driver.manage().setTimeouts({ pageLoad: 20_000, script: 60_000 });
    await signInFirstRun(app, SCHOOL);
    await chooseGrade(app, GRADE);
  }, 120_000);

  afterAll(async () => {
    await app?.quit();
  });

  it('fit with an empty grade', async () => {
    expect(await walkAll('empty')).toEqual([]);
  });

  it('fit with 396 students in 13 and 14 classes', async () => {
    const { students, groups } = await loadRoster(app, YEAR, GRADE, generateRoster({ size: 396, grade: GRADE, schoolYear: YEAR, seed: 38 }));
    await saveCase(app, scope, students, groups, { ...defaultCaseConfig('A', 13), criterion: 'GRADE' });
    await saveCase(app, scope, students, groups, { ...defaultCaseConfig('B', 14), criterion: 'NAME' });
    expect(await walkAll('grade')).toEqual([]);
  });
});
