// Time from pressing "▶ 반배정 실행" to the run's toast in the real window,
// for a 400-student grade in 12 classes and a 1,000-student grade in 30, with
// both engines, against the engine's own time in the same run (the worker's
// span); the longest pause between two painted frames meanwhile, which shows
// whether the window stayed responsive; and where the rest of the time went,
// from the page's run marks and every command the page sent meanwhile.
//   node e2e/bench/run.mjs runPage [repeats] [400|1000 ...]
import { By } from 'selenium-webdriver';
import { configJsonText } from '../../engine/result';
import { defaultCaseConfig } from '../../engine/config';
import { formationYear } from '../../api/time';
import { isRegular } from '../../engine/students';
import { generateRoster } from '../../engine/testing/roster';
import { Desktop } from '../harness/desktop';
import { chooseGrade, loadRoster, signInFirstRun } from '../harness/roster';

const YEAR = formationYear();

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

interface Command {
  name: string;
  start: number;
  end: number;
}

interface Press {
  /** Click → the toast in the document. */
  ms: number;
  /** Click → the start of the first frame drawn with the toast (its paint follows at once). */
  painted: number;
  maxGap: number;
  toast: string;
  error?: string;
  /** The page's run marks and measures, ms after the click. */
  marks: Record<string, number>;
  engine: { start: number; end: number } | null;
  commands: Command[];
}

/**
 * Clicks the run button and waits for the run's toast, recording the run
 * marks, the worker's engine span and every command sent until then.
 */
function press(app: Desktop, selector: string): Promise<Press> {
  return app.driver.executeAsyncScript<Press>(
    `const [selector, done] = arguments;
     performance.clearMarks(); performance.clearMeasures();
     const handler = window.webkit.messageHandlers.corvilex;
     const original = handler.__original || handler.postMessage;
     handler.__original = original;
     const commands = [];
     handler.postMessage = function (m) {
       // The pieces of a long answer are fetched by messages of their own, timed with nothing.
       if (!m || m.command === undefined) return original.call(handler, m);
       const c = { name: m.command, start: performance.now(), end: NaN };
       commands.push(c);
       return original.call(handler, m).then((r) => { c.end = performance.now(); return r; });
     };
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
       obs.disconnect();
       const ms = performance.now() - t0;
       let painted = NaN;
       requestAnimationFrame(() => { painted = performance.now() - t0; setTimeout(() => {
         finished = true;
         handler.postMessage = original;
         const marks = {};
         for (const e of performance.getEntriesByType('mark')) if (e.name.startsWith('run:')) marks[e.name] = e.startTime - t0;
         const m = performance.getEntriesByName('run:engine', 'measure')[0];
         done({ ms, painted, maxGap, toast: ok ? ok.textContent : '', error: bad ? bad.textContent : undefined,
                marks, engine: m ? { start: m.startTime - t0, end: m.startTime + m.duration - t0 } : null,
                commands: commands.map((c) => ({ name: c.name, start: c.start - t0, end: c.end - t0 })) });
       }, 0); });
     });
     obs.observe(document.body, { childList: true, subtree: true });
     document.querySelector(selector).click();`,
    selector,
  );
}

/** The phases of one press, in ms: where the time between the click and the painted toast went. */
function phases(p: Press): Record<string, number> {
  const m = p.marks;
  const engine = p.engine ?? { start: NaN, end: NaN };
  const saveEnd = m['run:archived'] ?? m['run:saved'];
  // The commands of the save and its refreshes (those of the next page come after the toast).
  const saves = p.commands.filter((c) => c.start >= (m['run:outcome'] ?? Infinity) && c.start <= saveEnd);
  const firstSave = saves[0]?.start ?? NaN;
  const out: Record<string, number> = {
    'click→run': m['run:begin'],
    'run→post': m['run:post'] - m['run:begin'],
    'post (clone)': m['run:posted'] - m['run:post'],
    'worker start': engine.start - m['run:posted'],
    engine: engine.end - engine.start,
    'result back': m['run:reply'] - engine.end,
    'reply→save': firstSave - m['run:reply'],
  };
  for (const c of saves) out[`cmd ${c.name}`] = (out[`cmd ${c.name}`] ?? 0) + (c.end - c.start);
  out['commands'] = saves.length;
  out['save+refresh total'] = saveEnd - firstSave;
  out['→toast in DOM'] = p.ms - saveEnd;
  out['→toast frame'] = p.painted - p.ms;
  out['commands after toast'] = p.commands.filter((c) => c.start > saveEnd).length;
  return out;
}

export async function main(args: string[]): Promise<void> {
  const repeats = Number(args[0] ?? 3);
  const sizes = args.slice(1).map(Number);
  const app = await Desktop.start();
  try {
    await signInFirstRun(app, '벤치초등학교');
    await app.driver.manage().setTimeouts({ script: 300_000 });
    const plans: [number, number, number][] = [
      [400, 12, 3],
      [1000, 30, 4],
    ];
    for (const [size, k, grade] of plans) {
      if (sizes.length > 0 && !sizes.includes(size)) continue;
      await chooseGrade(app, grade);
      const roster = generateRoster({ size, schoolYear: YEAR, grade, seed: 7 });
      const outside = new Set(roster.students.filter((s) => s.excluded || !isRegular(s)).map((s) => s.id));
      for (const s of roster.students) {
        s.sameBanIds = s.sameBanIds.filter((id) => !outside.has(id));
        s.diffBanIds = s.diffBanIds.filter((id) => !outside.has(id));
      }
      await loadRoster(app, YEAR, grade, roster);
      for (const engine of ['AUTO', 'HYBRID']) {
        const config = { ...defaultCaseConfig('A', k), criterion: 'GRADE', distributeType: engine };
        const saved = await app.invoke('banconfig_save', { schoolYear: YEAR, grade, caseCode: 'A', configJson: configJsonText(config) });
        if (!saved.ok) throw new Error(JSON.stringify(saved.error));
        const times: Press[] = [];
        for (let i = 0; i < repeats; i++) {
          await app.driver.executeScript("location.hash = '#/dashboard'");
          await app.driver.executeScript("location.hash = '#/step4'");
          await app.waitFor(
            async () => {
              const [b] = await app.driver.findElements(By.css('[data-run="A"]'));
              return b !== undefined && (await b.isEnabled());
            },
            30_000,
            'run button',
          );
          // The host answers commands one at a time: the press waits until those of the pages opened before are answered.
          await app.driver.executeAsyncScript(
            `const done = arguments[0];
             window.webkit.messageHandlers.corvilex.postMessage({ command: 'system_info', args: '{}' }).then(() => done(), () => done());`,
          );
          const t = await press(app, '[data-run="A"]');
          if (t.error) throw new Error(t.error);
          times.push(t);
          await app.waitFor(async () => (await app.driver.executeScript<string>('return location.hash')) === '#/step5', 10_000, 'step 5');
        }
        const engineMs = times.map((t) => (t.engine ? t.engine.end - t.engine.start : NaN));
        const ratios = times.map((t, i) => t.ms / engineMs[i]);
        console.log(
          `${size}×${k} ${engine === 'HYBRID' ? 'hybrid' : 'automatic'}: press → toast median ${median(times.map((t) => t.ms)).toFixed(0)} ms ` +
            `(${times.map((t) => t.ms.toFixed(0)).join(', ')}); its frame ${median(times.map((t) => t.painted)).toFixed(0)} ms; ` +
            `engine ${median(engineMs).toFixed(0)} ms (${engineMs.map((x) => x.toFixed(0)).join(', ')}); ` +
            `press → toast / engine ${median(ratios).toFixed(2)}; longest frame gap ${Math.max(...times.map((t) => t.maxGap)).toFixed(0)} ms; ` +
            `toast "${times[0].toast}"`,
        );
        const all = times.map(phases);
        const names = [...new Set(all.flatMap((p) => Object.keys(p)))];
        for (const name of names) {
          const xs = all.map((p) => p[name] ?? 0);
          console.log(`    ${name.padEnd(22)} median ${median(xs).toFixed(1).padStart(7)}  (${xs.map((x) => x.toFixed(0)).join(', ')})`);
        }
      }
    }
  } finally {
    await app.quit();
  }
}
