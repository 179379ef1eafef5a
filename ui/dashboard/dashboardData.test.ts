import { describe, expect, it } from 'vitest';
import { studentCounts } from '../assignment/current';
import { run, student } from '../assignment/current.fixtures';
import { defaultCaseConfig } from '../engine/config';
import { byPrevClass, classChart, dashboardTitle, nextCard, resultBadge, runBadge } from './dashboardData';
import type { StepProgress } from '../shell/steps';

const progress = (s: string): StepProgress => {
  const st = s.split(' ') as StepProgress['step'][1][];
  return {
    step: { 1: st[0], 2: st[1], 3: st[2], 4: st[3], 5: st[4], 6: st[5], 7: st[6] },
    runA: null,
    runB: null,
    unconfirmed: 0,
    total: 0,
  };
};

describe('dashboard', () => {
  it.each([
    ['todo todo optional todo todo optional todo', false, 1],
    ['done todo optional todo todo optional todo', false, 2],
    ['done done todo todo todo todo todo', false, 4],
    ['done done optional done done optional todo', false, 7],
    ['done done optional done done optional optional', true, null],
    ['done done optional done done optional todo', true, null],
    ['done done optional done done done done', false, null],
  ] as const)('next card of %s (new entrants %s) is %s', (s, newEntrant, want) => {
    expect(nextCard(progress(s), newEntrant)).toBe(want);
  });

  const confirmed = studentCounts([student(1), student(2)]);
  const open = studentCounts([student(1), student(2, { confirmed: false })]);
  const none = studentCounts([]);
  it.each([
    ['empty roster', none, 1, true, false, null, null],
    ['no case saved', confirmed, 0, true, false, null, null],
    ['unconfirmed', open, 1, true, false, '확정대기', '진행대기'],
    ['one case, run', confirmed, 1, true, false, '실행완료', '진행가능'],
    ['one case, no run', confirmed, 1, false, false, '실행대기', '진행대기'],
    ['two cases, both run', confirmed, 2, true, true, '실행완료', '진행가능'],
    ['two cases, A only', confirmed, 2, true, false, '미완료', '진행대기'],
    ['two cases, B only', confirmed, 2, false, true, '미완료', '진행대기'],
    ['two cases, none', confirmed, 2, false, false, '실행대기', '진행대기'],
  ] as const)('badges: %s', (_n, counts, savedCases, a, b, want4, want57) => {
    const input = { counts, savedCases, runA: a ? run(1) : null, runB: b ? run(2, { caseCode: 'B' }) : null };
    expect(runBadge(input)?.text ?? null).toBe(want4);
    expect(resultBadge(input)?.text ?? null).toBe(want57);
  });

  it('groups by previous class number, labels by the first name', () => {
    const list = [
      student(1, { prevClassNo: 2, prevClassName: '사랑' }),
      student(2, { prevClassNo: null }),
      student(3, { prevClassNo: 1 }),
      student(4, { prevClassNo: 2 }),
    ];
    expect(byPrevClass(list).map((c) => [c.label, c.members.length])).toEqual([
      ['-', 1],
      ['1', 1],
      ['사랑', 2],
    ]);
  });

  it('counts the classes of case A, leaving transfers out of the bars', () => {
    const cfg = defaultCaseConfig('A', 2);
    const list = [student(1), student(2), student(3, { transferType: '전출예정' }), student(4)];
    const c = classChart(cfg, { '1': 1, '2': 2, '3': 2 }, list);
    expect(c.labels).toEqual(['가', '나']);
    expect(c.series[0].data).toEqual([1, 1]);
    expect([c.mapped, c.staying, c.leaving]).toEqual([3, 2, 1]);
  });

  it('titles the scope', () => {
    expect(dashboardTitle('', 2027, 1)).toEqual(['학교', ' 2027년도 1학년 [현재 신입생] 반배정 현황']);
    expect(dashboardTitle('한빛초', 2027, 3)[1]).toBe(' 2027년도 3학년 [현재 2학년] 반배정 현황');
  });
});
