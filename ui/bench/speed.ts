// Speed of both engines, optionally side by side with another copy of the
// engine folder (for instance the code before a change), in the same process:
// the two take turns run by run, and each case reports the median wall time
// of each, the ratio of the fastest runs (steadier on a busy machine), and
// whether their result documents agree (run time left out).
//
//   npm run bench:engine -- --speed                          this code only
//   npm run bench:engine -- --speed --before /tmp/old/engine with a copy of the engine folder
//   npm run bench:engine -- --speed --runs 9 1000x30         one case, nine runs each

import { loadavg } from 'node:os';
import { runnerImport } from 'vite';
import type { BanGroup, Student } from '../api/types';
import { defaultCaseConfig, type BanConfig } from '../engine/config';
import type { RunOutcome } from '../engine/result';
import { runAssignment } from '../engine/run';
import { generateRoster } from '../engine/testing/roster';

type Runner = (students: readonly Student[], groups: readonly BanGroup[], config: BanConfig) => RunOutcome;

const median = (list: number[]) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

function resultText(outcome: RunOutcome): string {
  const { durationMillis: _runTime, ...rest } = outcome.result;
  return JSON.stringify(rest);
}

function timeOnce(run: Runner, students: Student[], groups: BanGroup[], config: BanConfig): [number, string] {
  const started = performance.now();
  const outcome = run(students, groups, config);
  return [performance.now() - started, resultText(outcome)];
}

export async function speed(args: string[]): Promise<void> {
  let before: Runner | null = null;
  let runs = 7;
  const cases: [number, number][] = [];
  for (let i = 0; i < args.length; i++) {
    const arg = args[i];
    if (arg === '--before') {
      const dir = args[++i];
      const { module } = await runnerImport<{ runAssignment: Runner }>(`${dir.replace(/\/$/, '')}/run.ts`);
      before = module.runAssignment;
    } else if (arg === '--runs') {
      runs = Math.max(1, Number(args[++i]) || runs);
    } else {
      const m = /^(\d+)x(\d+)$/.exec(arg);
      if (m) cases.push([Number(m[1]), Number(m[2])]);
    }
  }
  if (cases.length === 0) for (const size of [100, 400, 1000]) for (const k of [4, 12, 30]) cases.push([size, k]);

  console.log(`node ${process.version}; load average ${loadavg().map((v) => v.toFixed(1)).join(' ')}; ${runs} runs each, medians in ms`);
  console.log(
    before
      ? '| case | engine | before | after | after/before | fastest runs after/before | same result |'
      : '| case | engine | ms | fastest run |',
  );
  console.log(before ? '|---|---|---|---|---|---|---|' : '|---|---|---|---|');
  for (const [size, k] of cases) {
    const { students, groups } = generateRoster({ seed: 2027 + size, size });
    for (const engine of ['HYBRID', 'AUTO'] as const) {
      const config: BanConfig = { ...defaultCaseConfig('A', k), distributeType: engine, criterion: 'GRADE' };
      const label = engine === 'HYBRID' ? 'hybrid' : 'automatic';
      // One warm-up run of each.
      const [, afterText] = timeOnce(runAssignment, students, groups, config);
      const beforeText = before ? timeOnce(before, students, groups, config)[1] : '';
      const afterTimes: number[] = [];
      const beforeTimes: number[] = [];
      for (let r = 0; r < runs; r++) {
        if (before) beforeTimes.push(timeOnce(before, students, groups, config)[0]);
        afterTimes.push(timeOnce(runAssignment, students, groups, config)[0]);
      }
      const a = median(afterTimes);
      const aMin = Math.min(...afterTimes);
      if (before) {
        const b = median(beforeTimes);
        const bMin = Math.min(...beforeTimes);
        const same = beforeText === afterText ? 'yes' : 'NO';
        console.log(
          `| ${size}x${k} | ${label} | ${b.toFixed(0)} | ${a.toFixed(0)} | ${(a / b).toFixed(2)} | ${(aMin / bMin).toFixed(2)} | ${same} |`,
        );
      } else {
        console.log(`| ${size}x${k} | ${label} | ${a.toFixed(0)} | ${aMin.toFixed(0)} |`);
      }
    }
  }
}
