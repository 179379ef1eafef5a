// The list of pre-run issues (panel, dialog and editor) and the hint where
// requests and groups are fixed.
import { Link } from 'react-router-dom';
import { preflightLevelLabels, type PreflightIssue } from '../../engine/preflight';
import { Chip } from '../../shell/ui';

export function IssueList({ issues, limit }: { issues: readonly PreflightIssue[]; limit?: number }) {
  const shown = limit === undefined ? issues : issues.slice(0, limit);
  const rest = issues.length - shown.length;
  return (
    <ul className="issue-list preflight-list">
      {shown.map((issue, i) => (
        <li key={i} className={`issue-${issue.level}`}>
          <Chip tone={issue.level}>{preflightLevelLabels[issue.level]}</Chip> <span>{issue.text}</span>
        </li>
      ))}
      {rest > 0 && <li className="muted">… 외 {rest}건</li>}
    </ul>
  );
}

export function FixHint() {
  return (
    <p className="muted small fix-hint">
      요청은 <Link to="/step2">2단계 입력확정</Link>에서, 비중복 그룹은 <Link to="/step3">3단계 그룹등록</Link>에서 고칠 수
      있습니다. 학급수를 늘려도 풀리는 경우가 있습니다.
    </p>
  );
}
