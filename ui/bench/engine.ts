// Engine benchmark: the hybrid and the automatic (legacy) run on generated
// rosters of several sizes and class counts, beside a naive baseline (a snake draft by score followed by
// plain swap descent on the same cost). Prints wall times and quality figures.
//
//   npm run bench:engine            all sizes
//   npm run bench:engine -- 400x12  one case

import { loadavg } from 'node:os';
import type { BanGroup, Student } from '../api/types';
import { defaultCaseConfig, type BanConfig } from '../engine/config';
import { isRegular } from '../engine/students';
import type { StudentToBan } from '../engine/classMap';
import {
  CostModel,
  PEEK_FULL,
  TERM_COUNT,
  TERM_NAMES,
  compareCost,
  isBetterCost,
  type CostOptions,
  type CostVector,
} from '../engine/cost';
import { isActiveRegular, toEngineStudent, type EngineStudent } from '../engine/input';
import { placeNonRegular, prevClassSpreadCost } from '../engine/nonregular';
import { runAssignment, userGroupIdsOf } from '../engine/run';
import { generateRoster } from '../engine/testing/roster';

const now = () => performance.now();

interface Quality {
  cost: CostVector;
  headGap: number;
  boysRange: number;
  girlsRange: number;
  meanRange: number;
  sameSplit: number;
  diffTogether: number;
  spread: number;
}

function quality(rows: EngineStudent[], mapping: StudentToBan, options: CostOptions): Quality {
  const k = options.classCount;
  const model = new CostModel(rows, mapping, options);
  const cost = model.n > 0 ? model.evaluate() : [];
  const active = rows.filter((r) => isActiveRegular(r) && mapping[String(r.id)] !== undefined);
  const size = new Array<number>(k + 1).fill(0);
  const boys = new Array<number>(k + 1).fill(0);
  const sum = new Array<number>(k + 1).fill(0);
  const scored = new Array<number>(k + 1).fill(0);
  for (const r of active) {
    const c = mapping[String(r.id)];
    size[c]++;
    if (r.gender === 'M') boys[c]++;
    if (r.scoreTotal !== null) {
      sum[c] += r.scoreTotal;
      scored[c]++;
    }
  }
  const span = (values: number[]) => Math.max(...values) - Math.min(...values);
  const classes = Array.from({ length: k }, (_, i) => i + 1);
  const cls = new Map(active.map((r) => [r.id, mapping[String(r.id)]] as const));
  let sameSplit = 0;
  let diffTogether = 0;
  const seen = new Set<string>();
  for (const r of active) {
    for (const [list, same] of [[r.sameBanIds, true], [r.diffBanIds, false]] as const) {
      for (const o of list) {
        if (!cls.has(o) || o === r.id) continue;
        const key = `${same}:${Math.min(o, r.id)}:${Math.max(o, r.id)}`;
        if (seen.has(key)) continue;
        seen.add(key);
        const together = cls.get(o) === cls.get(r.id);
        if (same && !together) sameSplit++;
        if (!same && together) diffTogether++;
      }
    }
  }
  return {
    cost,
    headGap: span(classes.map((c) => size[c])),
    boysRange: span(classes.map((c) => boys[c])),
    girlsRange: span(classes.map((c) => size[c] - boys[c])),
    meanRange: span(classes.filter((c) => scored[c] > 0).map((c) => sum[c] / scored[c])),
    sameSplit,
    diffTogether,
    spread: prevClassSpreadCost(active, mapping, k),
  };
}

/** Snake draft by score, then swaps accepted while the cost gets better. */
function baseline(rows: EngineStudent[], options: CostOptions): { mapping: StudentToBan; ms: number } {
  const started = now();
  const k = options.classCount;
  const active = rows
    .filter(isActiveRegular)
    .sort((a, b) => (b.scoreTotal ?? -Infinity) - (a.scoreTotal ?? -Infinity) || a.id - b.id);
  const mapping: StudentToBan = {};
  active.forEach((r, i) => {
    const round = Math.floor(i / k);
    const pos = i % k;
    mapping[String(r.id)] = round % 2 === 0 ? pos + 1 : k - pos;
  });
  const model = new CostModel(rows, mapping, options);
  const delta = new Float64Array(TERM_COUNT);
  const targets = new Int32Array(2);
  for (let pass = 0; pass < 20; pass++) {
    let improved = false;
    for (let i = 0; i < model.n; i++) {
      for (let j = i + 1; j < model.n; j++) {
        if (model.cls[i] === model.cls[j]) continue;
        targets[0] = model.cls[j];
        targets[1] = model.cls[i];
        model.peekSwap(i, j, delta, PEEK_FULL);
        if (isBetterCost(delta)) {
          model.moveRaw(i, targets[0]);
          model.moveRaw(j, targets[1]);
          improved = true;
        }
      }
    }
    if (!improved) break;
  }
  model.writeInto(mapping);
  const final = placeNonRegular(rows, mapping, k);
  return { mapping: final, ms: now() - started };
}

function fmt(v: number, digits = 0): string {
  return Number.isFinite(v) ? v.toFixed(digits) : '-';
}

function caseConfig(k: number): BanConfig {
  return { ...defaultCaseConfig('A', k), distributeType: 'HYBRID', criterion: 'GRADE' };
}

function runCase(size: number, k: number, repeats: number): string[] {
  const { students, groups } = generateRoster({ seed: 2027 + size, size });
  const config = caseConfig(k);
  const rows = students.map((s: Student) => toEngineStudent(s, groups as BanGroup[]));
  const options: CostOptions = { classCount: k, basis: 'SCORE', userGroupIds: userGroupIdsOf(groups) };
  runAssignment(students, groups, config); // warm-up
  const times: number[] = [];
  const cpu: number[] = [];
  let mapping: StudentToBan = {};
  for (let r = 0; r < repeats; r++) {
    const started = now();
    const cpuStart = process.cpuUsage();
    const outcome = runAssignment(students, groups, config);
    const used = process.cpuUsage(cpuStart);
    times.push(now() - started);
    cpu.push((used.user + used.system) / 1000);
    mapping = outcome.mapping;
  }
  const median = (list: number[]) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  const hybrid = quality(rows, mapping, options);
  const base = baseline(rows, options);
  const naive = quality(rows, base.mapping, options);
  const verdict = compareCost(hybrid.cost, naive.cost);
  const regular = students.filter((s) => isRegular(s) && !s.excluded).length;
  const line = (label: string, ms: string, q: Quality) =>
    `| ${size}x${k} | ${label} | ${ms} | ${q.cost.map((v, t) => (t === 13 ? fmt(v, 2) : fmt(v))).join(' ')} | ${q.headGap} | ${q.boysRange}/${q.girlsRange} | ${fmt(q.meanRange, 2)} | ${q.sameSplit}/${q.diffTogether} | ${fmt(q.spread, 1)} |`;
  const legacy = timeLegacy(students, groups, k, repeats);
  const auto = quality(rows, legacy.mapping, options);
  return [
    line(`hybrid (${regular} regular)`, `${fmt(median(times))} / ${fmt(median(cpu))}`, hybrid),
    line(`automatic (engine ${legacy.engineMillis} ms)`, fmt(legacy.ms), auto),
    line(`baseline${verdict < 0 ? '' : verdict === 0 ? ' (equal)' : ' (BETTER)'}`, `${fmt(base.ms)}`, naive),
  ];
}

/** The automatic (legacy) engine on the same roster and class count, criterion GRADE. */
function timeLegacy(
  students: Student[],
  groups: BanGroup[],
  k: number,
  repeats: number,
): { mapping: StudentToBan; ms: number; engineMillis: number } {
  const config: BanConfig = { ...defaultCaseConfig('A', k), distributeType: 'AUTO', criterion: 'GRADE' };
  runAssignment(students, groups, config); // warm-up
  const times: number[] = [];
  let mapping: StudentToBan = {};
  let engineMillis = 0;
  for (let r = 0; r < repeats; r++) {
    const started = now();
    const outcome = runAssignment(students, groups, config);
    times.push(now() - started);
    mapping = outcome.mapping;
    engineMillis = outcome.result.durationMillis;
  }
  times.sort((a, b) => a - b);
  return { mapping, ms: times[Math.floor(times.length / 2)], engineMillis };
}

export function main(args: string[]): void {
  const cases: [number, number][] = [];
  for (const arg of args) {
    const m = /^(\d+)x(\d+)$/.exec(arg);
    if (m) cases.push([Number(m[1]), Number(m[2])]);
  }
  if (cases.length === 0) for (const size of [100, 400, 1000]) for (const k of [4, 12, 30]) cases.push([size, k]);
  console.log(`node ${process.version}; load average ${loadavg().map((v) => v.toFixed(1)).join(' ')}; cost terms: ${TERM_NAMES.join(' ')}`);
  console.log('| case | engine | wall / cpu ms (median) | cost vector | head gap | boys/girls range | mean range | same split/diff together | prev-class spread |');
  console.log('|---|---|---|---|---|---|---|---|---|');
  for (const [size, k] of cases) {
    for (const line of runCase(size, k, size >= 1000 ? 3 : 5)) console.log(line);
  }
}
