// The pre-run checks on the run page: the panel above the case table and the
// question before a run whose case has conflicts or things to check.
import type { PreflightIssue } from '../../engine/preflight';
import { Modal } from '../../shell/ui';
import { preflightPanel, tallyIssues, type CaseIssues } from '../runPage';
import { FixHint, IssueList } from './IssueList';

const PANEL_ISSUES = 8;

export function PreflightPanel({ cases }: { cases: readonly CaseIssues[] }) {
  const panel = preflightPanel(cases);
  if (panel.kind === 'none') return null;
  if (panel.kind === 'ok') {
    return (
      <p className="preflight-ok c-ok" id="preflight-panel">
        ✓ 사전 점검 — 같은반·다른반 요청과 비중복 그룹 사이에 충돌이 없습니다
      </p>
    );
  }
  return (
    <div className={`preflight-panel ${panel.tone === 'warn' ? 'alert-warn' : 'alert-info'}`} id="preflight-panel">
      <p>
        <b>사전 점검</b> — 지정한 조건끼리 부딪히는 것이 있으면 실행 전에 알려 드립니다.
      </p>
      {panel.blocks.map((b) => (
        <div key={b.label} className="preflight-block">
          <b className="preflight-block-label">{b.label}</b>
          {b.issues.length === 0 ? <span className="c-ok"> 충돌 없음 ✓</span> : <IssueList issues={b.issues} limit={PANEL_ISSUES} />}
        </div>
      ))}
      <FixHint />
    </div>
  );
}

interface PreflightDialogProps {
  caseCode: string;
  classCount: number;
  issues: readonly PreflightIssue[];
  adjusted?: boolean;
  onCancel: () => void;
  onRun: () => void;
}

export function PreflightDialog({ caseCode, classCount, issues, adjusted = false, onCancel, onRun }: PreflightDialogProps) {
  const t = tallyIssues(issues);
  return (
    <Modal
      title={`CASE ${caseCode} 실행 전 사전 점검`}
      onClose={onCancel}
      wide
      footer={
        <>
          <button type="button" className="btn-secondary" id="preflight-cancel" onClick={onCancel}>
            취소 — 먼저 고치기
          </button>
          <button type="button" className="btn-danger" id="preflight-run" onClick={onRun}>
            그래도 실행
          </button>
        </>
      }
    >
      <p>
        {classCount}개 반 기준으로 지정한 조건을 점검했습니다 —{' '}
        {t.error > 0 && <b className="text-danger">충돌 {t.error}건</b>} {t.warn > 0 && <b>확인 {t.warn}건</b>}
        {t.info > 0 && <span className="muted"> · 안내 {t.info}건</span>}
      </p>
      <p>
        <b>충돌</b>은 서로 부딪히는 조건이라 <b>전부 지킬 수 없습니다</b>. 그대로 실행하면 그중 일부가 5단계 검증에서 "실패"로 남습니다.
      </p>
      {adjusted && (
        <p className="inline-warn">
          ⚠ 지금 CASE {caseCode} 결과는 <b>6단계에서 손으로 조정한 결과</b>입니다. 실행하면 새로 배정한 결과로 바뀌고, 옮겨 둔 학생은{' '}
          <b>화면에서 되찾을 수 없습니다</b>.
        </p>
      )}
      <IssueList issues={issues} />
      <FixHint />
    </Modal>
  );
}
