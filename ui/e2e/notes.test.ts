// The comment composer in the real window: names, three composed comments,
// copy, the class view, the review workbook saved through the shell's dialog
// and read back, and the check tab on a pasted class.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { readWorkbook } from '../sheets/excel';
import { Desktop } from './harness/desktop';
import { pageTools } from './harness/page';

const PASSWORD = 'Haengbal!2027';

let app: Desktop;
let outDir: string;

async function waitForCss(css: string, timeoutMs = 10_000) {
  return app.waitFor(async () => (await app.driver.findElements(By.css(css)))[0], timeoutMs, css);
}
async function click(css: string) {
  await (await waitForCss(css)).click();
}
async function fill(css: string, value: string) {
  const el = await waitForCss(css);
  await el.clear();
  await el.sendKeys(value);
}
/** Sets a text area's value the way a paste does (one input event). */
async function paste(css: string, value: string) {
  await waitForCss(css);
  await app.driver.executeScript(
    `const [css, value] = arguments;
     const el = document.querySelector(css);
     const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
     el.focus();
     setter.call(el, value);
     el.dispatchEvent(new Event('input', { bubbles: true }));`,
    css,
    value,
  );
}
const text = (css: string) => app.driver.executeScript<string>(`return document.querySelector(${JSON.stringify(css)})?.innerText ?? null`);
const value = (css: string) => app.driver.executeScript<string>(`return document.querySelector(${JSON.stringify(css)})?.value ?? null`);
const { shot: screenshot } = pageTools(() => app);
const toasts = () => app.driver.executeScript<string[]>("return [...document.querySelectorAll('.toast')].map((t) => t.innerText)");
async function waitForToast(start: string) {
  return app.waitFor(async () => (await toasts()).find((t) => t.startsWith(start)), 10_000, `toast "${start}"`);
}
/** Clicks a phrase tag of the open category by its id. */
async function pickTag(id: string) {
  await click(`.notes-tags-body [data-tag="${id}"]`);
}
async function openCategory(label: string) {
  const tab = await app.waitFor(
    async () => (await app.driver.findElements(By.xpath(`//button[@role="tab"][.//span[normalize-space(.)=${JSON.stringify(label)}]]`)))[0],
    10_000,
    `category ${label}`,
  );
  await tab.click();
}

beforeAll(async () => {
  outDir = mkdtempSync(join(tmpdir(), 'corvilex-notes-'));
  app = await Desktop.start();
  await app.waitForText('처음 실행 — 비밀번호를 정해 주세요', 20_000);
  await fill('#setup-password', PASSWORD);
  await fill('#setup-again', PASSWORD);
  await fill('#setup-hint', '행발');
  await click('#btn-setup');
  await app.waitForText('작업 대상', 20_000);
  // Record what the page asks the shell (the save dialog's default name), passing everything through.
  await app.driver.executeScript(`
    window.__cspViolations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.__cspViolations.push(e.violatedDirective + ' ' + e.blockedURI));
    window.__shellAsked = [];
    const handler = window.webkit.messageHandlers.corvilexShell;
    const proto = Object.getPrototypeOf(handler);
    const post = proto.postMessage;
    proto.postMessage = function (message) { window.__shellAsked.push(message); return post.call(this, message); };`);
  await app.driver.executeScript("location.hash = '#/notes'");
  await waitForCss('#notes-roster');
});

afterAll(async () => {
  await app?.quit();
  if (outDir) rmSync(outDir, { recursive: true, force: true });
});

describe('the comment composer in the desktop window', () => {
  it('starts with 25 students and takes pasted names', async () => {
    expect(await app.driver.executeScript('return document.querySelectorAll("#notes-roster li").length')).toBe(25);
    expect(await text('#notes-current')).toBe('1번');
    await click('#notes-names-open');
    await paste('#notes-names', '번호\t이름\n1\t김하늘\n2\t이도윤\n3\t박서준\n3\t최민서');
    await click('#notes-names-apply');
    expect(await waitForToast('이름 3명을 넣었습니다')).toBe('이름 3명을 넣었습니다 — 번호가 겹친 1줄은 넣지 않음');
    expect(await text('#notes-current')).toBe('1번 김하늘');
  });

  it('composes for three students and copies one', async () => {
    // 1: a tag with an example typed in its detail panel.
    await pickTag('ATT_FOCUS');
    await fill('.notes-detail[data-tag="ATT_FOCUS"] .nd-input', '과학 실험을');
    await app.waitFor(async () => (await value('#notes-text')).includes('과학 실험'), 10_000, 'the example in the text');
    expect(await text('.nd-guard.ok')).toContain("'과학 실험' 로 넣었습니다");
    await click('.notes-detail[data-tag="ATT_FOCUS"] .nd-chip[title]');
    await screenshot('notes-student1.png');
    const first = await value('#notes-text');
    expect(first).toMatch(/함\.$|음\.$|임\.$|됨\.$|보임\.$/);

    await click('#notes-next');
    await app.waitFor(async () => (await text('#notes-current')) === '2번 이도윤', 10_000, 'student 2');
    await openCategory('교우 관계');
    await pickTag('SOC_CARE');
    await openCategory('맺음말');
    await pickTag('CLS_EXPECT');

    await click('#notes-next');
    await app.waitFor(async () => (await text('#notes-current')) === '3번 박서준', 10_000, 'student 3');
    await openCategory('인성·생활');
    await pickTag('CHR_HONEST');
    // A hand edit that mentions a classmate, then leaving the text area polishes it.
    const area = await waitForCss('#notes-text');
    await area.sendKeys(Key.END, ' 도윤이가 교실으로 이동함');
    await (await waitForCss('#notes-count')).click();
    await app.waitFor(async () => (await value('#notes-text')).endsWith('교실로 이동함.'), 10_000, 'the polished edit');
    expect(await text('.auto-proof')).toContain('자동 다듬기');
    expect(await text('.notes-result-issues')).toContain('다른 학생 이름(이도윤)');

    expect(await text('#notes-class-count')).toBe('3/25');
    await screenshot('notes-compose.png');
    await click('#notes-copy');
    const copied = await app.waitFor(
      async () => (await toasts()).find((t) => t.startsWith('복사했습니다') || t.startsWith('자동 복사가 막혀')),
      10_000,
      'the copy toast',
    );
    expect(copied).toBe('복사했습니다 — 나이스에 붙여 넣으세요');
    expect(await app.driver.executeScript('return document.querySelector("#notes-roster li:nth-child(3) .st").innerText')).toBe('복사함');
  });

  it('shows the class and saves the review workbook through the save dialog', async () => {
    await click('#notes-class-open');
    expect(await text('#notes-class-summary')).toBe('작성 3 / 25명 · 오류 있는 학생 0명 · 비슷한 문장 0명');
    await screenshot('notes-class.png');
    await click('.modal-close');

    await app.driver.executeScript(
      `const el = document.querySelector('#notes-preset');
       Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(el, 'SECONDARY');
       el.dispatchEvent(new Event('change', { bubbles: true }));`,
    );
    await app.waitFor(async () => (await value('#notes-preset')) === 'SECONDARY', 5000, 'the secondary preset');

    const path = join(outDir, 'class.xlsx');
    await app.answerDialogs([path]);
    await click('#notes-xlsx');
    expect(await waitForToast('전체 다운로드: ')).toBe(`전체 다운로드: ${path}`);

    const asked = await app.driver.executeScript<{ facility: string; args: { defaultPath?: string } }[]>('return window.__shellAsked');
    const save = asked.find((m) => m.facility === 'dialog_save')!;
    expect(save.args.defaultPath).toMatch(/^행동특성종합의견_전체_\d{8}\.xlsx$/);
    const d = new Date();
    const stamp = `${d.getFullYear()}${String(d.getMonth() + 1).padStart(2, '0')}${String(d.getDate()).padStart(2, '0')}`;
    expect([stamp, stampOf(new Date(Date.now() - 60_000))]).toContain(save.args.defaultPath!.slice(12, 20));

    const ws = (await readWorkbook(readFileSync(path))).getWorksheet('행동특성 및 종합의견')!;
    expect(ws.getCell('G1').master.address).toBe('A1');
    expect(ws.getCell('E2').value).toBe('바이트/900');
    expect(ws.getCell('B3').value).toBe('김하늘');
    expect(String(ws.getCell('C3').value)).toContain('과학 실험');
    expect(ws.getCell('F6').value).toBe('미작성');
    expect(ws.rowCount).toBe(27);
    for (let r = 6; r <= 27; r++) expect(ws.getCell(`F${r}`).value).toBe('미작성');
    expect(ws.views[0]).toMatchObject({ state: 'frozen', ySplit: 2 });
  });

  it('checks a pasted class in the check tab', async () => {
    await click('#notes-tab-check');
    const bytes903 = '가'.repeat(301);
    await paste(
      '#check-input',
      [
        '번호\t이름\t행동특성 및 종합의견',
        '1\t김하늘\t"수업에 집중함.\n친구를 ""잘"" 도움."',
        `2\t이도윤\t${bytes903}`,
        '3\t박서준\t교내 대회에서 금상을 받음.',
      ].join('\n'),
    );
    await waitForCss('#check-table');
    expect(await text('.notes-check-count')).toBe('3명 · 확인할 것이 있는 학생 2명');
    expect(await app.driver.executeScript('return document.querySelectorAll("#check-table tbody tr").length')).toBe(3);
    expect(await text('#check-table tbody tr:nth-child(1) .txt')).toBe('수업에 집중함.\n친구를 "잘" 도움.');
    expect(await text('#check-table tbody tr:nth-child(2) td.over')).toBe('903');
    await screenshot('notes-check.png');

    const path = join(outDir, 'check.xlsx');
    await app.answerDialogs([path]);
    await click('#check-xlsx');
    expect(await waitForToast('점검 결과 다운로드: ')).toBe(`점검 결과 다운로드: ${path}`);
    const ws = (await readWorkbook(readFileSync(path))).getWorksheet('행동특성 및 종합의견')!;
    expect(String(ws.getCell('A1').value)).toMatch(/^코르빌렉스 행동특성 및 종합의견 점검 — /);
    expect(ws.getCell('B4').value).toBe('이도윤');
    expect(ws.getCell('F4').value).toMatch(/^오류 1/);
    expect(ws.getCell('E4').font).toMatchObject({ bold: true, color: { argb: 'FFB91C1C' } });
    expect(String(ws.getCell('G5').value)).toContain('오류: 수상·표창 실적');

    // The composer's state waits in memory while another page is open.
    await app.driver.executeScript("location.hash = '#/dashboard'");
    await app.waitFor(async () => (await app.driver.findElements(By.css('#notes-screen'))).length === 0, 5000, 'leaving');
    await app.driver.executeScript("location.hash = '#/notes'");
    await waitForCss('#check-table');
    await click('#notes-tab-compose');
    expect(await text('#notes-roster li:nth-child(1) .nm')).toBe('김하늘');
  });

  it('asks before shrinking the class over written students', async () => {
    await fill('#notes-count', '2');
    await (await waitForCss('#notes-count')).sendKeys(Key.ENTER);
    await app.waitForText('3번부터의 학생에게 쓴 내용이 지워집니다. 줄일까요?');
    await click('.modal-footer .btn-secondary');
    await app.waitFor(async () => (await value('#notes-count')) === '25', 5000, 'the size put back');
    expect(await app.driver.executeScript('return document.querySelectorAll("#notes-roster li").length')).toBe(25);
    // Growing asks nothing; shrinking over empty students neither.
    await fill('#notes-count', '100');
    await (await waitForCss('#notes-count')).sendKeys(Key.ENTER);
    await app.waitFor(async () => (await app.driver.executeScript<number>('return document.querySelectorAll("#notes-roster li").length')) === 60, 5000, '60 students');
    await fill('#notes-count', '3');
    await (await waitForCss('#notes-count')).sendKeys(Key.ENTER);
    await app.waitFor(async () => (await app.driver.executeScript<number>('return document.querySelectorAll("#notes-roster li").length')) === 3, 5000, '3 students');
  });

  it('asks at logout with the composer warning and starts empty after the next sign-in', async () => {
    await click('#btn-logout');
    await app.waitForText('행동특성·종합의견 쓰기에서 만든 문장은 저장되지 않습니다');
    await click('#btn-leave-anyway');
    await waitForCss('#loginForm');
    await fill('#login-password', PASSWORD);
    await click('#loginForm button[type=submit]');
    await app.waitForText('작업 대상', 20_000);
    await app.driver.executeScript("location.hash = '#/notes'");
    await waitForCss('#notes-roster');
    expect(await app.driver.executeScript('return document.querySelectorAll("#notes-roster li").length')).toBe(25);
    expect(await text('#notes-roster li:nth-child(1) .nm')).toBe('—');
    expect(await app.driver.executeScript('return document.querySelector("#notes-xlsx").disabled')).toBe(true);
  });

  it('ran the workbook library under the content security policy', async () => {
    // Both workbooks above were written by the library inside this page, with nothing refused.
    expect(await app.driver.executeScript('return window.__cspViolations')).toEqual([]);
    const evalBlocked = await app.driver.executeScript<string>(
      "try { new Function('return 1')(); return 'allowed'; } catch (e) { return e.name; }",
    );
    expect(evalBlocked).toBe('EvalError');
  });
});

function stampOf(d: Date): string {
  return `${d.getFullYear()}${String(d.getMonth() + 1).padStart(2, '0')}${String(d.getDate()).padStart(2, '0')}`;
}
