// Reading workbooks in step 1 of the real window: the corpus (the program's
// roster and homeroom files as other writers save them), a 400-student
// roster, and the hostile set made at run time. For each file: the time from
// the click to what the panel then shows (preview, errors or the reason it
// was not read), what it shows, and the longest gap between painted frames
// meanwhile, with the reading in its worker and, for comparison, on the
// window's thread (the worker hidden from the page).
// Run: CORVILEX_BIN=<build/corvilex> xvfb-run -a npm run bench:read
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
  return el ? el.id + ': ' + el.innerText.replace(/\\s+/g, ' ').slice(0, 60) : null;`;

async function readOnce(app: Desktop, path: string, onWindow: boolean): Promise<{ ms: number; gap: number; shown: string }> {
  const js = <T>(s: string) => app.driver.executeScript<T>(s);
  const reset = await app.driver.findElements(By.xpath("//section[@id='upload-panel']//button[text()='다른 파일']"));
  if (reset[0]) await reset[0].click();
  await app.waitFor(async () => (await js<string | null>(SHOWN)) === null, 10_000, 'panel cleared');
  await js(onWindow ? 'window.__worker = window.Worker; window.Worker = undefined' : 'if (window.__worker) window.Worker = window.__worker');
  await app.answerDialogs([path]);
  const probe = await FrameProbe.start(app.driver);
  const t0 = performance.now();
  await app.driver.findElement(By.css('#upload-pick')).click();
  const shown = (await app.waitFor(async () => (await js<string | null>(SHOWN)) ?? undefined, 600_000, `read ${path}`)) as string;
  const ms = performance.now() - t0;
  const gaps = await probe.stop();
  return { ms, gap: gaps.longestFrameGapMs, shown };
}

export async function main(): Promise<void> {
  const work = mkdtempSync(join(tmpdir(), 'corvilex-bench-read-'));
  const files: string[] = [];
  for (const name of readdirSync(corpusDir).sort()) {
    if (!/\.xlsx?$/.test(name)) continue;
    files.push(join(corpusDir, name));
  }
  const roster400 = join(work, 'roster-400.xlsx');
  writeFileSync(roster400, await buildRosterTemplate({ newGrade: 3, sampleRows: 400 }));
  files.push(roster400);
  for (const [name, make] of Object.entries(hostileFiles)) {
    const path = join(work, `hostile-${name}.xlsx`);
    writeFileSync(path, await make());
    files.push(path);
  }

  const app = await Desktop.start();
  try {
    await signInFirstRun(app, '한빛초등학교');
    await chooseGrade(app, 3);
    await app.driver.executeScript("location.hash = '#/step1'");
    await app.waitFor(async () => (await app.driver.findElements(By.css('#upload-pick')))[0], 20_000, 'upload panel');
    console.log('file | size | worker: ms, longest frame gap | window thread: ms, longest frame gap | shown');
    for (const path of files) {
      const size = statSync(path).size;
      const inWorker = await readOnce(app, path, false);
      const onWindow = await readOnce(app, path, true);
      const name = path.split('/').pop();
      const kb = size >= 1024 * 1024 ? `${(size / 1024 / 1024).toFixed(1)} MB` : `${(size / 1024).toFixed(0)} KB`;
      console.log(
        `${name} | ${kb} | ${inWorker.ms.toFixed(0)} ms, ${inWorker.gap.toFixed(0)} ms | ${onWindow.ms.toFixed(0)} ms, ${onWindow.gap.toFixed(0)} ms | ${inWorker.shown}`,
      );
      if (inWorker.shown !== onWindow.shown) console.log(`  (window thread showed: ${onWindow.shown})`);
    }
  } finally {
    await app.quit();
  }
}
