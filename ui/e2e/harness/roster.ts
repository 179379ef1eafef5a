/**
 * Common moves of the step-page tests in the real program: sign in on a fresh
 * installation, pick the working grade, and load a roster (for instance one
 * from the shared seeded generator) through the real commands, confirmed.
 *
 *   const app = await Desktop.start();
 *   await signInFirstRun(app, '한빛초등학교');
 *   await chooseGrade(app, 3);
 *   const { students, groups } = await loadRoster(app, 2027, 3, generateRoster({ size: 400, grade: 3 }));
 */
import { By, Key } from 'selenium-webdriver';
import type { RunSummary } from '../../api/records';
import type { Student, StudentUpsert, BanGroup } from '../../api/types';
import type { BanConfig } from '../../engine/config';
import { buildRunSaveRequest, configJsonText, type RunOutcome } from '../../engine/result';
import { runAssignment } from '../../engine/run';
import { toStudentUpsert } from '../../roster/upsert';
import { scoreModeKey } from '../../api/kvKeys';
import type { Desktop } from './desktop';

export const ADMIN_PASSWORD = 'Gyomu!2027';

/** A command's value; a refusal fails the test with the host's error. */
export async function value<T>(app: Desktop, command: string, args: Record<string, unknown> = {}): Promise<T> {
  const reply = await app.invoke(command, args);
  if (!reply.ok) throw new Error(`${command}: ${JSON.stringify(reply.error)}`);
  return reply.value as T;
}

/** Sets the first password through the first-run screen and stores the school name. */
export async function signInFirstRun(app: Desktop, schoolName: string): Promise<void> {
  await app.driver.manage().setTimeouts({ pageLoad: 20_000, script: 60_000 });
  await app.waitForText('처음 실행 — 비밀번호를 정해 주세요', 20_000);
  for (const [id, text] of [
    ['#setup-password', ADMIN_PASSWORD],
    ['#setup-again', ADMIN_PASSWORD],
    ['#setup-hint', '교무실'],
  ]) {
    await (await app.waitFor(async () => (await app.driver.findElements(By.css(id)))[0], 10_000, id)).sendKeys(text);
  }
  await app.driver.findElement(By.css('#btn-setup')).click();
  const school = await app.waitFor(async () => (await app.driver.findElements(By.css('#scope-school')))[0], 20_000, 'school field');
  await school.sendKeys(schoolName, Key.ENTER);
  await app.waitForText('학교명을 저장했습니다');
}

/** Picks the working grade in the sidebar (nothing unsaved may be open). */
export async function chooseGrade(app: Desktop, grade: number): Promise<void> {
  await app.driver.executeScript(
    `const s = document.getElementById('scope-grade');
     const setter = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
     setter.call(s, arguments[0]);
     s.dispatchEvent(new Event('change', { bubbles: true }));`,
    String(grade),
  );
  await app.waitFor(
    async () => (await app.driver.executeScript<string>("return document.getElementById('scope-grade').value")) === String(grade),
    10_000,
    `grade ${grade}`,
  );
}

export interface LoadedRoster {
  students: Student[];
  groups: BanGroup[];
  /** Id in the given roster -> id the program gave the student. */
  ids: Map<number, number>;
}

/**
 * Replaces the grade's roster with the given students (ids are the program's
 * own afterwards), then writes their requests and twin links with the new
 * ids, creates the groups, stores the score mode and confirms everybody.
 */
export async function loadRoster(
  app: Desktop,
  schoolYear: number,
  grade: number,
  roster: { students: readonly Student[]; groups: readonly BanGroup[] },
  scoreMode = '성적',
): Promise<LoadedRoster> {
  const given = [...roster.students].sort((a, b) => a.id - b.id);
  const bare = (s: Student): StudentUpsert => ({ ...toStudentUpsert(s), twinIds: [], sameBanIds: [], diffBanIds: [], confirmed: false });
  await value(app, 'students_replace', { schoolYear, grade, rows: given.map(bare) });
  const stored = (await value<Student[]>(app, 'students_list', { schoolYear, grade })).sort((a, b) => a.id - b.id);
  if (stored.length !== given.length) throw new Error(`stored ${stored.length} of ${given.length} students`);
  const ids = new Map(given.map((s, i) => [s.id, stored[i].id]));
  const map = (list: readonly number[]) => list.filter((id) => ids.has(id)).map((id) => ids.get(id)!);
  for (const s of given) {
    if (s.twinIds.length + s.sameBanIds.length + s.diffBanIds.length === 0) continue;
    await value(app, 'students_update', {
      id: ids.get(s.id),
      student: { ...bare(s), twinIds: map(s.twinIds), sameBanIds: map(s.sameBanIds), diffBanIds: map(s.diffBanIds) },
    });
  }
  for (const g of roster.groups) {
    await value(app, 'groups_create', {
      schoolYear,
      grade,
      group: { groupCode: g.groupCode, description: g.description, memberIds: map(g.memberIds) },
    });
  }
  await value(app, 'kv_set', { entries: [{ key: scoreModeKey(schoolYear, grade), value: scoreMode }] });
  await value(app, 'students_set_confirmed_all', { schoolYear, grade, confirmed: true });
  return {
    students: await value<Student[]>(app, 'students_list', { schoolYear, grade }),
    groups: await value<BanGroup[]>(app, 'groups_list', { schoolYear, grade }),
    ids,
  };
}

export interface RunTiming {
  /** From the click to the run's toast. */
  ms: number;
  /** The longest wait of a 20 ms timer meanwhile: how long the window's thread was busy at a stretch. */
  maxGap: number;
  toast: string;
  error?: string;
}

/**
 * Clicks a run button inside the page (a CSS selector, or an XPath starting
 * with "//") and waits for the run's toast (or an error toast), timing it and
 * watching how long the window's thread stalls.
 */
export function pressRun(app: Desktop, selector: string): Promise<RunTiming> {
  return app.driver.executeAsyncScript<RunTiming>(
    `const [selector, done] = arguments;
     const t0 = performance.now();
     let last = t0, maxGap = 0, finished = false;
     const tick = () => { if (finished) return; const now = performance.now(); maxGap = Math.max(maxGap, now - last); last = now; setTimeout(tick, 20); };
     setTimeout(tick, 20);
     const before = new Set(document.querySelectorAll('.toast'));
     const obs = new MutationObserver(() => {
       const toasts = [...document.querySelectorAll('.toast')].filter((t) => !before.has(t));
       const ok = toasts.find((t) => t.textContent.includes('반배정 완료'));
       const bad = toasts.find((t) => t.classList.contains('toast-error'));
       if (!ok && !bad) return;
       finished = true;
       obs.disconnect();
       done({ ms: performance.now() - t0, maxGap, toast: ok ? ok.textContent : '', error: bad ? bad.textContent : undefined });
     });
     obs.observe(document.body, { childList: true, subtree: true });
     const target = selector.startsWith('//')
       ? document.evaluate(selector, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue
       : document.querySelector(selector);
     target.click();`,
    selector,
  );
}

/** Where a case is saved: the working grade and the school that names its runs. */
export interface CaseScope {
  schoolYear: number;
  grade: number;
  schoolName: string;
}

/** Saves the case, runs the engine on the given roster and saves the run, as step 4 does. */
export async function saveCase(
  app: Desktop,
  scope: CaseScope,
  students: Student[],
  groups: BanGroup[],
  config: BanConfig,
): Promise<{ outcome: RunOutcome; run: RunSummary }> {
  const { schoolYear, grade, schoolName } = scope;
  await value(app, 'banconfig_save', { schoolYear, grade, caseCode: config.caseCode, configJson: configJsonText(config) });
  const outcome = runAssignment(students, groups, config);
  const req = buildRunSaveRequest({ schoolYear, grade, schoolName, label: null, note: null, run: outcome });
  return { outcome, run: await value<RunSummary>(app, 'runs_save', { req }) };
}
