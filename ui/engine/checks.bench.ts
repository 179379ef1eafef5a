// Timing of the checks over a 400-student grade: `npx vitest bench --run engine/checks.bench.ts`.
import { bench, describe } from 'vitest';
import {
  classOrderNumbers,
  classSummaryTable,
  diffRequestChecks,
  givenNameClashes,
  groupSpreadChecks,
  prevClassSpreadTable,
  sameNameChecks,
  sameRequestChecks,
} from './checks';
import { defaultCaseConfig } from './config';
import type { StudentToBan } from './classMap';
import { buildEngineInput, toEngineStudents } from './input';
import { moveIssues, swapSuggestions } from './moves';
import { preflightCheck, requestIssueCheck } from './preflight';
import { prevClassOrderLabel } from './checks';
import { generateRoster } from './testing/roster';

const { students, groups } = generateRoster({ seed: 2, size: 400 });
const rows = toEngineStudents(students, groups);
const config = defaultCaseConfig('A', 14);
const mapping: StudentToBan = {};
rows.filter((r) => !r.excluded).forEach((r, i) => (mapping[String(r.id)] = (i % 14) + 1));
const someone = rows.find((r) => r.transferType === null && !r.excluded)!;
const moved = { ...mapping, [String(someone.id)]: (mapping[String(someone.id)] % 14) + 1 };

describe('400 students, 14 classes', () => {
  bench('engine input', () => {
    buildEngineInput(toEngineStudents(students, groups));
  });
  bench('preflightCheck', () => {
    preflightCheck(rows, groups, 14);
  });
  bench('requestIssueCheck', () => {
    requestIssueCheck(rows.map((r) => ({ ...r, label: prevClassOrderLabel(r) })));
  });
  bench('verification tables and checks', () => {
    classSummaryTable(rows, mapping, config);
    sameRequestChecks(rows, mapping, config);
    diffRequestChecks(rows, mapping, config);
    sameNameChecks(rows, mapping, config);
    groupSpreadChecks(rows, groups, mapping, config);
    givenNameClashes(rows, mapping, config);
    prevClassSpreadTable(rows, mapping, config);
    classOrderNumbers(rows, mapping, config);
  });
  bench('moveIssues', () => {
    moveIssues(rows, groups, mapping, moved, someone.id, config);
  });
  bench('swapSuggestions', () => {
    swapSuggestions(rows, groups, mapping, someone.id, config);
  });
});
