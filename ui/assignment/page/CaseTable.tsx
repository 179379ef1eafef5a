// The case table of the run page: one row per case with its configuration,
// the date and freshness of its current run, and its edit and run buttons.
import type { CaseCode, RunSummary } from '../../api/records';
import { caseConfigLabels, type BanConfig } from '../../engine/config';
import type { PreflightIssue } from '../../engine/preflight';
import { Chip } from '../../shell/ui';
import type { StaleInfo } from '../current';
import { issueChip, runButtonTitle, runDateText, staleChip } from '../runPage';

export interface CaseRow {
  caseCode: CaseCode;
  config: BanConfig;
  schoolYear: number;
  grade: number;
  current: RunSummary | null;
  stale: StaleInfo;
  issues: PreflightIssue[];
}

interface CaseTableProps {
  rows: readonly CaseRow[];
  schoolName: string | null;
  blockReason: string | null;
  running: CaseCode | null;
  onEdit: (row: CaseRow) => void;
  onRun: (caseCode: CaseCode) => void;
  onUnconfirm: (row: CaseRow) => void;
}

export function CaseTable({ rows, schoolName, blockReason, running, onEdit, onRun, onUnconfirm }: CaseTableProps) {
  return (
    <div className="jqv-list">
      <div className="jqv-table-wrap">
        <table className="jqv-table case-table" id="case-table">
          <thead>
            <tr className="g1">
              <th rowSpan={2}>반배정 CASE</th>
              <th colSpan={3}>새학년 반배정 대상</th>
              <th colSpan={3}>반배정 기준</th>
              <th rowSpan={2}>순번 채번 기준</th>
              <th rowSpan={2}>반배정 실행일</th>
              <th rowSpan={2}>기준수정</th>
              <th rowSpan={2}>실행</th>
            </tr>
            <tr>
              <th>학교명</th>
              <th>기준년도</th>
              <th>학년</th>
              <th>학급수</th>
              <th>배분기준</th>
              <th>배분방식</th>
            </tr>
          </thead>
          <tbody>
            {rows.length === 0 ? (
              <tr>
                <td colSpan={11} className="empty-row">
                  등록된 CASE 가 없습니다. [반배정 CASE A 기준 등록] 으로 학급수·배분기준을 저장하세요.
                </td>
              </tr>
            ) : (
              rows.map((row) => (
                <CaseTableRow
                  key={row.caseCode}
                  row={row}
                  schoolName={schoolName}
                  blockReason={blockReason}
                  running={running}
                  onEdit={onEdit}
                  onRun={onRun}
                  onUnconfirm={onUnconfirm}
                />
              ))
            )}
          </tbody>
        </table>
      </div>
    </div>
  );
}

function CaseTableRow({
  row,
  schoolName,
  blockReason,
  running,
  onEdit,
  onRun,
  onUnconfirm,
}: { row: CaseRow } & Omit<CaseTableProps, 'rows'>) {
  const { caseCode, config, current } = row;
  const chip = staleChip(row.stale);
  const issues = issueChip(row.issues);
  const criterion = (caseConfigLabels.criterion as Record<string, string>)[config.criterion] ?? config.criterion;
  return (
    <tr data-case={caseCode}>
      <td className="center">
        <b>{caseCode}</b>
      </td>
      <td>{schoolName ?? ''}</td>
      <td className="td-num">{row.schoolYear}</td>
      <td className="td-num">{row.grade}</td>
      <td className="td-num">{config.classCount}</td>
      <td>{criterion}</td>
      <td>{config.distributeType === 'HYBRID' ? '자동 배정 (v2)' : '자동 배정'}</td>
      <td>
        {config.genderDistinct ? '남녀 구분' : '남녀 구분 없음'}
        <br />
        <span className="muted small">{config.genderDistinct ? '(남·여 따로 번호)' : '(남·여 섞어 번호)'}</span>
      </td>
      <td className="td-run">
        <span className="run-date">{runDateText(current?.createdAt)}</span>
        {current?.status === 'CONFIRMED' && (
          <>
            <br />
            <button
              type="button"
              className="btn-link"
              title="예전 버전에서 확정한 결과 — 풀면 6단계 조정에서 고칠 수 있습니다"
              onClick={() => onUnconfirm(row)}
            >
              🔒 확정 해제
            </button>
          </>
        )}
        {chip && (
          <>
            <br />
            <span className="stale-chip" title={chip.title}>
              <Chip tone="warn">{chip.text}</Chip>
            </span>
          </>
        )}
      </td>
      <td className="center">
        <button type="button" className="btn-outline" disabled={running !== null} onClick={() => onEdit(row)}>
          ✎ 수정
        </button>
      </td>
      <td className="center">
        <button
          type="button"
          className="btn-sm-run"
          data-run={caseCode}
          disabled={blockReason !== null || running !== null}
          title={runButtonTitle(caseCode, blockReason, current !== null)}
          onClick={() => onRun(caseCode)}
        >
          {running === caseCode ? '실행 중…' : '▶ 반배정 실행'}
        </button>
        {issues && (
          <div title="표 위 [사전 점검] 을 보세요">
            <Chip tone={issues.tone}>{issues.text}</Chip>
          </div>
        )}
      </td>
    </tr>
  );
}
