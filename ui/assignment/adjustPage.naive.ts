// The board's problem list and column order as first written: every check
// taken afresh and every column sorted whole on each change. Plain and slow;
// tests compare the page's incremental versions with them.
import type { BanGroup } from '../api/types';
import {
  diffRequestChecks,
  groupSpreadChecks,
  sameNameChecks,
  sameRequestChecks,
  type CheckRow,
} from '../engine/checks';
import type { BanConfig } from '../engine/config';
import type { StudentToBan } from '../engine/classMap';
import type { EngineStudent } from '../engine/input';
import { problemTarget, type Problem } from './adjustPage';

const ko = new Intl.Collator('ko');

/** The failing request, same-name and group rows over the working mapping, in that order. */
export function openProblems(
  students: readonly EngineStudent[],
  groups: readonly BanGroup[],
  mapping: StudentToBan,
  config: BanConfig,
): Problem[] {
  const lists: [string, CheckRow[]][] = [
    ['다른반 요청', diffRequestChecks(students, mapping, config)],
    ['같은반 요청', sameRequestChecks(students, mapping, config)],
    ['동명이인', sameNameChecks(students, mapping, config)],
    ['비중복 그룹', groupSpreadChecks(students, groups, mapping, config)],
  ];
  const out: Problem[] = [];
  for (const [title, rows] of lists) {
    for (const row of rows) if (!row.ok) out.push({ text: `${title} · ${row.subject}`, target: problemTarget(row, mapping) });
  }
  return out;
}

/** The cards of a class: boys first, then name in Korean collation, then class number (none last). */
export function columnOrder(
  list: readonly EngineStudent[],
  orderNumbers: ReadonlyMap<number, number>,
): EngineStudent[] {
  return [...list].sort((a, b) => {
    if (a.gender !== b.gender) return a.gender === 'M' ? -1 : 1;
    const byName = ko.compare(a.name, b.name);
    if (byName !== 0) return byName;
    const na = orderNumbers.get(a.id) ?? Infinity;
    const nb = orderNumbers.get(b.id) ?? Infinity;
    return na === nb ? 0 : na < nb ? -1 : 1;
  });
}
