// Step 4 in the real window: a generated 400-student grade, case A created
// and run, case B with another class count, a run gone stale, a conflicting
// request pair, and a user who may look but not save or run.
import { By, type WebElement } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { RunDetail, RunSummary } from '../api/records';
import type { Student } from '../api/types';
import { toStudentUpsert } from '../roster/upsert';
import { formationYear } from '../api/time';
import { isRegular } from '../engine/students';
import { generateRoster } from '../engine/testing/roster';
import { Desktop } from './harness/desktop';
import { pageTools } from './harness/page';
import { ADMIN_PASSWORD, chooseGrade, loadRoster, pressRun as pressRunIn, signInFirstRun, type LoadedRoster } from './harness/roster';

const GRADE = 3;
const YEAR = formationYear();

/** The generated grade without its requests to students outside the formation (they only add a note to check). */
function plainRoster() {
  const roster = generateRoster({ size: 400, schoolYear: YEAR, grade: GRADE, seed: 4 });
  const outside = new Set(roster.students.filter((s) => s.excluded || !isRegular(s)).map((s) => s.id));
  for (const s of roster.students) {
    s.sameBanIds = s.sameBanIds.filter((id) => !outside.has(id));
    s.diffBanIds = s.diffBanIds.filter((id) => !outside.has(id));
  }
  return roster;
}

describe('run page in the desktop program', () => {
  let app: Desktop;
  let roster: LoadedRoster;
  const { js, resize, shot } = pageTools(() => app);
  const text = () => js<string>('return document.body.innerText');
  const css = (selector: string, timeoutMs = 10_000) =>
    app.waitFor(async () => (await app.driver.findElements(By.css(selector)))[0], timeoutMs, selector);
  const click = async (selector: string) => (await css(selector)).click();
  const hash = () => js<string>('return location.hash');
  const go = async (path: string) => {
    await js(`location.hash = '#${path}'`);
    await app.waitFor(async () => (await hash()) === `#${path}`, 10_000, path);
  };
  const attr = async (el: WebElement, name: string) => el.getAttribute(name);
  /** Loads the page afresh at the path: changes made through the bridge behind the page's back show. */
  const reopen = async (path: string) => {
    await app.reload(20_000, `location.hash = '#${path}'`);
    await app.waitFor(async () => (await hash()) === `#${path}`, 10_000, path);
  };
  const invoke = async <T>(command: string, args: Record<string, unknown>): Promise<T> => {
    const reply = await app.invoke(command, args);
    if (!reply.ok) throw new Error(`${command}: ${JSON.stringify(reply.error)}`);
    return reply.value as T;
  };
  const runs = () => invoke<RunSummary[]>('runs_list', { schoolYear: YEAR, grade: GRADE });
  const setNumber = (selector: string, value: number) =>
    js(
      `const el = document.querySelector(arguments[0]);
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, arguments[1]);
       el.dispatchEvent(new Event('input', { bubbles: true }));`,
      selector,
      String(value),
    );
  const shotBoth = async (name: string) => {
    await resize(1280, 800);
    await shot(`step4-${name}-1280.png`);
    await resize(1024, 700);
    await shot(`step4-${name}-1024.png`);
    await app.driver.manage().window().maximize();
  };
  const pressRun = (selector: string) => pressRunIn(app, selector);

  beforeAll(async () => {
    app = await Desktop.start();
    await signInFirstRun(app, '한빛초등학교');
    await chooseGrade(app, GRADE);
    roster = await loadRoster(app, YEAR, GRADE, plainRoster());
  });
  afterAll(async () => {
    await app?.quit();
  });

  it('creates case A with the suggested class count, saves and runs it, and lands on step 5', async () => {
    await go('/step4');
    await app.waitForText('반배정은 두 번이면 끝납니다');
    expect(await (await css('#step4-title')).getText()).toContain('한빛초등학교');
    expect(await js<string>("return document.getElementById('step4-title').textContent")).toBe(
      `🧑🏫 한빛초등학교 ${YEAR}년도 ${GRADE}학년 반배정 대상 학생 [전체 : 400 \u00a0확정 : 400 \u00a0미확정: 0 ]`,
    );
    expect(await (await css('#step4-status')).getText()).toBe('아래 ① 버튼으로 새 학년 나누는 기준부터 정하세요.');

    await click('#btn-start');
    const count = await css('#cfg-class-count');
    expect(await attr(count, 'value')).toBe('15');
    expect(await attr(await css('#cfg-criterion'), 'value')).toBe('GRADE');
    const active = roster.students.filter((s) => !s.excluded).length;
    await app.waitForText(`지금 명단 ${active}명 → 한 반에 약 ${Math.round(active / 15)}명`);
    await app.waitForText('✓ 같은반·다른반 요청과 비중복 그룹 사이에 충돌이 없습니다');
    expect(await text()).toContain('반배정 CASE A');
    expect(await attr(await css('#cfg-save-run'), 'title')).toBe('기준을 저장하고 바로 반배정을 실행합니다');
    await click('#cfg-advanced-toggle');
    await app.waitForText('상위 몇 등까지 갈 반을 미리 못 박을까요?');
    await shotBoth('editor');
    await js("document.getElementById('cfg-male-rule').scrollIntoView({ block: 'center' })");
    await shotBoth('editor-advanced');

    const result = await pressRun('#cfg-save-run');
    expect(result.error ?? null).toBeNull();
    expect(result.toast).toMatch(/^CASE A 반배정 완료 — \d+명 · 15개 반( · \d+\.\d초)?$/);
    // The window's thread stayed free while the engine worked in its worker.
    console.log(`run of case A: ${result.ms.toFixed(0)} ms to the toast, longest stall ${result.maxGap.toFixed(0)} ms`);
    // Had the engine run there, the thread would have stalled for the whole engine time.
    const engineMs = Number(/ · (\d+\.\d)초$/.exec(result.toast)?.[1] ?? 0) * 1000;
    if (engineMs >= 2000) expect(result.maxGap).toBeLessThan(engineMs * 0.75);
    else expect(result.maxGap).toBeLessThan(1500);
    await app.waitFor(async () => (await hash()) === '#/step5', 10_000, 'step 5');
    const [run] = await runs();
    expect(run).toMatchObject({ caseCode: 'A', label: 'CASE A 자동배정', status: 'DRAFT', classCount: 15, note: null });
    expect(result.toast).toContain(`— ${run.studentCount}명 ·`);
  });

  it('runs case B with another class count into step 5 of case B', async () => {
    await go('/step4');
    await click('#btn-new-b');
    await app.waitForText('반배정 CASE B');
    expect(await attr(await css('#cfg-class-count'), 'value')).toBe('15');
    await setNumber('#cfg-class-count', 14);
    await app.waitForText('사전 점검 (14개 반)');
    await app.waitForText('● 저장 안 됨');
    // Leaving the changed form asks first, from the list button and from the menu alike.
    await click('#cfg-list');
    await app.waitForText('그냥 나가면 이 화면에서 바꾼 내용이 사라집니다.');
    expect(await text()).toContain('반배정 CASE B 기준을 바꾸고 아직 저장하지 않았습니다.');
    await (await app.driver.findElement(By.xpath("//div[@role='dialog']//button[normalize-space(.)='머무르기']"))).click();
    await app.driver.findElement(By.css('a[href="#/dashboard"]')).click();
    await css('#btn-leave-anyway');
    await (await app.driver.findElement(By.xpath("//div[@role='dialog']//button[normalize-space(.)='머무르기']"))).click();
    expect(await hash()).toBe('#/step4');
    expect(await attr(await css('#cfg-class-count'), 'value')).toBe('14');
    const result = await pressRun('#cfg-save-run');
    expect(result.toast).toMatch(/^CASE B 반배정 완료 — \d+명 · 14개 반/);
    await app.waitFor(async () => (await hash()) === '#/step5?case=B', 10_000, 'step 5 of case B');
    const list = (await runs()).sort((x, y) => x.id - y.id);
    expect(list.map((r) => [r.caseCode, r.classCount, r.status])).toEqual([
      ['A', 15, 'DRAFT'],
      ['B', 14, 'DRAFT'],
    ]);
  });

  it('marks both results stale after one student changed', async () => {
    const student = roster.students.find((s) => !s.excluded && isRegular(s) && s.scoreTotal !== null) as Student;
    await invoke('students_update', { id: student.id, student: { ...toStudentUpsert(student), scoreTotal: (student.scoreTotal ?? 0) + 3 } });
    await reopen('/step4');
    let chips: string[] = [];
    await app
      .waitFor(
        async () => {
          chips = await js<string[]>("return [...document.querySelectorAll('.stale-chip')].map((c) => c.textContent)");
          return chips.length === 2;
        },
        20_000,
        'two stale chips',
      )
      .catch(async () => {
        throw new Error(`stale chips: ${JSON.stringify(chips)}; page: ${await text()}`);
      });
    for (const chip of await app.driver.findElements(By.css('.stale-chip'))) {
      expect(await chip.getText()).toBe('실행 뒤 변경 1명');
      expect(await attr(chip, 'title')).toBe(student.name);
    }
    expect(await attr(await css('[data-run="A"]'), 'title')).toBe('CASE A 기준으로 다시 배정합니다');
    // The result pages say the same in their banner.
    await go('/step5');
    await app.waitForText(`실행 뒤 배정 정보(요청·균등·전출 등)가 바뀐 학생 1명: ${student.name}`, 20_000);
    expect(await (await css('.stale-banner')).getText()).toMatch(/^⚠ CASE A 결과\(\d{4}-\d{2}-\d{2} \d{2}:\d{2} 실행\)는 지금 정보와 다릅니다\./);
    await go('/step4');
    await css('.stale-chip');
    await shotBoth('page');
  });

  it('shows a conflicting request pair before the run and runs anyway when asked', async () => {
    const [a, b] = roster.students.filter(
      (s) => !s.excluded && isRegular(s) && s.prevClassNo !== null && s.twinIds.length + s.sameBanIds.length + s.diffBanIds.length === 0,
    );
    const fresh = new Map((await invoke<Student[]>('students_list', { schoolYear: YEAR, grade: GRADE })).map((s) => [s.id, s]));
    await invoke('students_update', { id: a.id, student: { ...toStudentUpsert(fresh.get(a.id)!), sameBanIds: [b.id] } });
    await invoke('students_update', { id: b.id, student: { ...toStudentUpsert(fresh.get(b.id)!), diffBanIds: [a.id] } });
    const label = (s: Student) => `${s.prevClassName ?? s.prevClassNo ?? '-'}-${s.prevClassOrder ?? '-'} ${s.name}`;
    // The pair is named in the order the different-class request was first seen: b asked it.
    const conflict = `${label(b)} ↔ ${label(a)}: 같은반 요청과 다른반 요청이 함께 있습니다 — 한쪽을 지우세요`;

    await reopen('/step4');
    let seen = '';
    const panel = await app
      .waitFor(
        async () => {
          seen = await (await css('#preflight-panel')).getText();
          return seen.includes(conflict) ? seen : '';
        },
        10_000,
        'the conflict in the panel',
      )
      .catch(() => {
        throw new Error(`the panel reads: ${seen}\nexpected: ${conflict}`);
      });
    // Both cases have the same issue, so they share one block.
    expect(panel).toContain('CASE A(15반) · CASE B(14반)');
    expect(panel).toContain('요청은 2단계 입력확정에서, 비중복 그룹은 3단계 그룹등록에서 고칠 수 있습니다.');
    expect(await (await css('[data-case="A"]')).getText()).toContain('충돌 1건');

    await click('[data-run="A"]');
    await app.waitForText('CASE A 실행 전 사전 점검');
    await shotBoth('preflight');
    const dialog = await (await css('.modal')).getText();
    expect(dialog).toContain('15개 반 기준으로 지정한 조건을 점검했습니다 — 충돌 1건');
    expect(dialog).toContain(conflict);
    const before = (await runs()).find((r) => r.caseCode === 'A')!;
    const result = await pressRun('#preflight-run');
    expect(result.toast).toMatch(/^CASE A 반배정 완료/);
    await app.waitFor(async () => (await hash()) === '#/step5', 10_000, 'step 5');
    const after = await runs();
    // The earlier draft is archived only after the new run was stored.
    expect(after.find((r) => r.id === before.id)?.status).toBe('ARCHIVED');
    expect(after.filter((r) => r.caseCode === 'A' && r.status === 'DRAFT')).toHaveLength(1);
  });

  it('asks before a hand-adjusted result is replaced', async () => {
    // A hand adjustment of case A's current result, stored as the adjustment page stores it.
    const current = (await runs()).filter((r) => r.caseCode === 'A' && r.status === 'DRAFT')[0];
    const detail = await invoke<RunDetail>('runs_get', { id: current.id });
    const adjusted = await invoke<RunSummary>('runs_save', {
      req: {
        schoolYear: YEAR, grade: GRADE, caseCode: 'A', schoolName: '한빛초등학교', label: 'CASE A 조정 저장',
        algoVersion: detail.algoVersion, configJson: detail.configJson, resultJson: detail.resultJson,
        studentIds: detail.studentIds, classCount: current.classCount, note: `이력 #${current.id} 조정`,
      },
    });
    await reopen('/step4');
    // With the conflict still there, only the pre-run dialog asks, and it warns about the adjustment.
    await click('[data-run="A"]');
    await app.waitForText('CASE A 실행 전 사전 점검');
    expect(await (await css('.modal')).getText()).toContain(
      '⚠ 지금 CASE A 결과는 6단계에서 손으로 조정한 결과입니다. 실행하면 새로 배정한 결과로 바뀌고, 옮겨 둔 학생은 화면에서 되찾을 수 없습니다.',
    );
    await click('#preflight-cancel');
    await app.waitFor(async () => (await app.driver.findElements(By.css('.modal'))).length === 0, 5_000, 'dialog closed');

    // Without blocking issues the rerun question comes alone.
    const [a, b] = roster.students.filter(
      (s) => !s.excluded && isRegular(s) && s.prevClassNo !== null && s.twinIds.length + s.sameBanIds.length + s.diffBanIds.length === 0,
    );
    const fresh = new Map((await invoke<Student[]>('students_list', { schoolYear: YEAR, grade: GRADE })).map((s) => [s.id, s]));
    await invoke('students_update', { id: a.id, student: { ...toStudentUpsert(fresh.get(a.id)!), sameBanIds: [] } });
    await invoke('students_update', { id: b.id, student: { ...toStudentUpsert(fresh.get(b.id)!), diffBanIds: [] } });
    await reopen('/step4');
    await app.waitForText('✓ 사전 점검 — 같은반·다른반 요청과 비중복 그룹 사이에 충돌이 없습니다');
    await click('[data-run="A"]');
    await app.waitForText('CASE A 를 다시 실행할까요?');
    expect(await (await css('.modal')).getText()).toContain('결과보고서를 이미 받아 두었다면 그 파일이 지금 조정본입니다.');
    const result = await pressRun("//div[@role='dialog']//button[normalize-space(.)='다시 실행']");
    expect(result.toast).toMatch(/^CASE A 반배정 완료/);
    await app.waitFor(async () => (await hash()) === '#/step5', 10_000, 'step 5');
    expect((await runs()).find((r) => r.id === adjusted.id)?.status).toBe('ARCHIVED');
  });

  it('brings back a case form left open when the idle lock came', async () => {
    await reopen('/step4');
    await (await css('[data-case="B"] .btn-outline')).click();
    await app.waitForText('반배정 CASE B');
    await setNumber('#cfg-class-count', 13);
    await app.waitForText('● 저장 안 됨');
    // The idle lock's minutes pass in milliseconds.
    await js(`
      const real = window.setTimeout.bind(window);
      window.__realSetTimeout = window.setTimeout;
      window.setTimeout = (fn, ms, ...rest) => real(fn, ms >= 60000 ? ms / 1000 : ms, ...rest);
      window.dispatchEvent(new MouseEvent('mousemove'));
    `);
    await css('#loginForm', 20_000);
    await js('window.setTimeout = window.__realSetTimeout');
    if ((await app.driver.findElements(By.css('#login-username'))).length > 0) {
      await (await css('#login-username')).sendKeys('admin');
    }
    await (await css('#login-password')).sendKeys(ADMIN_PASSWORD);
    await click('#loginForm button[type=submit]');
    await app.waitFor(async () => (await hash()).startsWith('#/'), 10_000, 'signed in');
    if ((await hash()) !== '#/step4') await go('/step4');
    await app.waitForText('저장하지 않고 잠겼던 CASE B 기준을 되살렸습니다 — [저장] 을 눌러야 남습니다', 20_000);
    expect(await attr(await css('#cfg-class-count'), 'value')).toBe('13');
    await app.waitForText('● 저장 안 됨');
    await click('#cfg-list');
    await click('#btn-unsaved-leave');
    await css('#case-table');
    expect((await invoke<{ caseCode: string; configJson: string }[]>('banconfig_list', { schoolYear: YEAR, grade: GRADE }))
      .find((e) => e.caseCode === 'B')?.configJson).toContain('"classCount":14');
  });

  it('lets a user look at the cases but neither save nor run', async () => {
    await invoke('users_create', { req: { username: 'teacher', password: 'first-pass', displayName: '담임', role: 'USER' } });
    await invoke('auth_logout', {});
    await invoke('auth_login', { username: 'teacher', password: 'first-pass' });
    await invoke('auth_change_password', { current: 'first-pass', new: 'second-pass', hint: null });
    await app.reload();
    await go('/step4');
    await css('#case-table');
    await app.waitForText('반배정 실행은 관리자만 할 수 있습니다.');
    for (const code of ['A', 'B']) {
      const button = await css(`[data-run="${code}"]`);
      expect(await button.isEnabled()).toBe(false);
      expect(await attr(button, 'title')).toBe('반배정 실행은 관리자만 할 수 있습니다');
    }
    await (await css('[data-case="B"] .btn-outline')).click();
    await app.waitForText('반배정 CASE B');
    const save = await css('#cfg-save');
    expect(await save.isEnabled()).toBe(false);
    expect(await attr(save, 'title')).toBe('기준 저장은 관리자만 할 수 있습니다');
    expect(await (await css('#cfg-delete')).isEnabled()).toBe(false);
    expect(await app.driver.findElements(By.css('#cfg-save-run'))).toHaveLength(0);
    await click('#cfg-list');
    await css('#case-table');
    await click('.step4 .btn-guide');
    await app.waitForText('📖 4단계 반배정 실행 — 사용가이드');
    await shotBoth('guide');
  });
});
