// The signed-in application's frame: sidebar, top bar, next-step bar,
// school-name gate, the page outlet, and the leave dialog behind every guarded
// way out of a page.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { Outlet, useLocation, useNavigate } from 'react-router-dom';
import { isPreview } from '../api/client';
import { FaqModal } from './FaqModal';
import { LeaveDialog, LogoutDialog, type LeaveRequest } from './FrameDialogs';
import { getUnsavedMessage, isNavigationGuarded, recordHistoryPosition, setGuardPrompt, useUnsavedMessage } from './guard';
import { useSession } from './session';
import { Sidebar } from './Sidebar';
import { nextStepHint, stepLabel, stepOfPath, type StepProgress } from './steps';
import { TopBar } from './TopBar';

const SIDEBAR_KEY = 'corvilex.sidebar-collapsed';

function readCollapsed(): boolean {
  try {
    return localStorage.getItem(SIDEBAR_KEY) === '1';
  } catch {
    return false;
  }
}

function writeCollapsed(v: boolean): void {
  try {
    localStorage.setItem(SIDEBAR_KEY, v ? '1' : '0');
  } catch {
    // storage refused: the flag holds for this page only
  }
}

/**
 * Every guarded way out of the page (in-app navigation, links, back/forward,
 * reload, closing the window) asks through one pending leave request.
 */
function useLeaveGuard(path: string, message: string | null) {
  const navigate = useNavigate();
  const location = useLocation();
  const [leave, setLeave] = useState<LeaveRequest | null>(null);

  const guardedAction = useCallback((act: string, run: () => void) => {
    if (isNavigationGuarded()) setLeave({ act, run });
    else run();
  }, []);

  const go = useCallback((to: string) => guardedAction('이동', () => navigate(to)), [guardedAction, navigate]);

  // Guarded navigation and back/forward ask through this layout's dialog.
  useEffect(() => {
    setGuardPrompt((action) => setLeave({ act: '이동', run: action }));
    return () => setGuardPrompt(null);
  }, []);

  useEffect(() => {
    recordHistoryPosition();
  }, [location]);

  // In-app links ask first while navigation is guarded.
  useEffect(() => {
    if (message === null) return;
    const onClick = (e: MouseEvent) => {
      if (!isNavigationGuarded()) return;
      const link = (e.target as Element | null)?.closest?.('a');
      const href = link?.getAttribute('href') ?? '';
      if (!href.startsWith('#/')) return;
      const target = href.slice(1);
      if (target === path) return;
      e.preventDefault();
      e.stopPropagation();
      setLeave({ act: '이동', run: () => navigate(target) });
    };
    document.addEventListener('click', onClick, true);
    return () => document.removeEventListener('click', onClick, true);
  }, [message, path, navigate]);

  // Reloading or unloading the page asks too.
  useEffect(() => {
    if (message === null) return;
    const onBeforeUnload = (e: BeforeUnloadEvent) => e.preventDefault();
    window.addEventListener('beforeunload', onBeforeUnload);
    return () => window.removeEventListener('beforeunload', onBeforeUnload);
  }, [message]);

  // Closing the window asks while anything is unsaved (desktop only).
  useEffect(() => {
    if (isPreview) return;
    let unsubscribe: (() => void) | null = null;
    let gone = false;
    import('../platform/window')
      .then(({ onCloseRequested, destroyWindow }) =>
        onCloseRequested((event) => {
          if (getUnsavedMessage() === null) return;
          event.preventDefault();
          setLeave({ act: '닫기', run: () => void destroyWindow() });
        }),
      )
      .then((un) => {
        if (gone) un();
        else unsubscribe = un;
      })
      .catch(() => {
        // without the window interface closing simply never asks
      });
    return () => {
      gone = true;
      unsubscribe?.();
    };
  }, []);

  return { leave, setLeave, guardedAction, go };
}

interface AppLayoutProps {
  onChangePassword: () => void;
  /** The school-name field of the sidebar's scope block. */
  schoolField: ReactNode;
  /** The support-information dialog. */
  renderSupport: (onClose: () => void) => ReactNode;
  /** How far the working scope has come through the steps. */
  progress: StepProgress;
}

export function AppLayout({ onChangePassword, schoolField, renderSupport, progress }: AppLayoutProps) {
  const { settings, scope, setScope, logout } = useSession();
  const location = useLocation();
  const path = location.pathname;
  const message = useUnsavedMessage();
  const { leave, setLeave, guardedAction, go } = useLeaveGuard(path, message);
  const [collapsed, setCollapsed] = useState(readCollapsed);
  const [supportOpen, setSupportOpen] = useState(false);
  const [logoutOpen, setLogoutOpen] = useState(false);
  const [faqOpen, setFaqOpen] = useState(false);

  const step = stepOfPath(path);

  const toggleCollapsed = () => {
    const next = !collapsed;
    setCollapsed(next);
    writeCollapsed(next);
  };

  const onLogout = () => {
    if (getUnsavedMessage() !== null) setLeave({ act: '로그아웃', run: () => void logout() });
    else setLogoutOpen(true);
  };

  const schoolBlank = settings !== null && settings.schoolName.trim() === '';

  return (
    <div className={collapsed ? 'app-layout sidebar-collapsed' : 'app-layout'}>
      <Sidebar
        collapsed={collapsed}
        onToggle={toggleCollapsed}
        schoolField={schoolField}
        progress={progress}
        onChangeGrade={(grade) => guardedAction('학년 바꾸기', () => setScope({ ...scope, grade }))}
        onChangePassword={onChangePassword}
        onSupport={() => setSupportOpen(true)}
      />
      <div className="main-col">
        <TopBar path={path} step={step} progress={progress} onGo={go} onFaq={() => setFaqOpen(true)} onLogout={onLogout} />
        <main className="content" data-route={path + location.search}>
          {step !== null && schoolBlank ? (
            <SchoolNameGate />
          ) : (
            <>
              <NextStepBar step={step} progress={progress} grade={scope.grade} onGo={go} />
              <Outlet key={`${scope.schoolYear}.${scope.grade}`} />
            </>
          )}
        </main>
      </div>
      {faqOpen && <FaqModal onClose={() => setFaqOpen(false)} />}
      {supportOpen && renderSupport(() => setSupportOpen(false))}
      {logoutOpen && <LogoutDialog onConfirm={() => void logout()} onClose={() => setLogoutOpen(false)} />}
      {leave && <LeaveDialog request={leave} message={message} onClose={() => setLeave(null)} />}
    </div>
  );
}

function NextStepBar({
  step,
  progress,
  grade,
  onGo,
}: {
  step: number | null;
  progress: StepProgress;
  grade: number;
  onGo: (path: string) => void;
}) {
  const hint = nextStepHint(step, progress, grade - 1 <= 0);
  if (!hint) return null;
  return (
    <div className="next-step-bar" role="note">
      <span aria-hidden="true">✓</span> {hint.msg} 다음 단계로 가세요{' '}
      {hint.alt !== undefined && (
        <button type="button" className="link-btn" onClick={() => onGo(`/step${hint.alt}`)}>
          {stepLabel(hint.alt)} (선택)
        </button>
      )}
      <button type="button" className="btn-primary" onClick={() => onGo(`/step${hint.go}`)}>
        다음: {stepLabel(hint.go)} →
      </button>
    </div>
  );
}

function SchoolNameGate() {
  const button = useRef<HTMLButtonElement>(null);
  useEffect(() => button.current?.focus(), []);
  return (
    <div className="card school-gate" role="alert">
      <h2>학교명을 먼저 입력해 주세요</h2>
      <p>
        학교명은 결과보고서와 통지표 맨 위에 들어갑니다. 왼쪽 위 [학교명] 칸에 입력하면 바로 반편성을 시작할 수
        있습니다.
      </p>
      <button
        ref={button}
        type="button"
        className="btn-primary"
        onClick={() => document.getElementById('scope-school')?.focus()}
      >
        학교명 입력하러 가기
      </button>
    </div>
  );
}

