// The seven steps of forming a grade's classes, and what the frame derives
// from the current path and the step progress.
import type { RunSummary } from '../api/records';

export type StepNo = 1 | 2 | 3 | 4 | 5 | 6 | 7;

interface WorkflowStep {
  step: StepNo;
  to: string;
  short: string;
  title: string;
  icon: string;
}

export const workflowSteps: readonly WorkflowStep[] = [
  { step: 1, to: '/step1', short: '업로드', title: '학생목록 업로드', icon: '🎓' },
  { step: 2, to: '/step2', short: '입력확정', title: '반배정정보 입력&확정', icon: '🎓' },
  { step: 3, to: '/step3', short: '그룹등록', title: '비중복 학생그룹 등록', icon: '👥' },
  { step: 4, to: '/step4', short: '실행', title: '반배정 실행', icon: '▶' },
  { step: 5, to: '/step5', short: '검증', title: '반배정 결과 검증 & 보고', icon: '📊' },
  { step: 6, to: '/step6', short: '조정', title: '반배정 결과 조정', icon: '✅' },
  { step: 7, to: '/step7', short: '통지', title: '반배정 결과 통지', icon: '✉' },
];

export type StepStatus = 'done' | 'todo' | 'optional';

export interface StepProgress {
  step: Record<StepNo, StepStatus>;
  runA: RunSummary | null;
  runB: RunSummary | null;
  unconfirmed: number;
  total: number;
}

export function stepInfo(n: number): WorkflowStep | undefined {
  return workflowSteps.find((s) => s.step === n);
}

/** "3. 비중복 학생그룹 등록". */
export function stepLabel(n: number): string {
  return `${n}. ${stepInfo(n)?.title ?? ''}`;
}

/** The step of a path such as "/step3", else null. */
export function stepOfPath(path: string): number | null {
  const m = /^\/step(\d)/.exec(path);
  return m ? Number(m[1]) : null;
}

/** The top bar's title of the current place. */
export function titleOfPath(path: string): string {
  const step = stepOfPath(path);
  const info = step === null ? undefined : stepInfo(step);
  if (info) return `${info.icon} ${info.title}`;
  if (path.startsWith('/common')) return '⚙ 설정';
  if (path.startsWith('/destroy')) return '🗑 데이터 파기 (초기화)';
  if (path.startsWith('/notes')) return '✍ 행동특성·종합의견 쓰기';
  return '🏠 진행 현황';
}

interface NextStepHint {
  msg: string;
  go: number;
  alt?: number;
}

/** The next-step bar's hint for the current step, or null for no bar. */
export function nextStepHint(step: number | null, progress: StepProgress, newEntrant: boolean): NextStepHint | null {
  const s = progress.step;
  if (newEntrant && step === 5) return null;
  if (newEntrant && step === 6) {
    return s[4] === 'done' ? { msg: '조정을 마쳤으면 [조정 결과 저장] 후 결과보고서를 받으러', go: 5 } : null;
  }
  switch (step) {
    case 1:
      return s[1] === 'done' ? { msg: `명단 ${progress.total}명을 올렸습니다.`, go: 2 } : null;
    case 2:
      return s[2] === 'done' ? { msg: '모든 학생을 확정했습니다.', go: 4, alt: 3 } : null;
    case 3:
      if (s[2] !== 'done') return null;
      return {
        msg: s[3] === 'done' ? '그룹을 등록했습니다.' : '비중복 그룹은 선택 사항입니다 — 없으면 건너뛰어도 됩니다.',
        go: 4,
      };
    case 5:
      return s[5] === 'done' ? { msg: '결과를 확인했으면', go: 7, alt: 6 } : null;
    case 6:
      return s[4] === 'done' ? { msg: '조정을 마쳤으면 [조정 결과 저장] 후', go: 7 } : null;
    default:
      return null;
  }
}
