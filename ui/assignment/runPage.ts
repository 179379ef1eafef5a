// What the run page (step 4) decides: whether a run may start, how the
// pre-run checks of the cases are grouped, the texts of the title line, the
// run toast and the stale chip, and the configuration of a new case.
import type { CaseCode } from '../api/records';
import { defaultCaseConfig, suggestClassCount, type BanConfig } from '../engine/config';
import type { PreflightIssue } from '../engine/preflight';
import { staleCount, type StaleInfo, type StudentCounts } from './current';

interface RunGate {
  counts: Pick<StudentCounts, 'total' | 'unconfirmed'>;
  isAdmin: boolean;
  /** The run list of the scope has loaded. */
  runsLoaded: boolean;
}

/** Why running is not allowed (first match), or null when it is. */
export function runBlockReason({ counts, isAdmin, runsLoaded }: RunGate): string | null {
  if (counts.total === 0) return '반배정 대상 학생이 없습니다';
  if (counts.unconfirmed > 0) return `미확정 학생이 ${counts.unconfirmed}명 있습니다`;
  if (!isAdmin) return '반배정 실행은 관리자만 할 수 있습니다';
  if (!runsLoaded) return '결과 이력을 읽는 중입니다 — 잠시 뒤 다시 누르세요';
  return null;
}

/** The tooltip of a case's run button. */
export function runButtonTitle(caseCode: CaseCode, blockReason: string | null, hasCurrentRun: boolean): string {
  if (blockReason !== null) return blockReason;
  return hasCurrentRun ? `CASE ${caseCode} 기준으로 다시 배정합니다` : `CASE ${caseCode} 기준으로 배정합니다`;
}

/** Issues that stop a run for a question first (conflicts and things to check). */
export function blockingIssues(issues: readonly PreflightIssue[]): PreflightIssue[] {
  return issues.filter((i) => i.level === 'error' || i.level === 'warn');
}

interface IssueTally {
  error: number;
  warn: number;
  info: number;
}

export function tallyIssues(issues: readonly PreflightIssue[]): IssueTally {
  const t: IssueTally = { error: 0, warn: 0, info: 0 };
  for (const i of issues) t[i.level]++;
  return t;
}

/** The chip under a run button: conflicts when any, else things to check, else none. */
export function issueChip(issues: readonly PreflightIssue[]): { tone: 'error' | 'warn'; text: string } | null {
  const t = tallyIssues(issues);
  if (t.error > 0) return { tone: 'error', text: `충돌 ${t.error}건` };
  if (t.warn > 0) return { tone: 'warn', text: `확인 ${t.warn}건` };
  return null;
}

export interface CaseIssues {
  caseCode: CaseCode;
  classCount: number;
  issues: PreflightIssue[];
}

interface PreflightBlock {
  label: string;
  cases: CaseCode[];
  issues: PreflightIssue[];
}

export type PreflightPanel =
  | { kind: 'none' }
  | { kind: 'ok' }
  | { kind: 'issues'; tone: 'warn' | 'info'; blocks: PreflightBlock[] };

const caseLabel = (c: CaseIssues) => `CASE ${c.caseCode}(${c.classCount}반)`;

/** Cases in list order; cases whose issue texts are the same share one block. */
export function preflightBlocks(cases: readonly CaseIssues[]): PreflightBlock[] {
  const blocks: PreflightBlock[] = [];
  const byKey = new Map<string, PreflightBlock>();
  for (const c of cases) {
    const key = c.issues.map((i) => i.text).join('|');
    const block = byKey.get(key);
    if (block) {
      block.label += ` · ${caseLabel(c)}`;
      block.cases.push(c.caseCode);
    } else {
      const next: PreflightBlock = { label: caseLabel(c), cases: [c.caseCode], issues: c.issues };
      byKey.set(key, next);
      blocks.push(next);
    }
  }
  return blocks;
}

/** What the pre-run panel above the case table shows. */
export function preflightPanel(cases: readonly CaseIssues[]): PreflightPanel {
  if (cases.length === 0) return { kind: 'none' };
  const blocks = preflightBlocks(cases);
  if (blocks.every((b) => b.issues.length === 0)) return { kind: 'ok' };
  const tone = blocks.some((b) => b.issues.some((i) => i.level === 'error')) ? 'warn' : 'info';
  return { kind: 'issues', tone, blocks };
}

/** "CASE A 반배정 완료 — 400명 · 12개 반", plus " · 2.3초" from one second on. */
export function runToastText(caseCode: string, students: number, classCount: number, durationMillis: number): string {
  const seconds = durationMillis / 1000;
  const base = `CASE ${caseCode} 반배정 완료 — ${students}명 · ${classCount}개 반`;
  return seconds >= 1 ? `${base} · ${seconds.toFixed(1)}초` : base;
}

/** The address step 5 opens after a run of the case. */
export function resultRoute(caseCode: CaseCode): string {
  return caseCode === 'A' ? '/step5' : `/step5?case=${caseCode}`;
}

interface StaleChip {
  text: string;
  title: string;
}

const CHIP_ITEMS = 8;

/** The warning chip of a stale current run, or null when nothing changed. */
export function staleChip(info: StaleInfo): StaleChip | null {
  const n = staleCount(info);
  if (n === 0) return null;
  const text = info.config ? '실행 뒤 기준 변경' : info.groups ? '실행 뒤 그룹 변경' : `실행 뒤 변경 ${n}명`;
  const items: string[] = [];
  if (info.config) items.push('CASE 기준');
  if (info.groups) items.push('비중복 그룹');
  for (const s of info.changed) items.push(s.name);
  for (const s of info.added) items.push(s.name);
  return { text, title: items.slice(0, CHIP_ITEMS).join(', ') };
}

/** The configuration of a new case A: classes for the roster's size, by score when the roster has scores. */
export function newCaseAConfig(studentTotal: number, scoreMode: string | null | undefined): BanConfig {
  const config = defaultCaseConfig('A', suggestClassCount(studentTotal));
  if (scoreMode === '성적' || scoreMode === '순위') config.criterion = 'GRADE';
  return config;
}

/** A new case B starts as a copy of case A. */
export function newCaseBConfig(caseA: BanConfig): BanConfig {
  return { ...caseA, caseCode: 'B' };
}

const NBSP = '\u00a0';

/** "🧑🏫 한빛초 2027년도 3학년 반배정 대상 학생 [전체 : 400 확정 : 400 미확정: 0 ]". */
export function rosterTitleLine(
  schoolName: string | null | undefined,
  schoolYear: number,
  grade: number,
  counts: Pick<StudentCounts, 'total' | 'confirmed' | 'unconfirmed'>,
): string {
  const school = schoolName && schoolName.trim() !== '' ? schoolName : '학교';
  return (
    `🧑🏫 ${school} ${schoolYear}년도 ${grade}학년 반배정 대상 학생 [전체 : ${counts.total}` +
    ` ${NBSP}확정 : ${counts.confirmed} ${NBSP}미확정: ${counts.unconfirmed} ]`
  );
}

/** The run date cell: the first 16 characters of the run's time, or "미실행". */
export function runDateText(createdAt: string | null | undefined): string {
  return createdAt ? createdAt.slice(0, 16) : '미실행';
}

/** The park key of the case editor's draft. */
export function caseDraftKey(schoolYear: number, grade: number, username: string | null | undefined): string {
  return `banconfig.${schoolYear}.${grade}.${username ?? ''}`;
}
