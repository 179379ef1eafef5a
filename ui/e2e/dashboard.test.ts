// The progress dashboard and the per-grade reset in the real window, with
// screenshots of the wide, collapsed and narrow layouts.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { StudentUpsert } from '../api/types';
import { Desktop } from './harness/desktop';
import { pageTools } from './harness/page';

const PASSWORD = 'Gyomu!2027';

function upsert(name: string, prevClassNo: number, gender: 'M' | 'F', confirmed: boolean): StudentUpsert {
  return {
    prevClassNo,
    prevClassOrder: null,
    name,
    gender,
    scoreTotal: null,
    birthDate: null,
    address: null,
    phone: null,
    prevSchool: null,
    engName: null,
    engLevel: null,
    vietLevel: null,
    studentNo: null,
    prevClassName: null,
    twinIds: [],
    sameBanIds: [],
    diffBanIds: [],
    guideScore: 0,
    guideNote: null,
    studyScore: 0,
    studyNote: null,
    specialEdu: false,
    specialNote: null,
    transferType: null,
    multiCulture: false,
    otherFlag: false,
    welfare: false,
    teacherChild: false,
    notes: null,
    confirmed,
    excluded: false,
  };
}

describe('dashboard in the desktop program', () => {
  let app: Desktop;
  const text = () => app.driver.executeScript<string>('return document.body.innerText');
  const css = async (selector: string) =>
    app.waitFor(async () => (await app.driver.findElements(By.css(selector)))[0], 10_000, selector);
  const { js, shot, resize } = pageTools(() => app);
  /** Leaves the dashboard and comes back, so its queries load afresh. */
  const reopen = async () => {
    await js("location.hash = '#/common/school'");
    await app.waitFor(async () => (await app.driver.findElements(By.css('.dashboard-grid'))).length === 0, 10_000, 'left the dashboard');
    await js("location.hash = '#/dashboard'");
    await css('.dashboard-grid');
  };

  beforeAll(async () => {
    app = await Desktop.start();
    await app.driver.manage().setTimeouts({ pageLoad: 20_000, script: 30_000 });
    await app.waitForText('처음 실행 — 비밀번호를 정해 주세요', 20_000);
    for (const [id, value] of [
      ['#setup-password', PASSWORD],
      ['#setup-again', PASSWORD],
      ['#setup-hint', '교무실'],
    ]) {
      await (await css(id)).sendKeys(value);
    }
    await (await css('#btn-setup')).click();
    await css('.dashboard-grid');
    await (await css('#scope-school')).sendKeys('한빛초등학교', Key.ENTER);
    await app.waitForText('학교명을 저장했습니다');
  });
  afterAll(async () => {
    await app?.quit();
  });

  it('shows an empty grade and refuses to reset it', async () => {
    const t = await text();
    expect(t).toContain('🎓 전체: 0명 | 남: 0명 | 여: 0명');
    expect(t).toContain('👥 0건의 비중복 학생그룹 설정됨');
    expect(t).toContain('📚 아직 새 학년 나누는 기준을 정하지 않았습니다 — 이 카드를 눌러 시작하세요.');
    expect(t).toContain('배정실행 전입니다');
    expect(t).toMatch(/한빛초등학교 \d{4}년도 \d학년 \[현재 (신입생|\d학년)\] 반배정 현황/);
    // The upload card is the next one; exactly one card is marked.
    expect(await js<string[]>("return [...document.querySelectorAll('.dashboard-card.is-next')].map(c => c.dataset.step)")).toEqual(['1']);
    expect(await js<number>("return document.querySelectorAll('.dashboard-card').length")).toBe(9);

    await (await css('#btn-grade-reset')).click();
    await app.waitForText('🗑 이 학년 데이터 초기화');
    await app.waitForText('지울 데이터가 없습니다.');
    expect(await (await css('#btn-grade-reset-run')).isEnabled()).toBe(false);
    expect(await (await css('#grade-reset-ack')).isEnabled()).toBe(false);
    // The button's click opened the dialog without following the card.
    expect(await js<string>('return location.hash')).toBe('#/dashboard');
    await app.driver.findElement(By.xpath("//div[@role='dialog']//button[normalize-space(.)='취소']")).click();
    await app.waitFor(async () => (await app.driver.findElements(By.css('.modal'))).length === 0, 5_000, 'dialog closed');
  });

  it('counts a roster, lays out at 1280 x 800, collapsed and narrow, and resets the grade', async () => {
    const title = await (await css('.dashboard-title')).getText();
    const [, year, grade] = /(\d{4})년도 (\d)학년/.exec(title)!;
    const roster = [
      upsert('가람', 1, 'M', true),
      upsert('나래', 1, 'F', true),
      upsert('다솜', 1, 'F', false),
      upsert('라온', 2, 'M', true),
      upsert('마루', 2, 'M', false),
      upsert('바다', 2, 'F', true),
      upsert('사랑', 3, 'F', true),
    ];
    for (const student of roster) {
      const r = await app.invoke('students_add', { schoolYear: Number(year), grade: Number(grade), student });
      expect(r.ok).toBe(true);
    }
    await reopen();
    await app.waitForText('🎓 전체: 7명 | 남: 3명 | 여: 4명');
    expect(await text()).toContain('✅ 전체: 7명 | 확정: 5명 | 미확정: 2명');
    expect(await js<string[]>("return [...document.querySelectorAll('.dashboard-card.is-next')].map(c => c.dataset.step)")).toEqual(['2']);
    // Three previous classes, three bars each; the tallest bar is full height.
    expect(await js<number>("return document.querySelector('[data-step=\"1\"] .bar-area').querySelectorAll('.bar-group').length")).toBe(3);
    expect(await js<string>("return document.querySelector('[data-step=\"1\"] .bar').getAttribute('title')")).toBe('1 전체 3');

    await resize(1280, 800);
    expect(await js<number>("return Math.round(document.querySelector('.sidebar').getBoundingClientRect().width)")).toBe(264);
    expect(await js<string>("return getComputedStyle(document.querySelector('.step-short')).display")).toBe('none');
    expect(await js<number>("return new Set([...document.querySelectorAll('.dashboard-card')].map(c => Math.round(c.getBoundingClientRect().left))).size")).toBe(3);
    await shot('dashboard-1280x800.png');

    await (await css('.sidebar-toggle')).click();
    await app.waitFor(
      async () => (await js<number>("return Math.round(document.querySelector('.sidebar').getBoundingClientRect().width)")) === 70,
      5_000,
      'collapsed sidebar',
    );
    expect(await js<string>("return getComputedStyle(document.querySelector('.scope-compact, .scope-mini')).display")).toBe('block');
    await shot('dashboard-collapsed.png');
    await (await css('.sidebar-toggle')).click();

    // The window stops at its minimum size (1024 x 700): the narrowest layout it can show.
    await resize(1024, 700);
    // WebKitGTK keeps the card grid's row heights of the wider window across a live resize
    // (the text then paints past its cards); a page laid out at this size is right.
    await app.reload();
    await app.waitFor(async () => (await js<number>("return document.querySelectorAll('.dashboard-grid .bar').length")) > 0, 20_000, 'reloaded dashboard');
    expect(await js<string>("return getComputedStyle(document.querySelector('.topbar-title')).maxWidth")).toBe('160px');
    // No card's text runs out of its card at the narrowest window.
    // (measured by boxes: WebKit's scrollHeight did not count the overflow of these cards)
    const overflow = () =>
      js<string[]>(`return [...document.querySelectorAll('.dashboard-card')].filter((c) => {
        const bottom = c.getBoundingClientRect().bottom;
        return [...c.querySelectorAll('p, h3, .bar-chart')].some((e) => e.getBoundingClientRect().bottom > bottom + 1);
      }).map((c) => c.dataset.step)`);
    expect(await overflow()).toEqual([]);
    await shot('dashboard-1024x700.png');

    // Below the window's minimum, the same page in a 740px frame of the window shows the one-column layout.
    await js(`
      const f = document.createElement('iframe');
      f.id = 'narrow-frame';
      f.src = location.href;
      f.style.cssText = 'position:fixed;left:0;top:0;width:740px;height:700px;border:0;z-index:99999;background:#fff';
      document.body.appendChild(f);
    `);
    const inFrame = <T>(expr: string) =>
      js<T>(`const d = document.getElementById('narrow-frame').contentDocument; return d ? (${expr}) : null;`);
    await app.waitFor(async () => (await inFrame<number>("d.querySelectorAll('.dashboard-card').length")) === 9, 20_000, 'framed dashboard');
    expect(
      await inFrame<number>("new Set([...d.querySelectorAll('.dashboard-card')].map(c => Math.round(c.getBoundingClientRect().left))).size"),
    ).toBe(1);
    await shot('dashboard-narrow-740.png');
    await js("document.getElementById('narrow-frame').remove()");
    await resize(1280, 800);

    // Clicking a card goes to its step.
    await (await css('.dashboard-card[data-step="3"]')).click();
    await app.waitFor(async () => (await js<string>('return location.hash')) === '#/step3', 5_000, 'step 3');
    await js("location.hash = '#/dashboard'");

    await (await css('#btn-grade-reset')).click();
    await app.waitForText('학생 7명 (배정속성·확정 포함)');
    expect(await (await css('#btn-grade-reset-run')).isEnabled()).toBe(false);
    await (await css('#grade-reset-ack')).click();
    // A database copy an earlier restore kept still holds the students: the
    // dialog says so after the wipe, before it closes.
    writeFileSync(join(app.dataDir, 'corvilex.db.pre-restore-20260301-101500'), 'an earlier database');
    await (await css('#btn-grade-reset-run')).click();
    await app.waitForText('초기화 완료 — 학생 7명 · 그룹 0건 · CASE 0건 · 결과 0건 삭제');
    expect(await (await css('#wipe-leftovers')).getText()).toMatch(
      /⚠ 이 PC 에 지운 학생 자료가 든 파일이 남아 있습니다[\s\S]*복원 전 DB 사본\(corvilex\.db\.pre-restore-…\) 1개 — \d{4}-\d{2}-\d{2} · 자동 삭제 안 됨/,
    );
    expect(await text()).not.toContain('백업 파일(backups 폴더)');
    await shot('grade-reset-leftovers-1280x800.png');
    await resize(1024, 700);
    await shot('grade-reset-leftovers-1024x700.png');
    await resize(1280, 800);
    await (await css('#btn-grade-reset-done')).click();
    await app.waitForText('🎓 전체: 0명 | 남: 0명 | 여: 0명');
    const left = await app.invoke('students_list', { schoolYear: Number(year), grade: Number(grade) });
    expect(left.ok && (left.value as unknown[]).length).toBe(0);
  });
});
