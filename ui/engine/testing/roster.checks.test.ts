// The checks over a full generated grade: they must agree with each other
// and with the roster's own marks.
import { describe, expect, it } from 'vitest';
import { classSummaryTable, groupSpreadChecks, prevClassSpreadTable, sameNameChecks } from '../checks';
import { defaultCaseConfig } from '../config';
import { isRegular } from '../students';
import type { StudentToBan } from '../classMap';
import { isActiveRegular, toEngineStudents } from '../input';
import { preflightCheck } from '../preflight';
import { generateRoster } from './roster';

describe('checks over a generated grade', () => {
  const { students, groups, marks } = generateRoster({ seed: 5, size: 400 });
  const rows = toEngineStudents(students, groups);
  const config = defaultCaseConfig('A', 14);
  // Round-robin placement of everyone but the excluded students.
  const mapping: StudentToBan = {};
  rows.filter((r) => !r.excluded).forEach((r, i) => (mapping[String(r.id)] = (i % 14) + 1));

  it('finds the request to a transferring student and names only known students', () => {
    const issues = preflightCheck(rows, groups, 14);
    const known = new Set(rows.map((r) => r.id));
    expect(issues.every((i) => i.ids.every((id) => known.has(id)))).toBe(true);
    expect(issues.some((i) => i.level === 'warn' && i.ids[1] === marks.transferring[0])).toBe(true);
  });

  it('adds up the tables', () => {
    const { rows: summary, totals } = classSummaryTable(rows, mapping, config);
    expect(totals.total).toBe(Object.keys(mapping).length);
    expect(totals.totalReal).toBe(rows.filter((r) => !r.excluded && isRegular(r)).length);
    expect(summary.reduce((n, r) => n + r.totalReal, 0)).toBe(totals.totalReal);
    const spread = prevClassSpreadTable(rows, mapping, config);
    expect(spread.totals.map((c) => c[2])).toEqual(summary.map((r) => r.totalReal));
    expect(rows.filter(isActiveRegular).length).toBe(totals.totalReal);
  });

  it('reports every namesake group and every group of two or more', () => {
    const names = sameNameChecks(rows, mapping, config);
    for (const group of marks.namesakes) {
      expect(names.some((c) => group.every((id) => c.ids.includes(id)))).toBe(true);
    }
    expect(groupSpreadChecks(rows, groups, mapping, config).length).toBe(groups.length);
  });
});
