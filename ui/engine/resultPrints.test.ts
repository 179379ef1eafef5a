// Both engines on the shared generated rosters, each result document reduced to
// a SHA-256 print (its run time left out) and compared with the prints recorded
// in resultPrints.json. Any change of outcome (a student in another class, a
// warning, a statistic) changes a print. Speed work on the engines must leave
// every print as it is.
//
// To record the prints afresh (only when an outcome is meant to change):
//   CORVILEX_RECORD_RESULT_PRINTS=1 npx vitest run engine/resultPrints.test.ts

import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import { afterAll, describe, expect, it } from 'vitest';
import { defaultCaseConfig, type BanConfig } from './config';
import { runAssignment } from './run';
import { generateRoster } from './testing/roster';

const FIXTURE = new URL('./resultPrints.json', import.meta.url);
const recording = process.env.CORVILEX_RECORD_RESULT_PRINTS === '1';

type Engine = 'HYBRID' | 'AUTO';
type Case = [name: string, size: number, classCount: number, engine: Engine, over: Partial<BanConfig>];

const cases: Case[] = [];
for (const size of [100, 400, 1000]) {
  for (const k of [4, 12, 30]) {
    for (const engine of ['HYBRID', 'AUTO'] as const) cases.push([`${size}x${k} ${engine} GRADE`, size, k, engine, {}]);
  }
}
// The other criteria and a deeper fixed rank reach the birth-day basis, the
// address spread and the optimiser's pin levels.
for (const engine of ['HYBRID', 'AUTO'] as const) {
  for (const criterion of ['NAME', 'BIRTHDAY', 'ADDRESS']) {
    cases.push([`400x12 ${engine} ${criterion}`, 400, 12, engine, { criterion }]);
  }
  cases.push([`400x12 ${engine} GRADE rank 3`, 400, 12, engine, { fixedRank: 3 }]);
}

/** SHA-256 of the result document's JSON text without its run time. */
function resultPrint(size: number, k: number, engine: Engine, over: Partial<BanConfig>): string {
  // The seed the engine benchmark uses for each roster size.
  const { students, groups } = generateRoster({ seed: 2027 + size, size });
  const config: BanConfig = { ...defaultCaseConfig('A', k), distributeType: engine, criterion: 'GRADE', ...over };
  const { result } = runAssignment(students, groups, config);
  const { durationMillis: _ignored, ...rest } = result;
  return createHash('sha256').update(JSON.stringify(rest)).digest('hex');
}

const recorded: Record<string, string> = recording ? {} : JSON.parse(readFileSync(FIXTURE, 'utf8'));

describe('engine results stay as recorded', () => {
  it.each(cases)('%s', (name, size, k, engine, over) => {
    const print = resultPrint(size, k, engine, over);
    if (recording) recorded[name] = print;
    else expect(print).toBe(recorded[name]);
  });

  afterAll(() => {
    if (recording) writeFileSync(FIXTURE, JSON.stringify(recorded, null, 2) + '\n');
  });
});
