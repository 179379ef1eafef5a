import { describe, expect, it } from 'vitest';
import { nextStepHint, stepLabel, stepOfPath, titleOfPath, type StepProgress, type StepStatus } from './steps';

function progress(statuses: StepStatus[], total = 30, unconfirmed = 0): StepProgress {
  const step = Object.fromEntries(statuses.map((s, i) => [i + 1, s])) as StepProgress['step'];
  return { step, runA: null, runB: null, total, unconfirmed };
}

const allDone = progress(['done', 'done', 'done', 'done', 'done', 'done', 'done']);
const fresh = progress(['todo', 'todo', 'optional', 'todo', 'todo', 'optional', 'todo'], 0);

describe('paths', () => {
  it.each([
    ['/step3', 3],
    ['/step7/extra', 7],
    ['/steps', null],
    ['/dashboard', null],
  ])('stepOfPath(%s) = %s', (p, n) => expect(stepOfPath(p)).toBe(n));

  it.each([
    ['/step2', '🎓 반배정정보 입력&확정'],
    ['/common/users', '⚙ 설정'],
    ['/destroy', '🗑 데이터 파기 (초기화)'],
    ['/notes', '✍ 행동특성·종합의견 쓰기'],
    ['/dashboard', '🏠 진행 현황'],
  ])('titleOfPath(%s)', (p, t) => expect(titleOfPath(p)).toBe(t));

  it('labels a step with its number and title', () => expect(stepLabel(5)).toBe('5. 반배정 결과 검증 & 보고'));
});

describe('next-step hint', () => {
  it('follows the table for a later grade', () => {
    expect(nextStepHint(1, allDone, false)).toEqual({ msg: '명단 30명을 올렸습니다.', go: 2 });
    expect(nextStepHint(2, allDone, false)).toEqual({ msg: '모든 학생을 확정했습니다.', go: 4, alt: 3 });
    expect(nextStepHint(3, allDone, false)?.msg).toBe('그룹을 등록했습니다.');
    expect(nextStepHint(3, progress(['done', 'done', 'optional', 'todo', 'todo', 'optional', 'todo']), false)).toEqual({
      msg: '비중복 그룹은 선택 사항입니다 — 없으면 건너뛰어도 됩니다.',
      go: 4,
    });
    expect(nextStepHint(5, allDone, false)).toEqual({ msg: '결과를 확인했으면', go: 7, alt: 6 });
    expect(nextStepHint(6, allDone, false)).toEqual({ msg: '조정을 마쳤으면 [조정 결과 저장] 후', go: 7 });
    for (const s of [4, 7, null]) expect(nextStepHint(s, allDone, false)).toBeNull();
  });

  it('shows nothing while the condition does not hold', () => {
    for (const s of [1, 2, 3, 5, 6]) expect(nextStepHint(s, fresh, false)).toBeNull();
  });

  it('tests the new-entrant rows first', () => {
    expect(nextStepHint(5, allDone, true)).toBeNull();
    expect(nextStepHint(6, allDone, true)).toEqual({ msg: '조정을 마쳤으면 [조정 결과 저장] 후 결과보고서를 받으러', go: 5 });
    expect(nextStepHint(6, fresh, true)).toBeNull();
    expect(nextStepHint(2, allDone, true)?.go).toBe(4);
  });
});
