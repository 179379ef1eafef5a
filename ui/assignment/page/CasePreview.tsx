// The editor's side panel: how the grade will be split, and the live pre-run
// check with the form's class count.
import { caseConfigLabels, className, type BanConfig } from '../../engine/config';
import type { PreflightIssue } from '../../engine/preflight';
import { fixedRankSummary, liveCheck, type CustomNames, type HeadCounts } from '../caseEditor';
import { IssueList } from './IssueList';

const CHIPS_SHOWN = 12;
const LIVE_ISSUES = 3;

export function CasePreview({
  form,
  counts,
  names,
  issues,
}: {
  form: BanConfig;
  counts: HeadCounts;
  names: CustomNames;
  issues: readonly PreflightIssue[];
}) {
  const k = form.classCount;
  const per = Math.max(k, 1);
  const chips: string[] = [];
  for (let n = 1; n <= Math.min(k, CHIPS_SHOWN); n++) chips.push(`${className(n, form)}반`);
  const live = liveCheck(issues);
  const criterion = (caseConfigLabels.criterion as Record<string, string>)[form.criterion] ?? form.criterion;
  return (
    <aside className="cfg-preview" aria-label="이렇게 나뉩니다">
      <h2>이렇게 나뉩니다</h2>
      {counts.active > 0 ? (
        <>
          <p className="cfg-preview-big">
            <b>{counts.active}</b>명 → <b>{k}</b>개 반
          </p>
          <p className="muted small">
            한 반 약 {counts.perClass}명 (남 {Math.round(counts.males / per)} · 여 {Math.round((counts.active - counts.males) / per)})
          </p>
        </>
      ) : (
        <p className="muted">명단을 올리면 인원이 표시됩니다</p>
      )}
      {!names.valid && <p className="cfg-preview-warn">⚠ 반 이름 개수가 학급수({k})와 다릅니다</p>}
      <div className="chips cfg-preview-names">
        {chips.map((c, i) => (
          <span key={i} className="chip chip-primary ban-chip">
            {c}
          </span>
        ))}
        {k > CHIPS_SHOWN && <span className="chip chip-neutral">…</span>}
      </div>
      <ul className="cfg-preview-list">
        <li>기준 {criterion}</li>
        <li>고정배정 {fixedRankSummary(form)}</li>
        <li>번호 {form.genderDistinct ? '남녀 나눠서' : '남녀 함께'}</li>
      </ul>
      <p className="muted small">쌍생아·같은반/다른반 요청과 균등1~3은 이 설정과 상관없이 항상 반영됩니다.</p>
      <div className={live.clear ? 'cfg-preflight ok' : 'cfg-preflight has'} id="cfg-preflight">
        <b>사전 점검 ({k}개 반)</b>
        <p className={live.clear ? 'c-ok small' : 'c-warn small'}>{live.summary}</p>
        {!live.clear && <IssueList issues={live.issues} limit={LIVE_ISSUES} />}
      </div>
    </aside>
  );
}
