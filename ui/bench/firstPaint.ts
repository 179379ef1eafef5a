// Time to the first screen: from starting the program to the moment its window
// shows the sign-in form (and, on a fresh data folder, the first-run form) as
// it finally looks, side by side with a bare WebKitGTK window showing a small
// page, the two taking turns. The watcher (bench/firstpaint.py) reads the
// window's pixels from the X server, so whatever paints counts.
//
//   CORVILEX_BIN=<build/corvilex> xvfb-run -a -s "-screen 0 1600x1000x24" npm run bench:firstpaint [-- runs [--other <program>]]
//
// With --other, a second program (for instance a build from before a change)
// takes its turns too.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { corvilexBinary, Desktop } from '../e2e/harness/desktop';
import { signInFirstRun } from '../e2e/harness/roster';
import { mainWindowTitle } from '../e2e/harness/x11';

const watcher = fileURLToPath(new URL('./firstpaint.py', import.meta.url));
const python = '/usr/bin/python3';

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function watch(title: string, seconds: number, command: string[]): number {
  const out = execFileSync(python, [watcher, 'watch', title, String(seconds), ...command], { encoding: 'utf8' });
  return Number(out.trim().split(/\s+/)[0]);
}

/**
 * Milliseconds of the frame after a change that makes the whole first-run
 * screen paint again (the page's own animation frames), a dozen times.
 */
async function fullRepaints(binary: string): Promise<number[]> {
  const app = await Desktop.start({ binary });
  try {
    await app.waitForText('처음 실행 — 비밀번호를 정해 주세요', 20_000);
    await app.driver.manage().window().setRect({ width: 1280, height: 800 });
    await app.driver.executeAsyncScript('const done = arguments[0]; setTimeout(done, 1500)');
    return await app.driver.executeAsyncScript<number[]>(
      `const done = arguments[0];
       const out = [];
       let i = 0;
       const step = () => requestAnimationFrame(() => {
         document.body.style.opacity = i % 2 ? '' : '0.9999';
         requestAnimationFrame(() => {
           const a = performance.now();
           requestAnimationFrame(() => {
             out.push(performance.now() - a);
             i += 1;
             if (i < 12) setTimeout(step, 50);
             else done(out);
           });
         });
       });
       step();`,
    );
  } finally {
    await app.quit();
  }
}

export async function main(args: string[]): Promise<void> {
  const runs = Number(args.find((a) => /^\d+$/.test(a)) ?? 10);
  const otherAt = args.indexOf('--other');
  const programs: [string, string][] = [['program', corvilexBinary()]];
  if (otherAt >= 0) programs.push(['other', args[otherAt + 1]]);

  // One data folder per program with the administrator's password set, so the program opens on the sign-in form.
  const homes = new Map<string, string>();
  for (const [name, binary] of programs) {
    const home = mkdtempSync(join(tmpdir(), `corvilex-firstpaint-${name}-`));
    const app = await Desktop.start({ dataHome: home, binary });
    await signInFirstRun(app, '벤치초등학교');
    await app.quit();
    homes.set(name, home);
  }

  const times = new Map<string, number[]>();
  const add = (key: string, ms: number) => times.set(key, [...(times.get(key) ?? []), ms]);
  try {
    for (let i = 0; i < runs; i++) {
      add('bare WebKitGTK window', watch('bare-webkit', 8, [python, watcher, 'bare']));
      for (const [name, binary] of programs) {
        add(`${name}: sign-in form`, watch(mainWindowTitle, 12, ['env', `XDG_DATA_HOME=${homes.get(name)}`, binary]));
        const fresh = mkdtempSync(join(tmpdir(), 'corvilex-firstpaint-fresh-'));
        try {
          add(`${name}: first-run form`, watch(mainWindowTitle, 12, ['env', `XDG_DATA_HOME=${fresh}`, binary]));
        } finally {
          rmSync(fresh, { recursive: true, force: true });
        }
      }
      console.log(`run ${i + 1}: ${[...times].map(([k, v]) => `${k} ${v[v.length - 1]} ms`).join(' · ')}`);
    }
  } finally {
    for (const home of homes.values()) rmSync(home, { recursive: true, force: true });
  }
  console.log('\n| one full repaint of the first-run screen (frame after it) | median | runs |');
  console.log('| --- | --- | --- |');
  for (const [name, binary] of programs) {
    const list = (await fullRepaints(binary)).map((ms) => Math.round(ms));
    console.log(`| ${name} | ${median(list)} ms | ${list.join(', ')} |`);
  }
  const bare = times.get('bare WebKitGTK window')!;
  console.log('\n| start → screen as it finally looks | median | runs | median − bare window |');
  console.log('| --- | --- | --- | --- |');
  for (const [key, list] of times) {
    const paired = list.map((ms, i) => ms - bare[i]);
    console.log(`| ${key} | ${median(list)} ms | ${list.join(', ')} | ${key.startsWith('bare') ? '—' : `${median(paired)} ms`} |`);
  }
}
