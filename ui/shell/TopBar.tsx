// The frame's top bar: the page title, the step navigation, FAQ, the signed-in
// user and the logout button.
import { useSession } from './session';
import { titleOfPath, workflowSteps, type StepProgress } from './steps';
import { GuideButton } from './ui';

export function TopBar({
  path,
  step,
  progress,
  onGo,
  onFaq,
  onLogout,
}: {
  path: string;
  step: number | null;
  progress: StepProgress;
  onGo: (to: string) => void;
  onFaq: () => void;
  onLogout: () => void;
}) {
  const { user } = useSession();
  return (
    <header className="topbar">
      <h1 className="topbar-title" title="메뉴 경로">
        {titleOfPath(path)}
      </h1>
      <StepNav current={step} progress={progress} onGo={(to) => (to === path ? undefined : onGo(to))} />
      <div className="topbar-right">
        <GuideButton label="FAQ" onClick={onFaq} />
        <span className="user-box">
          👤 {user?.displayName || user?.username} (ID: {user?.username})
        </span>
        <button type="button" className="btn-logout" id="btn-logout" onClick={onLogout}>
          ⎋ Logout
        </button>
      </div>
    </header>
  );
}

function StepNav({ current, progress, onGo }: { current: number | null; progress: StepProgress; onGo: (to: string) => void }) {
  return (
    <nav className="step-nav" aria-label="단계">
      {workflowSteps.map((s) => {
        const status = progress.step[s.step];
        const isCurrent = current === s.step;
        const state = isCurrent ? 'current' : status === 'done' ? 'completed' : status === 'optional' ? 'optional' : 'pending';
        const warn = s.step === 2 && progress.unconfirmed > 0 && progress.total > 0;
        const stateText =
          status === 'done' ? '완료' : status === 'optional' ? '선택' : warn ? `미확정 ${progress.unconfirmed}명` : '대기';
        return (
          <span key={s.step} className="step-nav-item">
            <button
              type="button"
              className={`step-btn step-${state}`}
              title={`${s.title} — ${stateText}`}
              aria-current={isCurrent ? 'step' : undefined}
              onClick={() => onGo(s.to)}
            >
              <span className="step-no">{status === 'done' && !isCurrent ? '✓' : s.step}</span>
              <span className="step-short">{s.short}</span>
              {warn && <span className="step-warn-dot" aria-label="미확정 학생 있음" />}
            </button>
            {s.step < 7 && (
              <span className="step-arrow" aria-hidden="true">
                ▸
              </span>
            )}
          </span>
        );
      })}
    </nav>
  );
}
