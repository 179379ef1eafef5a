// The signed-in application's frame: sidebar, top bar, next-step bar,
// school-name gate, the page outlet, and the leave dialog behind every guarded
// way out of a page.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { NavLink, Outlet, useLocation, useNavigate } from 'react-router-dom';
import { isPreview } from '../api/client';
import { FaqModal } from './FaqModal';
import {
  discardUnsaved,
  getGuardSave,
  getUnsavedMessage,
  isNavigationGuarded,
  recordHistoryPosition,
  setGuardPrompt,
  setUnsavedGuard,
  useUnsavedMessage,
} from './guard';
import { MenuIcon, type MenuIconName } from './icons';
import { useSession } from './session';
import { nextStepHint, stepLabel, stepOfPath, titleOfPath, workflowSteps, type StepProgress } from './steps';
import { GuideButton, Modal } from './ui';

export const SIDEBAR_KEY = 'corvilex.sidebar-collapsed';

export interface MenuEntry {
  to: string;
  label: string;
  icon: MenuIconName;
  admin: boolean;
}

export const settingsMenu: readonly MenuEntry[] = [{ to: '/common/school', label: '학교 관리', icon: 'school', admin: false }];

export interface LeaveRequest {
  act: string;
  run: () => void;
}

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

export interface AppLayoutProps {
  onChangePassword: () => void;
  /** The school-name field of the sidebar's scope block. */
  schoolField: ReactNode;
  /** The support-information dialog. */
  renderSupport: (onClose: () => void) => ReactNode;
  /** How far the working scope has come through the steps. */
  progress: StepProgress;
}

export function AppLayout({ onChangePassword, schoolField, renderSupport, progress }: AppLayoutProps) {
  const { info, settings, scope, setScope, user, logout, isAdmin } = useSession();
  const location = useLocation();
  const navigate = useNavigate();
  const message = useUnsavedMessage();
  const [collapsed, setCollapsed] = useState(readCollapsed);
  const [supportOpen, setSupportOpen] = useState(false);
  const [logoutOpen, setLogoutOpen] = useState(false);
  const [faqOpen, setFaqOpen] = useState(false);
  const [leave, setLeave] = useState<LeaveRequest | null>(null);
  const [saving, setSaving] = useState(false);

  const path = location.pathname;
  const step = stepOfPath(path);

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
  const prevGrade = scope.grade === 1 ? '신입생' : `${scope.grade - 1}학년`;
  const idle = settings?.idleLockMinutes ?? 0;

  return (
    <div className={collapsed ? 'app-layout sidebar-collapsed' : 'app-layout'}>
      <aside className="sidebar">
        <NavLink to="/dashboard" className="brand">
          <span className="brand-mark">C</span>
          <span className="brand-name">
            Corvilex<sup>2.0</sup>
          </span>
        </NavLink>
        <section className="scope-block" aria-label="작업 대상">
          <h2 className="scope-heading">작업 대상</h2>
          <div className="scope-year" title="반편성 대상 학년도 — 자동으로 정해집니다">
            {scope.schoolYear}학년도
          </div>
          {schoolField}
          <div className="scope-move">
            <span>
              현재 <b>{prevGrade}</b>
            </span>
            <span aria-hidden="true">➜</span>
            <label>
              새학년{' '}
              <select
                id="scope-grade"
                value={scope.grade}
                onChange={(e) => {
                  const grade = Number(e.target.value);
                  guardedAction('학년 바꾸기', () => setScope({ ...scope, grade }));
                }}
              >
                {[1, 2, 3, 4, 5, 6].map((g) => (
                  <option key={g} value={g}>
                    {g}학년
                  </option>
                ))}
              </select>
            </label>
          </div>
        </section>
        <div className="scope-compact" title={`${scope.schoolYear}년 새 ${scope.grade}학년`}>
          {scope.grade}학년
        </div>
        <nav className="menu" aria-label="주 메뉴">
          <NavLink to="/dashboard" className="menu-link" title="진행 현황 — 1~7단계가 어디까지 됐는지">
            <MenuIcon name="home" />
            <span className="menu-label">진행 현황</span>
          </NavLink>
          <h3 className="menu-heading">반배정</h3>
          {workflowSteps.map((s) => {
            const done = progress.step[s.step] === 'done';
            return (
              <NavLink key={s.step} to={s.to} className={done ? 'menu-link done' : 'menu-link'} title={stepLabel(s.step)}>
                <span className="menu-badge">{done ? '✓' : s.step}</span>
                <span className="menu-label">{s.title}</span>
              </NavLink>
            );
          })}
          <h3 className="menu-heading">담임 업무</h3>
          <NavLink
            to="/notes"
            className="menu-link"
            title="통지표·생활기록부의 「행동특성 및 종합의견」('행발') 문장 만들기·점검 — 저장하지 않음"
          >
            <MenuIcon name="pen" />
            <span className="menu-label">행동특성·종합의견 쓰기</span>
          </NavLink>
          <h3 className="menu-heading">설정</h3>
          {settingsMenu
            .filter((m) => !m.admin || isAdmin)
            .map((m) => (
              <NavLink key={m.to} to={m.to} className="menu-link" title={m.label}>
                <MenuIcon name={m.icon} />
                <span className="menu-label">{m.label}</span>
              </NavLink>
            ))}
          <button type="button" className="menu-link" id="btn-change-password" title="비밀번호 변경" onClick={onChangePassword}>
            <MenuIcon name="key" />
            <span className="menu-label">비밀번호 변경</span>
          </button>
        </nav>
        <div className="sidebar-foot">
          <div className="muted small">
            v{info?.appVersion ?? '?'} · {isPreview ? '브라우저' : '데스크톱'}
            {idle > 0 ? ` · 유휴 ${idle}분 잠금` : ''}
          </div>
          <button
            type="button"
            className="btn-support"
            id="btn-support"
            title="버전·운영체제·최근 오류를 한 번에 복사해 문의에 붙여 넣기"
            onClick={() => setSupportOpen(true)}
          >
            📋 문의용 정보
          </button>
        </div>
        <button
          type="button"
          className="sidebar-toggle"
          title={collapsed ? '사이드바 펼치기' : '사이드바 접기'}
          aria-label={collapsed ? '사이드바 펼치기' : '사이드바 접기'}
          onClick={toggleCollapsed}
        >
          {collapsed ? '›' : '‹'}
        </button>
      </aside>
      <div className="main-col">
        <header className="topbar">
          <h1 className="topbar-title" title="메뉴 경로">
            {titleOfPath(path)}
          </h1>
          <StepNav current={step} progress={progress} onGo={(to) => (to === path ? undefined : go(to))} />
          <div className="topbar-right">
            <GuideButton label="FAQ" onClick={() => setFaqOpen(true)} />
            <span className="user-box">
              👤 {user?.displayName || user?.username} (ID: {user?.username})
            </span>
            <button type="button" className="btn-logout" id="btn-logout" onClick={onLogout}>
              ⎋ Logout
            </button>
          </div>
        </header>
        <main className="content">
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
      {logoutOpen && (
        <Modal
          title="로그아웃"
          onClose={() => setLogoutOpen(false)}
          footer={
            <>
              <button type="button" className="btn-secondary" onClick={() => setLogoutOpen(false)}>
                취소
              </button>
              <button
                type="button"
                className="btn-primary"
                id="btn-logout-confirm"
                onClick={() => {
                  setLogoutOpen(false);
                  void logout();
                }}
              >
                Logout
              </button>
            </>
          }
        >
          <p>로그아웃 하시겠습니까?</p>
        </Modal>
      )}
      {leave && (
        <LeaveDialog
          request={leave}
          saving={saving}
          message={message}
          onStay={() => setLeave(null)}
          onLeave={() => {
            setLeave(null);
            discardUnsaved();
            leave.run();
          }}
          onSave={async () => {
            const save = getGuardSave();
            if (!save) return;
            setSaving(true);
            let ok = false;
            try {
              ok = await save();
            } finally {
              setSaving(false);
            }
            if (ok) {
              setLeave(null);
              setUnsavedGuard(null);
              leave.run();
            }
          }}
        />
      )}
    </div>
  );
}

function LeaveDialog({
  request,
  saving,
  message,
  onStay,
  onLeave,
  onSave,
}: {
  request: LeaveRequest;
  saving: boolean;
  message: string | null;
  onStay: () => void;
  onLeave: () => void;
  onSave: () => Promise<void>;
}) {
  const canSave = getGuardSave() !== null;
  const close = () => {
    if (!saving) onStay();
  };
  return (
    <Modal
      title="저장하지 않은 변경이 있습니다"
      onClose={close}
      footer={
        <>
          <button type="button" className={canSave ? 'btn-secondary' : 'btn-primary'} disabled={saving} onClick={onStay}>
            머무르기
          </button>
          <button type="button" className="btn-danger" id="btn-leave-anyway" disabled={saving} onClick={onLeave}>
            저장 안 하고 {request.act}
          </button>
          {canSave && (
            <button type="button" className="btn-primary" id="btn-save-continue" disabled={saving} onClick={() => void onSave()}>
              {saving ? '저장 중…' : `💾 저장하고 ${request.act}`}
            </button>
          )}
        </>
      }
    >
      <p>{message}</p>
      <p className="muted">저장하지 않고 넘어가면 이 화면에서 바꾼 내용이 사라집니다.</p>
    </Modal>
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

export function NextStepBar({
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
      <span aria-hidden="true">✓</span> {hint.msg} 다음 단계로 가세요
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

export function SchoolNameGate() {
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

/** What a route shows until its page is part of the program. */
export function EmptyPage({ title }: { title: string }) {
  return (
    <div className="card empty-page" role="status">
      <h2>{title}</h2>
      <p className="muted">이 화면은 이 버전에 아직 들어 있지 않습니다.</p>
    </div>
  );
}
