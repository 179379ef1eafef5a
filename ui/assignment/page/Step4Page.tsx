// Step 4: the case configurations A and B, their pre-run checks, and the run
// of the assignment engine, whose result is stored as a new run.
import { useEffect, useMemo, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { Link, useNavigate } from 'react-router-dom';
import { useBanConfigs, useGroups, useKv, useRun, useRuns, useStudents } from '../../api/queries';
import type { CaseCode } from '../../api/records';
import type { BanConfig } from '../../engine/config';
import { toEngineStudents } from '../../engine/input';
import { preflightCheck, type PreflightIssue } from '../../engine/preflight';
import { buildRunSaveRequest } from '../../engine/result';
import { scoreModeKey } from '../../api/kvKeys';
import { takeParkedDraft } from '../../shell/guard';
import { useSession } from '../../shell/session';
import { afterNextPaint, ConfirmDialog, GuideButton, useToast } from '../../shell/ui';
import type { ParkedCaseDraft } from '../caseEditor';
import { caseConfigOf, currentRun, detectStale, isAdjustedRun, studentCounts } from '../current';
import { beginRun, endRun, useActiveRun } from '../activeRun';
import { prepareEngine, runEngine } from '../runEngine';
import {
  blockingIssues,
  caseDraftKey,
  newCaseAConfig,
  newCaseBConfig,
  resultRoute,
  rosterTitleLine,
  runBlockReason,
  runToastText,
  type CaseIssues,
} from '../runPage';
import { CaseConfigEditor } from './CaseConfigEditor';
import { CaseTable, type CaseRow } from './CaseTable';
import { useSaveRun, useUnconfirmRun } from '../../api/mutations';
import { PreflightDialog, PreflightPanel } from './Preflight';
import { Step4Guide } from './Step4Guide';

interface EditorRequest {
  caseCode: CaseCode;
  config: BanConfig;
  isNew: boolean;
  draft?: BanConfig;
}

interface PreflightAsk {
  caseCode: CaseCode;
  classCount: number;
  issues: PreflightIssue[];
  adjusted: boolean;
}

export function Step4Page() {
  const { scope, settings, user, isAdmin } = useSession();
  const toast = useToast();
  const navigate = useNavigate();
  const activeRun = useActiveRun();
  const running = activeRun?.caseCode ?? null;
  const studentsQuery = useStudents();
  const groupsQuery = useGroups();
  const configsQuery = useBanConfigs();
  const runsQuery = useRuns();
  const modeKey = scoreModeKey(scope.schoolYear, scope.grade);
  const scoreMode = useKv(modeKey).data?.find((e) => e.key === modeKey)?.value ?? null;
  const saveRun = useSaveRun();
  const unconfirmRun = useUnconfirmRun();

  const students = studentsQuery.data;
  const groups = groupsQuery.data;
  const runs = runsQuery.data;
  const counts = studentCounts(students);
  const runsLoaded = runs !== undefined;
  const blockReason = runBlockReason({ counts, isAdmin, runsLoaded });

  const [editor, setEditor] = useState<EditorRequest | null>(null);
  const [runAfterSave, setRunAfterSave] = useState<CaseCode | null>(null);
  const [preflight, setPreflight] = useState<PreflightAsk | null>(null);
  const [rerunAsk, setRerunAsk] = useState<CaseCode | null>(null);
  const [guide, setGuide] = useState(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    // The engine's worker loads while the teacher reads the page, not after the press.
    if (isAdmin) prepareEngine();
    return () => {
      mounted.current = false;
    };
  }, []);

  const entries = useMemo(() => (configsQuery.data ?? []).filter((e) => e.caseCode === 'A' || e.caseCode === 'B'), [configsQuery.data]);
  const configs = useMemo(() => entries.map((e) => ({ entry: e, config: caseConfigOf(e) })), [entries]);
  const runA = currentRun(runs, 'A');
  const runB = currentRun(runs, 'B');
  const detailA = useRun(runA?.id ?? null).data;
  const detailB = useRun(runB?.id ?? null).data;

  const engineRows = useMemo(() => (students && groups ? toEngineStudents(students, groups) : null), [students, groups]);
  const rows: CaseRow[] = useMemo(
    () =>
      configs.map(({ entry, config }) => {
        const code = entry.caseCode;
        const current = code === 'A' ? runA : runB;
        const detail = code === 'A' ? detailA : detailB;
        return {
          caseCode: code,
          config,
          schoolYear: entry.schoolYear,
          grade: entry.grade,
          current,
          stale: detectStale(current, detail, students, groups, config),
          issues: engineRows && groups ? preflightCheck(engineRows, groups, config.classCount) : [],
        };
      }),
    [configs, runA, runB, detailA, detailB, students, groups, engineRows],
  );
  const caseIssues: CaseIssues[] = rows.map((r) => ({ caseCode: r.caseCode, classCount: r.config.classCount, issues: r.issues }));

  // An editor left open when the idle lock came back with its form.
  useEffect(() => {
    const parked = takeParkedDraft<ParkedCaseDraft>(caseDraftKey(scope.schoolYear, scope.grade, user?.username));
    if (!parked) return;
    setEditor({ caseCode: parked.caseCode, config: parked.initial, isNew: parked.isNew, draft: parked.cfg });
    toast.info(`저장하지 않고 잠겼던 CASE ${parked.caseCode} 기준을 되살렸습니다 — [저장] 을 눌러야 남습니다`);
    // Once per visit of the page.
  }, []);

  const run = async (code: CaseCode, preflightDone = false, rerunConfirmed = false) => {
    const row = rows.find((r) => r.caseCode === code);
    if (!row || running !== null || !runs || !students || !groups || blockReason !== null) return;
    const previous = row.current;
    const adjusted = !rerunConfirmed && previous !== null && isAdjustedRun(previous);
    if (!preflightDone && blockingIssues(row.issues).length > 0) {
      setPreflight({ caseCode: code, classCount: row.config.classCount, issues: row.issues, adjusted });
      return;
    }
    if (adjusted) {
      setRerunAsk(code);
      return;
    }
    if (!beginRun(code)) return;
    performance.mark('run:begin');
    const runScope = { ...scope };
    try {
      const outcome = await runEngine({ students, groups, config: row.config });
      performance.mark('run:outcome');
      await saveRun.mutateAsync({
        req: buildRunSaveRequest({
          schoolYear: runScope.schoolYear,
          grade: runScope.grade,
          schoolName: settings?.schoolName ?? null,
          label: `CASE ${code} 자동배정`,
          note: null,
          run: outcome,
        }),
        replaces: previous?.status === 'DRAFT' ? previous.id : null,
      });
      performance.mark('run:saved');
      // The toast is drawn and painted first; the result page, heavier to draw, opens right after.
      flushSync(() => toast.ok(runToastText(code, Object.keys(outcome.mapping).length, row.config.classCount, outcome.result.durationMillis)));
      await afterNextPaint();
      if (mounted.current) navigate(resultRoute(code));
    } catch (e) {
      toast.error(e);
    } finally {
      endRun();
    }
  };

  // A case saved with "저장하고 실행" runs once the refreshed list holds it.
  useEffect(() => {
    if (runAfterSave === null || configsQuery.isFetching || !runsLoaded) return;
    if (!rows.some((r) => r.caseCode === runAfterSave)) return;
    setRunAfterSave(null);
    void run(runAfterSave);
  });

  const unconfirm = async (row: CaseRow) => {
    if (!row.current) return;
    try {
      await unconfirmRun.mutateAsync(row.current.id);
      toast.ok(`CASE ${row.caseCode} 결과의 확정을 풀었습니다 — 6단계 조정에서 고칠 수 있습니다`);
    } catch (e) {
      toast.error(e);
    }
  };

  if (editor) {
    return (
      <CaseConfigEditor
        key={`${editor.caseCode}-${editor.isNew}`}
        caseCode={editor.caseCode}
        initial={editor.config}
        isNew={editor.isNew}
        hasB={entries.some((e) => e.caseCode === 'B')}
        canRun={blockReason === null && running === null}
        draft={editor.draft}
        onDone={(code) => {
          setEditor(null);
          if (code) setRunAfterSave(code);
        }}
      />
    );
  }

  const caseA = configs.find((c) => c.entry.caseCode === 'A');
  const hasB = configs.some((c) => c.entry.caseCode === 'B');
  const openNewA = () => setEditor({ caseCode: 'A', config: newCaseAConfig(counts.total, scoreMode), isNew: true });
  const showStart = configs.length === 0 && counts.total > 0 && counts.unconfirmed === 0;

  return (
    <div className="screen step4">
      <div className="toolbar">
        <p className="muted small grow">
          새 학년을 몇 개 반으로, 무엇을 기준으로 나눌지 정해 두고(CASE A) 실행합니다. 학급 수만 달리한 두 번째 안은 CASE B 로 비교할 수
          있습니다.
        </p>
        <div className="toolbar-groups">
          {configs.length === 0 && (
            <button type="button" className="btn-gradient primary" id="btn-new-a" disabled={running !== null} onClick={openNewA}>
              ＋ 반배정 CASE A 기준 등록
            </button>
          )}
          {caseA && !hasB && (
            <button
              type="button"
              className="btn-gradient primary"
              id="btn-new-b"
              disabled={running !== null}
              onClick={() => setEditor({ caseCode: 'B', config: newCaseBConfig(caseA.config), isNew: true })}
            >
              ＋ 반배정 CASE B 기준 등록
            </button>
          )}
          <GuideButton onClick={() => setGuide(true)} />
        </div>
      </div>

      <h2 className="title-line" id="step4-title">
        {rosterTitleLine(settings?.schoolName, scope.schoolYear, scope.grade, counts)}
      </h2>
      <p className="exe-msg" id="step4-status">
        <StatusLine total={counts.total} unconfirmed={counts.unconfirmed} hasCase={configs.length > 0} isAdmin={isAdmin} />
      </p>

      {activeRun && <RunProgress caseCode={activeRun.caseCode} since={activeRun.since} />}

      <PreflightPanel cases={caseIssues} />

      {showStart ? (
        <div className="card start-card" id="start-card">
          <h2>반배정은 두 번이면 끝납니다</h2>
          <ol>
            <li>
              <b>새 학년 나누는 기준 정하기</b> — 몇 개 반으로, 무엇을 기준으로 고르게 나눌지 질문 네 개에 답하고 저장 (처음 한 번)
            </li>
            <li>
              <b>[▶ 반배정 실행]</b> 누르기 — 몇 초면 끝나고 결과 화면으로 넘어갑니다
            </li>
          </ol>
          <button type="button" className="btn-gradient primary big" id="btn-start" onClick={openNewA}>
            ① 새 학년 나누는 기준 정하기 →
          </button>
          <p className="muted small">학급 수를 달리한 두 번째 안(CASE B)은 첫 번째 안을 만든 뒤 추가할 수 있습니다.</p>
        </div>
      ) : (
        <CaseTable
          rows={rows}
          schoolName={settings?.schoolName ?? null}
          blockReason={blockReason}
          running={running}
          onEdit={(row) => setEditor({ caseCode: row.caseCode, config: row.config, isNew: false })}
          onRun={(code) => void run(code)}
          onUnconfirm={(row) => void unconfirm(row)}
        />
      )}

      {preflight && (
        <PreflightDialog
          caseCode={preflight.caseCode}
          classCount={preflight.classCount}
          issues={preflight.issues}
          adjusted={preflight.adjusted}
          onCancel={() => setPreflight(null)}
          onRun={() => {
            const code = preflight.caseCode;
            setPreflight(null);
            void run(code, true, true);
          }}
        />
      )}
      {rerunAsk && (
        <ConfirmDialog
          title={`CASE ${rerunAsk} 를 다시 실행할까요?`}
          warn
          danger
          confirmLabel="다시 실행"
          message={
            <>
              지금 CASE {rerunAsk} 결과는 <b>6단계에서 손으로 조정한 결과</b>입니다. 다시 실행하면 새로 배정한 결과로 바뀌고, 옮겨 둔 학생은{' '}
              <b>화면에서 되찾을 수 없습니다</b>. 결과보고서를 이미 받아 두었다면 그 파일이 지금 조정본입니다.
            </>
          }
          onConfirm={async () => {
            const code = rerunAsk;
            setRerunAsk(null);
            void run(code, false, true);
          }}
          onClose={() => setRerunAsk(null)}
        />
      )}
      {guide && <Step4Guide onClose={() => setGuide(false)} />}
    </div>
  );
}

function StatusLine({ total, unconfirmed, hasCase, isAdmin }: { total: number; unconfirmed: number; hasCase: boolean; isAdmin: boolean }) {
  if (total === 0) {
    return (
      <>
        반배정 대상 학생이 없습니다. <Link to="/step1">1단계 업로드</Link>에서 학년 전체 명단을 먼저 올리세요.
      </>
    );
  }
  if (unconfirmed > 0) {
    return (
      <>
        미확정 학생이 <b>{unconfirmed}명</b> 있어 실행할 수 없습니다. <Link to="/step2?status=UPLOAD">2단계 입력확정에서 미확정만 보기 →</Link>
      </>
    );
  }
  if (!hasCase) return <>아래 ① 버튼으로 새 학년 나누는 기준부터 정하세요.</>;
  if (isAdmin) return <>실행할 CASE 줄의 [▶ 반배정 실행] 을 누르세요.</>;
  return <>반배정 실행은 관리자만 할 수 있습니다.</>;
}

/** Shows that the engine is at work; the seconds keep counting while it runs off the window's thread. */
function RunProgress({ caseCode, since }: { caseCode: CaseCode; since: number }) {
  const [now, setNow] = useState(() => performance.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(performance.now()), 100);
    return () => clearInterval(timer);
  }, []);
  const seconds = Math.max(0, (now - since) / 1000);
  return (
    <div className="alert-info run-progress" role="status" id="run-progress">
      <span className="spinner" aria-hidden="true" /> CASE {caseCode} 반배정 계산 중… <span className="td-num">{seconds.toFixed(1)}초</span>
    </div>
  );
}
