// The progress dashboard: one card per step, with the numbers and charts of
// the current scope, and the per-grade reset.
import { useState, type MouseEvent, type ReactNode } from 'react';
import { useNavigate } from 'react-router-dom';
import { useBanConfigs, useGroups, useRun, useStudents } from '../api/queries';
import { caseConfigOf, detectStale, staleCount, studentCounts } from '../assignment/current';
import { caseConfigLabels, type CriterionKey } from '../engine/config';
import { isNewEntrantGrade } from '../engine/students';
import { readStudentToBan } from '../engine/result';
import {
  classChart,
  confirmChart,
  dashboardTitle,
  nextCard,
  resultBadge,
  rosterChart,
  runBadge,
  savedCaseRows,
  type Badge,
  type Series,
} from './dashboardData';
import { GradeResetDialog } from '../roster/page/GradeResetDialog';
import { guardedNavigate } from '../shell/guard';
import { useStepProgress } from '../assignment/progress';
import { useSession } from '../shell/session';
import type { StepNo } from '../shell/steps';
import { Chip } from '../shell/ui';

function StatusBadge({ b }: { b: Badge | null }) {
  if (!b) return null;
  return <span className={`status-badge badge-${b.tone}`}>{b.text}</span>;
}

function BarChart({ labels, series }: { labels: string[]; series: Series[] }) {
  if (labels.length === 0) return <div className="chart-empty">데이터 없음</div>;
  let highest = 1;
  for (const s of series) for (const v of s.data) highest = Math.max(highest, v);
  return (
    <div className="bar-chart" role="img" aria-label={series.map((s) => s.label).join('/')}>
      <div className="bar-legend">
        {series.map((s) => (
          <span key={s.label}>
            <i style={{ background: s.color }} />
            {s.label}
          </span>
        ))}
      </div>
      <div className="bar-area">
        {labels.map((label, i) => (
          <div className="bar-group" key={`${label}-${i}`}>
            <div className="bars">
              {series.map((s) => {
                const v = s.data[i] ?? 0;
                return (
                  <div
                    key={s.label}
                    className="bar"
                    title={`${label} ${s.label} ${v}`}
                    style={{ height: `${(v / highest) * 100}%`, background: s.color }}
                  >
                    <span className="bar-value">{v}</span>
                  </div>
                );
              })}
            </div>
            <span className="bar-label">{label}</span>
          </div>
        ))}
      </div>
    </div>
  );
}

type CardTone = 'prepare' | 'execute' | 'complete';

interface DashboardCardProps {
  step: number;
  title: string;
  badge?: Badge | null;
  tone: CardTone;
  onClick?: () => void;
  action?: ReactNode;
  isNext?: boolean;
  children?: ReactNode;
}

// Clicks on these never navigate: they act on their own.
const INTERACTIVE = 'button, a, input, select, textarea, label';

function DashboardCard({ step, title, badge, tone, onClick, action, isNext, children }: DashboardCardProps) {
  const clickable = onClick !== undefined;
  const classes = ['dashboard-card', `step-${tone}`];
  if (clickable) classes.push('clickable');
  if (isNext) classes.push('is-next');
  const onCardClick = (e: MouseEvent<HTMLElement>) => {
    if (!onClick) return;
    if ((e.target as Element).closest(INTERACTIVE)) return;
    if (window.getSelection()?.toString()) return;
    onClick();
  };
  return (
    <section
      className={classes.join(' ')}
      role={clickable ? 'link' : undefined}
      aria-label={clickable ? `${step}. ${title}` : undefined}
      tabIndex={clickable ? 0 : undefined}
      data-step={step}
      onClick={onCardClick}
      onKeyDown={(e) => {
        if (clickable && (e.key === 'Enter' || e.key === ' ') && e.target === e.currentTarget) {
          e.preventDefault();
          onClick?.();
        }
      }}
    >
      <header className={clickable ? 'dashboard-card-head clickable-header' : 'dashboard-card-head'}>
        {clickable && <span className="go-hint">바로가기 →</span>}
        <span className="dashboard-card-no">{step}</span>
        <h3 className="dashboard-card-title">{title}</h3>
        <StatusBadge b={badge ?? null} />
        {isNext && <span className="next-tag">👉 지금 할 차례</span>}
        {action}
      </header>
      <div className="dashboard-card-body">{children}</div>
    </section>
  );
}

export function DashboardPage() {
  const { scope, settings } = useSession();
  const navigate = useNavigate();
  const progress = useStepProgress();
  const students = useStudents().data ?? [];
  const groups = useGroups().data;
  const entries = useBanConfigs().data;
  const [resetOpen, setResetOpen] = useState(false);

  const { runA, runB } = progress;
  const detailA = useRun(runA?.id ?? null).data;
  const counts = studentCounts(students);
  const cases = savedCaseRows(entries);
  const rowA = cases.find((c) => c.caseCode === 'A') ?? null;
  const configA = rowA ? caseConfigOf(rowA) : null;
  const allConfirmed = counts.total > 0 && counts.total === counts.confirmed;
  const badgeIn = { counts, savedCases: cases.length, runA, runB };
  const stale = staleCount(detectStale(runA, detailA, students, groups, configA));
  const newEntrant = isNewEntrantGrade(scope.grade);
  const next = nextCard(progress, newEntrant);
  const chartA =
    configA && detailA && runA && detailA.summary.id === runA.id
      ? classChart(configA, readStudentToBan(detailA.resultJson), students)
      : null;
  const [school, rest] = dashboardTitle(settings?.schoolName ?? '', scope.schoolYear, scope.grade);
  const go = (n: StepNo) => () => guardedNavigate(() => navigate(`/step${n}`));

  return (
    <div className="dashboard screen">
      <h2 className="dashboard-title">
        🧑‍🏫 <b>{school}</b>
        {rest}
      </h2>
      <div className="dashboard-grid">
        <DashboardCard
          step={1}
          title="학생목록 업로드"
          tone="prepare"
          badge={counts.total > 0 ? { text: '완료', tone: 'complete' } : { text: '미완료', tone: 'pending' }}
          onClick={go(1)}
          isNext={next === 1}
        >
          <p>
            🎓 전체: {counts.total}명 | 남: {counts.m}명 | 여: {counts.f}명
          </p>
          <div className="chart-container">
            <BarChart {...rosterChart(students)} />
          </div>
        </DashboardCard>
        <DashboardCard
          step={2}
          title="학생정보 입력 및 확정"
          tone="prepare"
          badge={
            counts.total === 0 ? null : allConfirmed ? { text: '완료', tone: 'complete' } : { text: '미완료', tone: 'danger' }
          }
          onClick={go(2)}
          isNext={next === 2}
        >
          <p>
            ✅ 전체: {counts.total}명 | 확정: {counts.confirmed}명 | 미확정: {counts.unconfirmed}명
          </p>
          <div className="chart-container">
            <BarChart {...confirmChart(students)} />
          </div>
        </DashboardCard>
        <DashboardCard step={3} title="비중복 학생그룹 등록" tone="prepare" badge={{ text: '선택사항', tone: 'optional' }} onClick={go(3)}>
          <p>👥 {groups?.length ?? 0}건의 비중복 학생그룹 설정됨</p>
          <p className="muted">학생들의 사회적 관계를 다양화하고 학급내 다양성을 존중하는 환경을 조성합니다.</p>
          <p className="muted small">(다문화·특수교육·교육복지·교직원자녀는 업로드 시 자동 등록)</p>
        </DashboardCard>

        <DashboardCard step={4} title="반배정 실행" tone="execute" badge={runBadge(badgeIn)} onClick={go(4)} isNext={next === 4}>
          {cases.length === 0 ? (
            <p>📚 아직 새 학년 나누는 기준을 정하지 않았습니다 — 이 카드를 눌러 시작하세요.</p>
          ) : (
            cases.map((row) => {
              const cfg = caseConfigOf(row);
              const ran = row.caseCode === 'A' ? runA : runB;
              const label = caseConfigLabels.criterion[cfg.criterion as CriterionKey] ?? cfg.criterion;
              return (
                <p key={row.caseCode} className="case-line">
                  📚 Case {row.caseCode}{' '}
                  {allConfirmed && (
                    <StatusBadge b={ran ? { text: '완료', tone: 'complete' } : { text: '대기', tone: 'waiting' }} />
                  )}
                  | 학급수: {cfg.classCount} | 기준: {label}
                </p>
              );
            })
          )}
        </DashboardCard>
        <DashboardCard
          step={5}
          title="반배정 결과 검증 & 보고"
          tone="execute"
          badge={resultBadge(badgeIn)}
          onClick={go(5)}
          isNext={next === 5}
        >
          <p>
            📊 Case A | 전체: {chartA?.mapped ?? 0}명 | 전출후: {chartA?.staying ?? 0}명 | 전출예정: {chartA?.leaving ?? 0}명
          </p>
          {stale > 0 && (
            <p>
              <Chip tone="warn">실행 뒤 배정 정보 변경 {stale}건 — 다시 실행 필요</Chip>
            </p>
          )}
          {chartA ? (
            <div className="chart-container">
              <BarChart labels={chartA.labels} series={chartA.series} />
            </div>
          ) : (
            <p className="chart-empty">배정실행 전입니다</p>
          )}
        </DashboardCard>
        <DashboardCard step={6} title="반배정 결과 조정" tone="execute" badge={{ text: '선택사항', tone: 'optional' }} onClick={go(6)}>
          <p>
            🖱 <b>드래그 앤 드롭</b>으로 배정반 수정, 전입/전출 처리
          </p>
          <p>
            💾 <b>저장하면 반영</b> - [조정 결과 저장] 후 결과 보고서·통지표에 반영
          </p>
          <p className="dim">ℹ 재수행 없이 효율적으로 배정 조정 가능</p>
        </DashboardCard>

        <DashboardCard
          step={7}
          title="반배정 결과 통지서"
          tone="complete"
          badge={resultBadge(badgeIn)}
          onClick={go(7)}
          isNext={next === 7}
        >
          <p>📄 반배정 결과를 반영한 학급별 반배정통지표 출력을 지원합니다.</p>
        </DashboardCard>
        <DashboardCard
          step={8}
          title="데이터 파기 (초기화)"
          tone="complete"
          action={
            <button type="button" className="btn-destroy btn-sm" id="btn-grade-reset" onClick={() => setResetOpen(true)}>
              ▶ 실행
            </button>
          }
        >
          <p>
            🗑 <b>[파기]</b> 반배정 최종 완료 후
          </p>
          <p>
            🔁 <b>[초기화]</b> 테스트 후 데이터 초기화 필요시
          </p>
          <p className="small muted">(학년도·학년 범위의 학생·그룹·CASE·결과를 지웁니다. 백업을 먼저 받으세요)</p>
        </DashboardCard>
        <div className="dashboard-card placeholder" aria-hidden="true" />
      </div>
      {resetOpen && <GradeResetDialog onClose={() => setResetOpen(false)} />}
    </div>
  );
}
