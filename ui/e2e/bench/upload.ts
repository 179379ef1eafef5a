// Upload of a whole grade through step 1 in the real window, timed inside the
// page: from the press of the upload button to the result line, with every
// command the page sends counted on its way to the bridge.
// Run: CORVILEX_BIN=<build/corvilex> xvfb-run -a npm run bench:upload [-- 400 1000]
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { buildRosterTemplate } from '../../sheets/rosterTemplate';
import { loadExcel } from '../../sheets/excel';
import { Desktop } from '../harness/desktop';
import { signInFirstRun } from '../harness/roster';

await loadExcel();

interface Measure {
  ms: number;
  commands: number;
  result: string;
  /** Milliseconds from sending to the answer, per command name (summed). */
  perCommand: Record<string, number>;
}

async function measureUpload(size: number): Promise<Measure> {
  const work = mkdtempSync(join(tmpdir(), 'corvilex-upload-bench-'));
  const app = await Desktop.start();
  try {
    await signInFirstRun(app, '한빛초등학교');
    await app.driver.manage().setTimeouts({ script: 600_000 });
    const grade = await app.driver.executeScript<number>("return Number(document.getElementById('scope-grade').value)");
    const file = join(work, `roster-${size}.xlsx`);
    writeFileSync(file, await buildRosterTemplate({ newGrade: grade, sampleRows: size }));
    await app.driver.executeScript("location.hash = '#/step1'");
    const pick = await app.waitFor(async () => (await app.driver.findElements(By.css('#upload-pick')))[0], 20_000, 'upload box');
    await app.answerDialogs([file]);
    await pick.click();
    await app.waitFor(async () => (await app.driver.findElements(By.css('#upload-pills')))[0], 60_000, 'preview');
    return await app.driver.executeAsyncScript<Measure>(
      `const done = arguments[arguments.length - 1];
       const handler = window.webkit.messageHandlers.corvilex;
       const post = handler.postMessage.bind(handler);
       let commands = 0;
       const perCommand = {};
       handler.postMessage = (m) => {
         commands++;
         const sent = performance.now();
         const reply = post(m);
         reply.then(() => { perCommand[m.command] = (perCommand[m.command] || 0) + performance.now() - sent; }, () => {});
         return reply;
       };
       const t0 = performance.now();
       document.getElementById('upload-run').click();
       const timer = setInterval(() => {
         const r = document.getElementById('upload-result');
         if (!r) return;
         clearInterval(timer);
         handler.postMessage = post;
         done({ ms: performance.now() - t0, commands, result: r.innerText, perCommand });
       }, 5);`,
    );
  } finally {
    await app.quit();
  }
}

export async function main(args: string[]): Promise<void> {
  const sizes = args.length > 0 ? args.map(Number) : [400, 1000];
  for (const size of sizes) {
    const m = await measureUpload(size);
    console.log(
      `${size} students: ${(m.ms / 1000).toFixed(2)} s, ${m.commands} commands, ${(m.ms / m.commands).toFixed(2)} ms per command (${m.result})`,
    );
    const slowest = Object.entries(m.perCommand).sort((a, b) => b[1] - a[1]).slice(0, 3);
    console.log(`  slowest commands: ${slowest.map(([c, ms]) => `${c} ${ms.toFixed(0)} ms`).join(', ')}`);
  }
}
