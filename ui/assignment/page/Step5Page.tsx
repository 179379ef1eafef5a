// Step 5: the current result of a case checked against the requests and the
// balance rules, the students behind every number, and the result report.
// The page only reads; it writes nothing to the database.
import { useEffect, useMemo, useState } from 'react';
import { useNavigate, useSearchParams } from 'react-router-dom';
import { excelFilter, saveFileAs } from '../../api/files';
import { useBanConfigs, useGroups, useKv, useStudents } from '../../api/queries';
import type { CaseCode } from '../../api/records';
import type { BanGroup, Student } from '../../api/types';
import { scoreModeKey } from '../../api/kvKeys';
import { buildResultReport, resultReportFileName } from '../../sheets/resultReport';
import { useCurrentResult } from '../currentResult';
import { useSession } from '../../shell/session';
import { GuideButton, useToast } from '../../shell/ui';
import { caseConfigOf, caseEntryOf, detectStale } from '../current';
import {
  availableCases,
  averageKind,
  caseFromSearch,
  classIds,
  classNames,
  keptVerifyChecks,
  listLink,
  overQuotaCell,
  pickLink,
  resultCounts,
  scoreUsedOf,
  spreadIds,
  spreadListTitle,
  studentListRows,
  summaryBadge,
  summaryHeadline,
  verifyRecords,
} from '../verifyPage';
import { CaseSelect } from './CaseSelect';
import { CheckCard } from './CheckCard';
import { ClassSummaryTable } from './ClassSummaryTable';
import { GivenNameDialog } from './GivenNameDialog';
import { SpreadTable } from './SpreadTable';
import { StaleBanner } from './StaleBanner';
import { Step5Guide } from './Step5Guide';
import { StudentListDialog } from './StudentListDialog';
import { useFirstPaintDone } from './useFirstPaintDone';
import './verify.css';

const REPORT_TIP = '가·나·다·라 + 나이스업로드 시트를 A4 로 만듭니다. 성적·주소처럼 값이 하나도 없는 항목은 열에서 빠집니다';

const NO_STUDENTS: Student[] = [];
const NO_GROUPS: BanGroup[] = [];

/**
 * The rows of each check list laid out for the first screen, more than its
 * box shows; the rest of every list and the spread table below the first
 * screen follow right after it is painted.
 */
const FIRST_ROWS = 12;
/** About the height of a spread-table row, to keep the table's room until it is laid out. */
const SPREAD_ROW_ESTIMATE = 27;

interface ListState {
  title: string;
  ids: number[];
}

export function Step5Page() {
  const { scope, settings } = useSession();
  const { schoolYear, grade } = scope;
  const navigate = useNavigate();
  const toast = useToast();
  const [params] = useSearchParams();
  const addressCase = caseFromSearch(params);
  const [caseCode, setCaseCode] = useState<CaseCode>(addressCase);
  // A new address (another page linking here) decides again; the select alone leaves the address as it is.
  useEffect(() => setCaseCode(addressCase), [addressCase]);

  const students = useStudents().data;
  const groups = useGroups().data;
  const entries = useBanConfigs().data;
  const scoreModes = useKv(scoreModeKey(schoolYear, grade)).data;
  const { result, isLoading, ready } = useCurrentResult(caseCode);

  const [list, setList] = useState<ListState | null>(null);
  const [givenOpen, setGivenOpen] = useState(false);
  const [guideOpen, setGuideOpen] = useState(false);
  const [expanded, setExpanded] = useState(true);
  const [saving, setSaving] = useState(false);
  // Lists and dialogs belong to the case they were opened on.
  useEffect(() => {
    setList(null);
    setGivenOpen(false);
  }, [caseCode]);

  const records = verifyRecords(students ?? NO_STUDENTS, groups ?? NO_GROUPS);
  const config = result?.config ?? null;
  const mapping = useMemo(() => result?.mapping ?? {}, [result]);
  const scoreUsed = scoreUsedOf(scoreModes, schoolYear, grade, records);

  // Kept per roster, groups, mapping and config, also across openings of the page.
  const checks = config ? keptVerifyChecks(records, groups ?? NO_GROUPS, mapping, config) : null;
  const whole = useFirstPaintDone(checks !== null);
  const firstRows = whole ? undefined : FIRST_ROWS;

  const stale = useMemo(() => {
    const entry = caseEntryOf(entries, caseCode);
    return detectStale(result?.summary, result?.detail, students, groups, entry ? caseConfigOf(entry) : null);
  }, [result, students, groups, entries, caseCode]);

  const go = (id: number) => navigate(pickLink(id, caseCode));

  const download = async () => {
    if (!config) return;
    setSaving(true);
    try {
      const bytes = await buildResultReport({
        records,
        mapping,
        config,
        meta: { schoolName: settings?.schoolName ?? '', schoolYear, grade },
        scoreUsed,
      });
      const path = await saveFileAs(resultReportFileName(schoolYear, grade, caseCode), bytes, excelFilter);
      if (path !== null) toast.ok(`결과보고서 저장: ${path}`);
    } catch (e) {
      toast.error(e);
    } finally {
      setSaving(false);
    }
  };

  const counts = resultCounts(records, mapping);
  const badge = summaryBadge(counts);
  const average = config ? averageKind(config.criterion) : null;

  return (
    <div
      className="screen verify"
      id="step5"
      // The case whose figures are on screen, once everything they are computed from has arrived.
      data-ready={students && groups && entries && ready && (whole || !checks) ? caseCode : undefined}
      aria-busy={checks && !whole ? true : undefined}
    >
      <div className="card verify-bar">
        <label className="verify-case" htmlFor="verify-case">
          반배정 CASE
        </label>
        <CaseSelect id="verify-case" value={caseCode} onChange={setCaseCode} available={availableCases(entries)} />
        <span className="muted small verify-info">
          ℹ 균등3(특수교육) 학생은 다른 배분 조건을 깨지 않는 범위에서 학생 수가 가장 적은 반에 우선 배정됩니다.
        </span>
        <GuideButton onClick={() => setGuideOpen(true)} />
        <button
          type="button"
          className="btn-primary verify-report"
          id="btn-report"
          title={REPORT_TIP}
          disabled={!config || saving}
          onClick={() => void download()}
        >
          📗 결과보고서 다운로드
        </button>
      </div>

      {!result && isLoading && <p className="muted">결과를 불러오는 중…</p>}
      {!result && !isLoading && (
        <div className="card verify-none" id="verify-none">
          CASE {caseCode} 의 반배정 결과가 없습니다.{' '}
          <button type="button" className="btn-link" onClick={() => navigate('/step4')}>
            4. 반배정 실행
          </button>
          에서 실행하세요.
        </div>
      )}

      {result && config && checks && (
        <>
          <StaleBanner stale={stale} caseCode={caseCode} runAt={result.summary.createdAt} />

          <section className="card verify-summary-card">
            <button
              type="button"
              className="verify-summary-head"
              id="verify-headline"
              aria-expanded={expanded}
              onClick={() => setExpanded((v) => !v)}
            >
              <span className="verify-headline">{summaryHeadline(caseCode, config, counts)}</span>{' '}
              <span className={badge.tone === 'ok' ? 'badge badge-success' : 'badge badge-danger'} id="verify-badge">
                {badge.text}
              </span>
              <span className="muted"> ({result.summary.createdAt})</span>
            </button>
            {expanded && (
              <ClassSummaryTable
                schoolYear={schoolYear}
                grade={grade}
                rows={checks.summary.rows}
                totals={checks.summary.totals}
                average={average}
                overQuota={(ban) => overQuotaCell(records, mapping, ban)}
                onOpenClass={(title, ban) => setList({ title, ids: classIds(records, mapping, ban) })}
              />
            )}
          </section>

          <div className="verify-checks">
            <CheckCard id="check-diff" limit={firstRows} title="다른반 요청" icon="➖" rows={checks.diff} subjectLabel="이름" onGo={go} />
            <CheckCard id="check-same" limit={firstRows} title="같은반 요청" icon="➕" rows={checks.same} subjectLabel="이름" onGo={go} />
            <CheckCard
              id="check-name"
              limit={firstRows}
              title="동명이인"
              icon="👥"
              rows={checks.sameName}
              subjectLabel="이름"
              onGo={go}
              extra={
                <button
                  type="button"
                  className="btn-link small"
                  id="btn-given"
                  title="성을 뗀 이름(서현·하윤…)이 같은 학생들이 어느 반에 갔는지 — 참고용"
                  onClick={() => setGivenOpen(true)}
                >
                  이름만 같은 학생 보기
                </button>
              }
            />
            <CheckCard id="check-group" limit={firstRows} title="비중복 그룹" icon="🧩" rows={checks.group} subjectLabel="그룹ID" onGo={go} />
          </div>

          <section className="card verify-spread-card">
            <header className="verify-spread-head">
              📈 남녀 학생별 배정 현황 <span className="tag">전출 후</span>{' '}
              <span className="muted small">숫자를 누르면 해당 학생 목록이 나옵니다</span>
            </header>
            {whole ? (
              <SpreadTable
                grade={grade}
                classNames={classNames(config)}
                table={checks.cross}
                onOpen={(prevClass, prevLabel, ban, which) =>
                  setList({
                    title: spreadListTitle(prevLabel, classNames(config)[ban - 1], which),
                    ids: spreadIds(records, mapping, prevClass, ban, which),
                  })
                }
              />
            ) : (
              <div className="verify-spread-wrap" style={{ height: (checks.cross.rows.length + 3) * SPREAD_ROW_ESTIMATE }} />
            )}
          </section>
        </>
      )}

      {list && config && (
        <StudentListDialog
          title={list.title}
          rows={studentListRows(records, list.ids, mapping, config)}
          scoreUsed={scoreUsed}
          onPick={go}
          onGoAll={() => navigate(listLink(list.ids, caseCode))}
          onClose={() => setList(null)}
        />
      )}
      {givenOpen && checks && <GivenNameDialog clashes={checks.given} onClose={() => setGivenOpen(false)} />}
      {guideOpen && <Step5Guide onClose={() => setGuideOpen(false)} />}
    </div>
  );
}
