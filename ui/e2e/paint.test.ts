// The window keeps painting: the frame-gap probe in the real window, first
// against the page holding itself (which it must see), then while the host
// answers long commands.
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { corvilexBinary, Desktop, JOIN_PIECES, programPids } from './harness/desktop';
import { FrameProbe } from './harness/frames';

const PASSWORD = 'Paint!2027';
const YEAR = 2027;
const LARGE_GRADE = 3;
const LIST_GRADE = 4;

describe('the window paints', () => {
  let app: Desktop;
  beforeAll(async () => {
    app = await Desktop.start();
    await app.driver.manage().setTimeouts({ pageLoad: 20_000, script: 120_000 });
    expect(await app.invoke('auth_setup_password', { new: PASSWORD, hint: null })).toMatchObject({ ok: true });
  });
  afterAll(async () => {
    await app?.quit();
  });

  it('the probe sees a page that holds itself for 400 ms', async () => {
    const probe = await FrameProbe.start(app.driver);
    await app.driver.executeScript('const end = performance.now() + 400; while (performance.now() < end) {}');
    const gaps = await probe.stop();
    expect(gaps.longestFrameGapMs).toBeGreaterThanOrEqual(400);
    expect(gaps.longestTimerGapMs).toBeGreaterThanOrEqual(400);
  });

  /** Posts a command from inside the page and waits there for its answer (WebDriver is not asked meanwhile). */
  const postInPage = (command: string, args: unknown) =>
    app.driver.executeAsyncScript<{ ok: boolean; ms: number; error?: unknown; size?: number }>(
      `const [command, args, done] = arguments;
       ${JOIN_PIECES}
       const t = performance.now();
       const handler = window.webkit.messageHandlers.corvilex;
       handler.postMessage({ command, args: JSON.stringify(args) }).then((raw) => joinPieces(handler, raw))
         .then((raw) => { const r = JSON.parse(raw);
                          done({ ok: r.ok, ms: performance.now() - t, error: r.error, size: Array.isArray(r.value) ? r.value.length : undefined }); },
               (e) => done({ ok: false, ms: 0, error: String(e) }));`,
      command,
      args,
    );

  it('keeps painting while a large database is backed up and 3,000 students are listed', async () => {
    // 3,000 students with about 8 KB of mixed Korean notes each (made in the
    // page, so no 25 MB crosses WebDriver): a database of about 25 MB.
    const replaced = await app.driver.executeAsyncScript<{ ok: boolean; error?: unknown }>(
      `const [year, grade, done] = arguments;
       let seed = 7;
       const rnd = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
       const text = (n) => { let s = ''; for (let i = 0; i < n; i++) s += String.fromCharCode(0xac00 + Math.floor(rnd() * 11172)); return s; };
       const rows = [];
       for (let i = 0; i < 3000; i++) rows.push({
         prevClassNo: (i % 10) + 1, prevClassOrder: Math.floor(i / 10) + 1, name: '학생' + i, gender: i % 2 ? 'F' : 'M',
         scoreTotal: 50 + (i % 50), birthDate: '2015-03-01', address: text(40), phone: '010-0000-0000', prevSchool: null,
         engName: null, engLevel: null, vietLevel: null, studentNo: String(i), prevClassName: null, twinIds: [],
         sameBanIds: [], diffBanIds: [], guideScore: 0, guideNote: text(500), studyScore: 0, studyNote: text(500),
         specialEdu: false, specialNote: null, transferType: null, multiCulture: false, otherFlag: false, welfare: false,
         teacherChild: false, notes: text(1700), confirmed: false, excluded: false });
       window.webkit.messageHandlers.corvilex.postMessage({ command: 'students_replace', args: JSON.stringify({ schoolYear: year, grade, rows }) })
         .then((raw) => done(JSON.parse(raw)), (e) => done({ ok: false, error: String(e) }));`,
      YEAR,
      LARGE_GRADE,
    );
    expect(replaced).toMatchObject({ ok: true });
    // 3,000 students of the usual size for the list.
    const listed = await app.driver.executeAsyncScript<{ ok: boolean; error?: unknown }>(
      `const [year, grade, done] = arguments;
       const rows = [];
       for (let i = 0; i < 3000; i++) rows.push({
         prevClassNo: (i % 10) + 1, prevClassOrder: Math.floor(i / 10) + 1, name: '학생' + i, gender: i % 2 ? 'F' : 'M',
         scoreTotal: 50 + (i % 50) + 0.5, birthDate: '2015-03-01', address: '서울시 어느구 어느동 123-45', phone: '010-0000-0000',
         prevSchool: null, engName: null, engLevel: null, vietLevel: null, studentNo: String(i), prevClassName: null,
         twinIds: [], sameBanIds: [], diffBanIds: [], guideScore: i % 4, guideNote: '생활 지도 메모', studyScore: i % 4,
         studyNote: null, specialEdu: false, specialNote: null, transferType: null, multiCulture: i % 17 === 0,
         otherFlag: false, welfare: false, teacherChild: false, notes: '비고', confirmed: false, excluded: false });
       window.webkit.messageHandlers.corvilex.postMessage({ command: 'students_replace', args: JSON.stringify({ schoolYear: year, grade, rows }) })
         .then((raw) => done(JSON.parse(raw)), (e) => done({ ok: false, error: String(e) }));`,
      YEAR,
      LIST_GRADE,
    );
    expect(listed).toMatchObject({ ok: true });
    expect(await app.invoke('backup_set_password', { password: 'paint-backup-1' })).toMatchObject({ ok: true });

    // A held window shows one gap about as long as the command, each time.
    // A free window shows gaps under 100 ms, or, on a machine loaded with
    // other work, gaps that stay a small part of the command's time (a
    // quarter at most) or no longer than the window's own stalls while idle
    // just before; a measurement that misses all three is made once more (at
    // most three times), and every one is printed.
    const paintsDuring = async (what: string, command: string, args: unknown) => {
      const tries: string[] = [];
      for (let attempt = 1; attempt <= 3; attempt++) {
        const idleProbe = await FrameProbe.start(app.driver);
        await app.driver.executeAsyncScript('const done = arguments[0]; setTimeout(done, 1500)');
        const idle = await idleProbe.stop();
        const probe = await FrameProbe.start(app.driver);
        const answer = await postInPage(command, args);
        const during = await probe.stop();
        expect(answer.ok, JSON.stringify(answer.error)).toBe(true);
        const line =
          `${what}: ${answer.ms.toFixed(0)} ms in the page; longest gap of the window ${during.longestWindowGapMs.toFixed(0)} ms ` +
          `(idle just before: ${idle.longestWindowGapMs.toFixed(0)} ms); frames ${during.frames}, longest frame gap ` +
          `${during.longestFrameGapMs.toFixed(0)} ms, longest timer gap ${during.longestTimerGapMs.toFixed(0)} ms`;
        console.log(line);
        tries.push(line);
        if (during.longestWindowGapMs < Math.max(100, answer.ms / 4, idle.longestWindowGapMs)) return answer;
      }
      throw new Error(`the window was held:\n${tries.join('\n')}`);
    };

    const backup = await paintsDuring('backup of a 25 MB database', 'backup_create', {});
    expect(backup.ms).toBeGreaterThan(200);

    // The list is built on the command thread and crosses into the page in
    // pieces, the window painting between two of them.
    const list = await paintsDuring('students_list of 3,000', 'students_list', { schoolYear: YEAR, grade: LIST_GRADE });
    expect(list).toMatchObject({ ok: true, size: 3000 });
  }, 300_000);

  // Mesa's software rasterizer, used where there is no GPU, crashed the web
  // process now and then when WebKit's GPU painting threads used it beside
  // the compositor: without a GPU the page is painted on the processor.
  it.skipIf(existsSync('/dev/dri') && readdirSync('/dev/dri').some((n) => n.startsWith('renderD')))(
    'paints on the processor on a machine without a GPU',
    () => {
      const [program] = programPids(corvilexBinary(), app.dataHome);
      const webProcesses = readdirSync('/proc').filter((pid) => {
        try {
          return /^\d+$/.test(pid) && readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')[1] === String(program);
        } catch {
          return false;
        }
      });
      expect(webProcesses.length).toBeGreaterThan(0);
      const threads = webProcesses.flatMap((pid) =>
        readdirSync(`/proc/${pid}/task`).map((tid) => readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim()),
      );
      expect(threads).toContain('SkiaCPUWorker');
      expect(threads.filter((name) => name.startsWith('SkiaGPU'))).toEqual([]);
    },
  );

  it('refuses arguments sent as an object, unread, in Korean', async () => {
    // A faulty or foreign script: 100,000 keys as an object, not as text.
    // (WebKit itself copies the message across before the window sees it:
    // with 1,000,000 keys that alone takes tens of seconds on a loaded machine.)
    await app.driver.executeScript(
      'const o = {}; for (let i = 0; i < 100000; i++) o["k" + i] = i; window.__hugeArgs = o;',
    );
    const probe = await FrameProbe.start(app.driver);
    const reply = await app.driver.executeAsyncScript<{ ok: boolean; error: unknown; ms: number }>(
      `const done = arguments[0];
       const t = performance.now();
       window.webkit.messageHandlers.corvilex.postMessage({ command: 'students_list', args: window.__hugeArgs })
         .then((raw) => { const r = JSON.parse(raw); done({ ok: r.ok, error: r.error, ms: performance.now() - t }); },
               (e) => done({ ok: true, error: String(e), ms: 0 }));`,
    );
    const gaps = await probe.stop();
    await app.driver.executeScript('delete window.__hugeArgs');
    console.log(`100,000 keys as an object: refused after ${reply.ms.toFixed(0)} ms; ${JSON.stringify(gaps)}`);
    expect(reply).toMatchObject({ ok: false, error: '명령 인자를 읽을 수 없습니다 (인자는 JSON 텍스트로 보내야 합니다)' });
    expect(await app.invoke('system_info')).toMatchObject({ ok: true });
  }, 300_000);
});
