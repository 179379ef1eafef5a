// What the dashboard shows, computed from the scope's records: badges, the
// next card, and the numbers behind its charts.
import type { BanConfigEntry, RunSummary } from '../api/records';
import type { Student } from '../api/types';
import type { StudentCounts } from '../assignment/current';
import { className, type BanConfig } from '../engine/config';
import type { StudentToBan } from '../engine/classMap';
import type { StepNo, StepProgress } from '../shell/steps';

type BadgeTone = 'complete' | 'pending' | 'waiting' | 'optional' | 'danger';

export interface Badge {
  text: string;
  tone: BadgeTone;
}

export interface Series {
  label: string;
  color: string;
  data: number[];
}

interface ChartData {
  labels: string[];
  series: Series[];
}

const chartColors = {
  all: '#4f46e5',
  m: '#0369a1',
  f: '#be185d',
  unconfirmed: '#c2410c',
  confirmed: '#047857',
} as const;

/** The first of the steps 1, 2, 4, 5, 7 still to do; 7 never for new entrants. */
export function nextCard(progress: StepProgress, newEntrant: boolean): StepNo | null {
  for (const n of [1, 2, 4, 5, 7] as const) {
    if (n === 7 && newEntrant) continue;
    if (progress.step[n] === 'todo') return n;
  }
  return null;
}

interface BadgeInput {
  counts: StudentCounts;
  savedCases: number;
  runA: RunSummary | null;
  runB: RunSummary | null;
}

const allConfirmed = (c: StudentCounts) => c.total > 0 && c.total === c.confirmed;

export function runBadge({ counts, savedCases, runA, runB }: BadgeInput): Badge | null {
  if (counts.total === 0 || savedCases === 0) return null;
  if (!allConfirmed(counts)) return { text: '확정대기', tone: 'danger' };
  if (savedCases === 1) return runA ? { text: '실행완료', tone: 'complete' } : { text: '실행대기', tone: 'waiting' };
  const ran = (runA ? 1 : 0) + (runB ? 1 : 0);
  if (ran === 2) return { text: '실행완료', tone: 'complete' };
  if (ran === 1) return { text: '미완료', tone: 'pending' };
  return { text: '실행대기', tone: 'waiting' };
}

/** Badge of the verification and notice cards. */
export function resultBadge({ counts, savedCases, runA, runB }: BadgeInput): Badge | null {
  if (counts.total === 0 || savedCases === 0) return null;
  if (allConfirmed(counts) && runA && (savedCases === 1 || runB)) return { text: '진행가능', tone: 'optional' };
  return { text: '진행대기', tone: 'waiting' };
}

/** Students per previous class number, ascending (a missing number counts as 0). */
export function byPrevClass(students: readonly Student[]): { label: string; members: Student[] }[] {
  const groups = new Map<number, Student[]>();
  for (const s of students) {
    const no = s.prevClassNo ?? 0;
    const list = groups.get(no);
    if (list) list.push(s);
    else groups.set(no, [s]);
  }
  return [...groups.entries()]
    .sort((a, b) => a[0] - b[0])
    .map(([, members]) => {
      const first = members[0];
      const label = first.prevClassName || (first.prevClassNo !== null ? String(first.prevClassNo) : '-');
      return { label, members };
    });
}

export function rosterChart(students: readonly Student[]): ChartData {
  const classes = byPrevClass(students);
  return {
    labels: classes.map((c) => c.label),
    series: [
      { label: '전체', color: chartColors.all, data: classes.map((c) => c.members.length) },
      { label: '남', color: chartColors.m, data: classes.map((c) => c.members.filter((s) => s.gender === 'M').length) },
      { label: '여', color: chartColors.f, data: classes.map((c) => c.members.filter((s) => s.gender === 'F').length) },
    ],
  };
}

export function confirmChart(students: readonly Student[]): ChartData {
  const classes = byPrevClass(students);
  return {
    labels: classes.map((c) => c.label),
    series: [
      { label: '전체', color: chartColors.all, data: classes.map((c) => c.members.length) },
      { label: '미확정', color: chartColors.unconfirmed, data: classes.map((c) => c.members.filter((s) => !s.confirmed).length) },
      { label: '확정', color: chartColors.confirmed, data: classes.map((c) => c.members.filter((s) => s.confirmed).length) },
    ],
  };
}

interface ClassChart extends ChartData {
  mapped: number;
  staying: number;
  leaving: number;
}

const hasTransfer = (s: Student) => (s.transferType ?? '') !== '';

/** Case A's classes: bars count the placed students without a transfer type; the totals count all placed. */
export function classChart(config: BanConfig, mapping: StudentToBan, students: readonly Student[]): ClassChart {
  const labels: string[] = [];
  const all: number[] = [];
  const m: number[] = [];
  const f: number[] = [];
  for (let n = 1; n <= config.classCount; n++) {
    labels.push(className(n, config));
    all.push(0);
    m.push(0);
    f.push(0);
  }
  let mapped = 0;
  let leaving = 0;
  for (const s of students) {
    const ban = mapping[String(s.id)];
    if (typeof ban !== 'number') continue;
    mapped++;
    if (hasTransfer(s)) {
      leaving++;
      continue;
    }
    const i = ban - 1;
    if (i < 0 || i >= labels.length) continue;
    all[i]++;
    if (s.gender === 'M') m[i]++;
    else if (s.gender === 'F') f[i]++;
  }
  return {
    labels,
    series: [
      { label: '전체', color: chartColors.all, data: all },
      { label: '남', color: chartColors.m, data: m },
      { label: '여', color: chartColors.f, data: f },
    ],
    mapped,
    staying: mapped - leaving,
    leaving,
  };
}

/** The stored rows of cases A and B (the first of each), in that order. */
export function savedCaseRows(entries: readonly BanConfigEntry[] | null | undefined): BanConfigEntry[] {
  const out: BanConfigEntry[] = [];
  for (const code of ['A', 'B'] as const) {
    const row = (entries ?? []).find((e) => e.caseCode === code);
    if (row) out.push(row);
  }
  return out;
}

/** The dashboard's heading after the emoji: [bold school, rest]. */
export function dashboardTitle(schoolName: string, schoolYear: number, grade: number): [string, string] {
  const prev = grade - 1 <= 0 ? '신입생' : `${grade - 1}학년`;
  return [schoolName.trim() || '학교', ` ${schoolYear}년도 ${grade}학년 [현재 ${prev}] 반배정 현황`];
}
