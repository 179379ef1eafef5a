// Reading workbooks in step 1 of the real window: the corpus (the program's
// roster and homeroom files as other writers save them), a 400-student
// roster, and the hostile set made at run time. For each file: the time from
// the click to what the panel then shows (preview, errors or the reason it
// was not read), what it shows, and the longest gap between painted frames
// meanwhile, with the reading in its worker and, for comparison, on the
// window's thread (the worker hidden from the page).
// Run: CORVILEX_BIN=<build/corvilex> xvfb-run -a npm run bench:read [-- worker] [-- hostile]
import { mkdtempSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { By } from 'selenium-webdriver';
import { loadExcel } from '../../sheets/excel';
import { buildRosterTemplate } from '../../sheets/rosterTemplate';
import { hostileFiles } from '../../sheets/testing/hostile';
import { Desktop } from '../harness/desktop';
import { FrameProbe } from '../harness/frames';
import { chooseGrade, signInFirstRun } from '../harness/roster';

// The module runner closes once this module is loaded: fetch the lazily loaded library now.
await loadExcel();

const corpusDir = fileURLToPath(new URL('../../sheets/corpus/', import.meta.url));

/** What the panel shows once a file has been read, or null while it reads. */
const SHOWN = `
  const p = document.querySelector('#upload-panel');
  const el = p && p.querySelector('#upload-preview, #upload-errors, #upload-read-error, #upload-teacher-file');
  return el ? el.id + ': ' + el.innerText.replace(/\\s+/g, ' ').slice(0, 90) : null;`;

interface Reading {
  ms: number;
  /** Longest gap between animation frames, and between answers of the window's thread. */
  frameGap: number;
  windowGap: number;
  shown: string;
}

async function readOnce(app: Desktop, path: string, onWindow: boolean): Promise<Reading> {
  const js = <T>(s: string, ...args: unknown[]) => app.driver.executeScript<T>(s, ...args);
  // Clicked by script: the toast of the previous file may still cover the panel's buttons.
  const reset = await app.driver.findElements(By.xpath("//section[@id='upload-panel']//button[text()='다른 파일']"));
  if (reset[0]) await js('arguments[0].click()', reset[0]);
  await app.waitFor(async () => (await js<string | null>(SHOWN)) === null, 10_000, 'panel cleared');
  await js(onWindow ? 'window.__worker = window.Worker; window.Worker = undefined' : 'if (window.__worker) window.Worker = window.__worker');
  await app.answerDialogs([path]);
  const probe = await FrameProbe.start(app.driver);
  const t0 = performance.now();
  await js("document.getElementById('upload-pick').click()");
  const shown = (await app.waitFor(async () => (await js<string | null>(SHOWN)) ?? undefined, 600_000, `read ${path}`)) as string;
  const ms = performance.now() - t0;
  const gaps = await probe.stop();
  return { ms, frameGap: gaps.longestFrameGapMs, windowGap: gaps.longestWindowGapMs, shown };
}

const figures = (r: Reading) => `${r.ms.toFixed(0)} ms, ${r.frameGap.toFixed(0)} ms / ${r.windowGap.toFixed(0)} ms`;

/** Args: "worker" to leave out the reading on the window's thread; "hostile" for the hostile set only. */
export async function main(args: string[] = []): Promise<void> {
  const workerOnly = args.includes('worker');
  const work = mkdtempSync(join(tmpdir(), 'corvilex-bench-read-'));
  // The homeroom files are handed out for the current grade (2); the rest are rosters for new grade 3.
  const files: Array<{ path: string; grade: number }> = [];
  if (!args.includes('hostile')) {
    for (const name of readdirSync(corpusDir).sort()) {
      if (!/\.xlsx?$/.test(name)) continue;
      files.push({ path: join(corpusDir, name), grade: name.startsWith('homeroom') ? 2 : 3 });
    }
    const roster400 = join(work, 'roster-400.xlsx');
    writeFileSync(roster400, await buildRosterTemplate({ newGrade: 3, sampleRows: 400 }));
    files.push({ path: roster400, grade: 3 });
  }
  for (const [name, make] of Object.entries(hostileFiles)) {
    const path = join(work, `hostile-${name}.xlsx`);
    writeFileSync(path, await make());
    files.push({ path, grade: 3 });
  }

  const app = await Desktop.start();
  try {
    await signInFirstRun(app, '한빛초등학교');
    let grade = 0;
    console.log(
      `file | size | worker: ms to outcome, longest frame gap / window-thread gap${workerOnly ? '' : ' | window thread: the same'} | shown`,
    );
    for (const { path, grade: g } of files) {
      if (g !== grade) {
        await chooseGrade(app, g);
        grade = g;
        await app.driver.executeScript("location.hash = '#/step1'");
        await app.waitFor(async () => (await app.driver.findElements(By.css('#upload-pick')))[0], 20_000, 'upload panel');
      }
      const size = statSync(path).size;
      const inWorker = await readOnce(app, path, false);
      const onWindow = workerOnly ? null : await readOnce(app, path, true);
      const name = path.split('/').pop();
      const kb = size >= 1024 * 1024 ? `${(size / 1024 / 1024).toFixed(1)} MB` : `${(size / 1024).toFixed(0)} KB`;
      console.log(`${name} | ${kb} | ${figures(inWorker)}${onWindow ? ` | ${figures(onWindow)}` : ''} | ${inWorker.shown}`);
      if (onWindow && inWorker.shown !== onWindow.shown) console.log(`  (window thread showed: ${onWindow.shown})`);
    }
  } finally {
    await app.quit();
  }
}
