// The frame's sidebar: brand, the working scope (year, school, grade), the
// main menu with step progress, the version line and the collapse toggle.
import { type ReactNode } from 'react';
import { NavLink } from 'react-router-dom';
import { isPreview } from '../api/client';
import { MenuIcon, type MenuIconName } from './icons';
import { useSession } from './session';
import { stepLabel, workflowSteps, type StepProgress } from './steps';

interface MenuEntry {
  to: string;
  label: string;
  icon: MenuIconName;
  admin: boolean;
}

const settingsMenu: readonly MenuEntry[] = [{ to: '/common/school', label: '학교 관리', icon: 'school', admin: false }];

export function Sidebar({
  collapsed,
  onToggle,
  schoolField,
  progress,
  onChangeGrade,
  onChangePassword,
  onSupport,
}: {
  collapsed: boolean;
  onToggle: () => void;
  schoolField: ReactNode;
  progress: StepProgress;
  onChangeGrade: (grade: number) => void;
  onChangePassword: () => void;
  onSupport: () => void;
}) {
  const { info, settings, scope, isAdmin } = useSession();
  const prevGrade = scope.grade === 1 ? '신입생' : `${scope.grade - 1}학년`;
  const idle = settings?.idleLockMinutes ?? 0;

  return (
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
            <select id="scope-grade" value={scope.grade} onChange={(e) => onChangeGrade(Number(e.target.value))}>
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
          onClick={onSupport}
        >
          📋 문의용 정보
        </button>
      </div>
      <button
        type="button"
        className="sidebar-toggle"
        title={collapsed ? '사이드바 펼치기' : '사이드바 접기'}
        aria-label={collapsed ? '사이드바 펼치기' : '사이드바 접기'}
        onClick={onToggle}
      >
        {collapsed ? '›' : '‹'}
      </button>
    </aside>
  );
}
