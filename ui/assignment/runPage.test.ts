import { describe, expect, it } from 'vitest';
import type { PreflightIssue } from '../engine/preflight';
import { makeStudent } from '../engine/testing/roster';
import { emptyStale, type StaleInfo } from './current';
import { onlyAdded, staleNames } from './staleText';
import {
  issueChip,
  newCaseAConfig,
  newCaseBConfig,
  preflightBlocks,
  preflightPanel,
  resultRoute,
  rosterTitleLine,
  runBlockReason,
  runButtonTitle,
  runDateText,
  runToastText,
  staleChip,
  type CaseIssues,
} from './runPage';

const issue = (level: PreflightIssue['level'], text: string): PreflightIssue => ({ level, ids: [], text });

describe('run block reason', () => {
  const cases: [string, Parameters<typeof runBlockReason>[0], string | null][] = [
    ['no students wins over everything', { counts: { total: 0, unconfirmed: 0 }, isAdmin: false, runsLoaded: false }, '반배정 대상 학생이 없습니다'],
    ['unconfirmed before the role', { counts: { total: 10, unconfirmed: 1 }, isAdmin: false, runsLoaded: false }, '미확정 학생이 1명 있습니다'],
    ['a user may not run', { counts: { total: 10, unconfirmed: 0 }, isAdmin: false, runsLoaded: false }, '반배정 실행은 관리자만 할 수 있습니다'],
    ['run list still loading', { counts: { total: 10, unconfirmed: 0 }, isAdmin: true, runsLoaded: false }, '결과 이력을 읽는 중입니다 — 잠시 뒤 다시 누르세요'],
    ['allowed', { counts: { total: 10, unconfirmed: 0 }, isAdmin: true, runsLoaded: true }, null],
  ];
  it.each(cases)('%s', (_name, gate, want) => {
    expect(runBlockReason(gate)).toBe(want);
  });

  it.each([
    ['A', null, false, 'CASE A 기준으로 배정합니다'],
    ['B', null, true, 'CASE B 기준으로 다시 배정합니다'],
    ['A', '미확정 학생이 2명 있습니다', true, '미확정 학생이 2명 있습니다'],
  ] as const)('run button of %s (blocked: %s, rerun: %s)', (code, reason, rerun, want) => {
    expect(runButtonTitle(code, reason, rerun)).toBe(want);
  });
});

describe('pre-run panel', () => {
  const conflict = issue('error', '가 ↔ 나: 같은반 요청과 다른반 요청이 함께 있습니다 — 한쪽을 지우세요');
  const check = issue('warn', '다 → 라: 같은반 요청 대상이 편성 제외 학생입니다');
  const note = issue('info', '마, 바: 같은반 요청이 있어 "다문화" 이지만 같은 반에 배정합니다');
  const c = (caseCode: 'A' | 'B', classCount: number, issues: PreflightIssue[]): CaseIssues => ({ caseCode, classCount, issues });

  it('shows nothing without cases and one line when no case has an issue', () => {
    expect(preflightPanel([])).toEqual({ kind: 'none' });
    expect(preflightPanel([c('A', 8, []), c('B', 7, [])])).toEqual({ kind: 'ok' });
  });

  it('joins cases with the same issue texts into one block', () => {
    const blocks = preflightBlocks([c('A', 8, [conflict, check]), c('B', 7, [conflict, check])]);
    expect(blocks.map((b) => [b.label, b.cases, b.issues.length])).toEqual([['CASE A(8반) · CASE B(7반)', ['A', 'B'], 2]]);
  });

  it('keeps cases apart whose issues differ, in list order, and picks the tone by conflicts', () => {
    const panel = preflightPanel([c('A', 8, [check]), c('B', 3, [conflict, check])]);
    expect(panel.kind === 'issues' && [panel.tone, panel.blocks.map((b) => b.label)]).toEqual(['warn', ['CASE A(8반)', 'CASE B(3반)']]);
    const mild = preflightPanel([c('A', 8, [note]), c('B', 7, [])]);
    expect(mild.kind === 'issues' && [mild.tone, mild.blocks.map((b) => [b.label, b.issues.length])]).toEqual([
      'info',
      [
        ['CASE A(8반)', 1],
        ['CASE B(7반)', 0],
      ],
    ]);
  });

  it.each([
    [[conflict, check, check], { tone: 'error', text: '충돌 1건' }],
    [[check, note, check], { tone: 'warn', text: '확인 2건' }],
    [[note], null],
    [[], null],
  ] as const)('run-cell chip %#', (issues, want) => {
    expect(issueChip(issues)).toEqual(want);
  });
});

describe('run toast', () => {
  it.each([
    [600, 'CASE A 반배정 완료 — 400명 · 12개 반'],
    [999, 'CASE A 반배정 완료 — 400명 · 12개 반'],
    [1000, 'CASE A 반배정 완료 — 400명 · 12개 반 · 1.0초'],
    [2340, 'CASE A 반배정 완료 — 400명 · 12개 반 · 2.3초'],
    [12_960, 'CASE A 반배정 완료 — 400명 · 12개 반 · 13.0초'],
  ])('%d ms', (ms, want) => {
    expect(runToastText('A', 400, 12, ms)).toBe(want);
  });

  it('lands on step 5, case B with its parameter', () => {
    expect([resultRoute('A'), resultRoute('B')]).toEqual(['/step5', '/step5?case=B']);
  });
});

describe('stale chip', () => {
  const names = (...list: string[]) => list.map((name, i) => makeStudent({ id: i + 1, name }));
  const info = (over: Partial<StaleInfo>): StaleInfo => ({ ...emptyStale(), ...over });
  const cases: [string, StaleInfo, { text: string; title: string } | null][] = [
    ['nothing changed', info({}), null],
    ['the configuration', info({ config: true, groups: true, changed: names('김하늘') }), { text: '실행 뒤 기준 변경', title: 'CASE 기준, 비중복 그룹, 김하늘' }],
    ['only the groups', info({ groups: true }), { text: '실행 뒤 그룹 변경', title: '비중복 그룹' }],
    ['groups and students', info({ groups: true, added: names('이바다') }), { text: '실행 뒤 그룹 변경', title: '비중복 그룹, 이바다' }],
    ['one student', info({ changed: names('박별') }), { text: '실행 뒤 변경 1명', title: '박별' }],
    ['changed, then added, removed counted but not named', info({ changed: names('가', '나'), added: names('다'), removed: 2 }), { text: '실행 뒤 변경 5명', title: '가, 나, 다' }],
    [
      'at most eight names',
      info({ config: true, changed: names('1', '2', '3', '4', '5', '6'), added: names('7', '8') }),
      { text: '실행 뒤 기준 변경', title: 'CASE 기준, 1, 2, 3, 4, 5, 6, 7' },
    ],
  ];
  it.each(cases)('%s', (_name, stale, want) => {
    expect(staleChip(stale)).toEqual(want);
  });
});

describe('page texts and new cases', () => {
  it('writes the title line with a space and a no-break space before the counts', () => {
    expect(rosterTitleLine('한빛초등학교', 2027, 3, { total: 400, confirmed: 398, unconfirmed: 2 })).toBe(
      '🧑🏫 한빛초등학교 2027년도 3학년 반배정 대상 학생 [전체 : 400 \u00a0확정 : 398 \u00a0미확정: 2 ]',
    );
    expect(rosterTitleLine(null, 2027, 1, { total: 0, confirmed: 0, unconfirmed: 0 })).toMatch(/^🧑🏫 학교 2027년도 1학년/);
  });

  it('cuts the run time to the minute', () => {
    expect([runDateText('2026-12-18 09:41:07'), runDateText(null)]).toEqual(['2026-12-18 09:41', '미실행']);
  });

  it.each([
    [400, '성적', 15, 'GRADE'],
    [400, '순위', 15, 'GRADE'],
    [57, '없음', 3, 'NAME'],
    [0, null, 4, 'NAME'],
  ] as const)('case A for %d students, score mode %s', (total, mode, k, criterion) => {
    const cfg = newCaseAConfig(total, mode);
    expect([cfg.caseCode, cfg.classCount, cfg.criterion]).toEqual(['A', k, criterion]);
  });

  it('copies case A into case B', () => {
    const a = { ...newCaseAConfig(400, '성적'), classNameType: 'CUSTOM', customClassNames: '해,달' };
    expect(newCaseBConfig(a)).toEqual({ ...a, caseCode: 'B' });
  });
});

describe('stale banner texts', () => {
  const named = (n: number) => Array.from({ length: n }, (_, i) => makeStudent({ id: i + 1, name: `학생${i + 1}` }));
  it('names six students and counts the others', () => {
    expect(staleNames(named(8))).toBe('학생1, 학생2, 학생3, 학생4, 학생5, 학생6 외 2');
    expect(staleNames(named(6))).toBe('학생1, 학생2, 학생3, 학생4, 학생5, 학생6');
  });
  it.each([
    [{ added: named(2) }, true],
    [{ added: named(2), removed: 1 }, false],
    [{ added: named(1), groups: true }, false],
    [{ changed: named(1) }, false],
  ])('only added students: %#', (over, want) => {
    expect(onlyAdded({ ...emptyStale(), ...over })).toBe(want);
  });
});
