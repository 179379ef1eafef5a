// Import and upload of a 400-student roster: the workbook read and checked,
// the merge, and the upload against the real program (first upload: 400
// inserts; re-upload: 400 updates), every command through the window's bridge.
import { Desktop } from '../harness/desktop';
import { nativeApi } from '../../api/client';
import { importRosterWorkbook } from '../../sheets/import';
import { buildRosterTemplate } from '../../sheets/rosterTemplate';
import { loadExcel } from '../../sheets/excel';
import { mergeRoster } from '../../roster/merge';
import { applyRosterUpload } from '../../roster/upload';

// The module runner closes once this module is loaded: fetch the lazily
// loaded workbook library now.
await loadExcel();

const YEAR = 2027;
const GRADE = 2;

async function timed<T>(f: () => Promise<T> | T): Promise<[T, number]> {
  const t = performance.now();
  const v = await f();
  return [v, performance.now() - t];
}

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

export async function main(args: string[]): Promise<void> {
  const n = Number(args[0] ?? 400);
  const bytes = await buildRosterTemplate({
    newGrade: GRADE,
    sampleRows: n,
    columns: ['score', 'birth', 'phone', 'multiCulture', 'specialEdu', 'welfare', 'twin', 'sameBan', 'diffBan', 'guide', 'study', 'memo'],
  });
  console.log(`workbook: ${n} students, ${(bytes.byteLength / 1024).toFixed(0)} KB`);

  const importTimes: number[] = [];
  let imp = await importRosterWorkbook(bytes, GRADE);
  for (let i = 0; i < 5; i++) {
    const [v, ms] = await timed(() => importRosterWorkbook(bytes, GRADE));
    imp = v;
    importTimes.push(ms);
  }
  if (imp.errors.length > 0) throw new Error(imp.errors.slice(0, 3).join('\n'));
  console.log(`import (read + checks): median ${median(importTimes).toFixed(0)} ms of 5 (rows ${imp.rows.length})`);

  const app = await Desktop.start();
  let calls = 0;
  try {
    (globalThis as { webkit?: unknown }).webkit = {
      messageHandlers: {
        corvilex: {
          postMessage: (m: { command: string; args: Record<string, unknown> }) => {
            calls++;
            return app.invoke(m.command, m.args);
          },
        },
      },
    };
    await app.invoke('auth_setup_password', { new: 'bench-2026', hint: null });
    const [, bridge] = await timed(async () => {
      for (let i = 0; i < 50; i++) await nativeApi.authMe();
    });
    console.log(`bridge round trip (auth_me, WebDriver included): ${(bridge / 50).toFixed(1)} ms per command`);

    calls = 0;
    const [first, firstMs] = await timed(() => applyRosterUpload(nativeApi, YEAR, GRADE, [], imp));
    console.log(`first upload: ${JSON.stringify(first)} in ${firstMs.toFixed(0)} ms, ${calls} commands`);
    const stored = await nativeApi.studentsList(YEAR, GRADE);
    const [, mergeMs] = await timed(() => {
      for (let i = 0; i < 20; i++) mergeRoster(stored, imp.rows);
    });
    console.log(`merge of ${stored.length} stored with ${imp.rows.length} rows: ${(mergeMs / 20).toFixed(1)} ms`);
    calls = 0;
    const [again, againMs] = await timed(() => applyRosterUpload(nativeApi, YEAR, GRADE, stored, imp));
    console.log(`re-upload: ${JSON.stringify(again)} in ${againMs.toFixed(0)} ms, ${calls} commands`);
  } finally {
    delete (globalThis as { webkit?: unknown }).webkit;
    await app.quit();
  }
}
