// Step 6: the current run of a case as one column of cards per class. Students
// move by drag, digit keys or suggested swaps, with undo; incoming students
// are added; the adjusted placement is saved as a new run. Nothing is written
// before the save except added students and edited student records.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Link } from 'react-router-dom';
import { useBanConfigs, useGroups, useReloadResults, useStudents } from '../../api/queries';
import type { CaseCode } from '../../api/records';
import { classOf } from '../../engine/classMap';
import { className } from '../../engine/config';
import { toEngineStudents, type EngineStudent } from '../../engine/input';
import { StudentEditor } from '../../roster/page/StudentEditor';
import { guardedNavigate } from '../../shell/guard';
import { useSession } from '../../shell/session';
import { useToast } from '../../shell/ui';
import { LOCKED_TEXT, cardTooltip, parkKey as parkKeyOf, readSwapHints, swapToast, writeSwapHints } from '../adjustPage';
import { caseConfigOf, caseEntryOf, detectStale } from '../current';
import { useCurrentResult } from '../currentResult';
import { availableCases, classNames as classNamesOf } from '../verifyPage';
import { AdjustBoard } from './AdjustBoard';
import type { BoardActions } from './AdjustCard';
import { AdjustHints, SelectionBox } from './AdjustHints';
import { AdjustLegend } from './AdjustLegend';
import { AdjustSpread } from './AdjustSpread';
import { AdjustToolbar } from './AdjustToolbar';
import { CaseSwitchDialog } from './CaseSwitchDialog';
import { IncomingDialog } from './IncomingDialog';
import { MoveQuestion } from './MoveQuestion';
import { StaleBanner } from './StaleBanner';
import { Step6Guide } from './Step6Guide';
import { useAdjustBoard } from './useAdjustBoard';
import { useAdjustKeys } from './useAdjustKeys';
import { useAdjustSave } from './useAdjustSave';
import { useAddressPick } from './useAddressPick';
import { useBoardView } from './useBoardView';
import { useSpotlight } from './useSpotlight';
import './adjust.css';

const EMPTY = new Set<number>();
const toStep4 = (e: { preventDefault: () => void }) => {
  e.preventDefault();
  guardedNavigate(() => (window.location.hash = '#/step4'));
};

export function Step6Page() {
  const { scope, user, isAdmin } = useSession();
  const toast = useToast();
  const reload = useReloadResults();
  const { caseCode, setCaseCode, pendingPick, setPendingPick } = useAddressPick();

  const studentsQuery = useStudents();
  const students = useMemo(() => studentsQuery.data ?? [], [studentsQuery.data]);
  const groupList = useGroups().data;
  const groups = useMemo(() => groupList ?? [], [groupList]);
  const entries = useBanConfigs().data;
  const { result, isLoading } = useCurrentResult(caseCode);
  const config = result?.config ?? null;
  const names = useMemo(() => (config ? classNamesOf(config) : []), [config]);
  const k = names.length;
  const records = useMemo(() => toEngineStudents(students, groups), [students, groups]);
  const byId = useMemo(() => new Map(records.map((r) => [r.id, r])), [records]);
  const locked = result?.summary.status === 'CONFIRMED';
  const parkKey = result && user ? parkKeyOf(scope.schoolYear, scope.grade, caseCode, result.summary.id, user.username) : null;
  const canSave = isAdmin && !locked;

  const board = useAdjustBoard({
    base: result?.mapping ?? null,
    parkKey,
    records,
    groups,
    config,
    locked,
    onRestored: () => toast.info('저장하지 않고 나갔던 조정을 되살렸습니다 — [💾 조정 결과 저장] 을 눌러야 남습니다'),
  });
  const { working, ready, changed, dirty } = board;
  const save = useAdjustSave({ caseCode, result, config, working, dirty, parkKey, canSave, setSaving: board.setSaving });

  const [selectedId, setSelectedId] = useState<number | null>(null);
  const [flash, setFlash] = useState<number | null>(null);
  const [findQuery, setFindQuery] = useState('');
  const [clearSignal, setClearSignal] = useState(0);
  const [hints, setHints] = useState(() => readSwapHints(window.localStorage));
  const [fullscreen, setFullscreen] = useState(false);
  const [problemAt, setProblemAt] = useState(0);
  const [editorId, setEditorId] = useState<number | null>(null);
  const [incomingOpen, setIncomingOpen] = useState(false);
  const [switchTo, setSwitchTo] = useState<CaseCode | null>(null);
  const [guideOpen, setGuideOpen] = useState(false);
  const spotlight = useSpotlight(records, working, names);
  const { clear: clearSpot } = spotlight;
  const selected = selectedId !== null ? (byId.get(selectedId) ?? null) : null;

  useEffect(() => {
    setSelectedId(null);
    clearSpot();
  }, [caseCode, scope.schoolYear, scope.grade, clearSpot]);

  const view = useBoardView({ students, records, groups, config, names, working, ready, selected, hints: hints && !locked, findQuery });

  const focusCard = useCallback((id: number) => {
    setSelectedId(id);
    setFlash(id);
    window.setTimeout(() => setFlash((f) => (f === id ? null : f)), 1600);
    window.requestAnimationFrame(() => {
      const el = document.getElementById(`adj-card-${id}`);
      el?.scrollIntoView({ block: 'center', inline: 'nearest' });
      el?.focus({ preventScroll: true });
    });
  }, []);
  useEffect(() => {
    if (pendingPick === null || !ready || records.length === 0) return;
    if (byId.has(pendingPick)) focusCard(pendingPick);
    setPendingPick(null);
  }, [pendingPick, ready, records, byId, focusCard, setPendingPick]);

  const swapWith = (otherId: number) => {
    if (!selected || !config) return;
    const a = classOf(working, selected.id);
    const b = classOf(working, otherId);
    if (a === null || b === null || !board.swap(selected.id, otherId)) return;
    toast.ok(swapToast(selected.name, byId.get(otherId)?.name ?? '', className(a, config), className(b, config)));
  };
  // The cards keep one actions object; it always calls the latest handlers.
  const latest = useRef({ move: board.move, swapWith, locked, byId, ranks: view.ranks, rankName: view.rankName });
  latest.current = { move: board.move, swapWith, locked, byId, ranks: view.ranks, rankName: view.rankName };
  const actions = useMemo(
    (): BoardActions => ({
      select: (id) => setSelectedId((cur) => (cur === id ? null : id)),
      edit: (id) => (latest.current.locked ? toast.info(LOCKED_TEXT) : setEditorId(id)),
      drop: (id, ban) => latest.current.move(id, ban),
      swap: (id) => latest.current.swapWith(id),
      tooltip: (s: EngineStudent) => cardTooltip(s, latest.current.byId, latest.current.ranks.get(s.id), latest.current.rankName ?? '성적순위'),
    }),
    [toast],
  );

  const toggleSpot = useRef(spotlight.toggle);
  toggleSpot.current = spotlight.toggle;
  const onSpot = useCallback((...args: Parameters<typeof spotlight.toggle>) => {
    setSelectedId(null);
    setClearSignal((n) => n + 1);
    toggleSpot.current(...args);
  }, []);

  const waitingDigit = useAdjustKeys({
    selectedId,
    k,
    canSaveNow: dirty && canSave && !board.saving,
    fullscreen,
    move: board.move,
    undo: board.undoLast,
    save: () => void save(),
    leaveFullscreen: () => setFullscreen(false),
    clearSelection: () => setSelectedId(null),
    clearSpotlight: clearSpot,
  });

  const nextProblem = () => {
    const { problems } = view;
    if (problems.length === 0) return;
    const i = problemAt % problems.length;
    if (problems[i].target !== null) focusCard(problems[i].target);
    toast.info(`${i + 1}/${problems.length} — ${problems[i].text}`);
    setProblemAt(i + 1);
  };
  const stale = useMemo(() => {
    const entry = caseEntryOf(entries, caseCode);
    return detectStale(result?.summary, result?.detail, students, groups, entry ? caseConfigOf(entry) : null);
  }, [result, students, groups, entries, caseCode]);
  const pending = board.pendingMove;

  return (
    <div className={fullscreen ? 'adj-page adj-fullscreen' : 'adj-page'} id="step6">
      <AdjustToolbar
        caseCode={caseCode}
        cases={availableCases(entries)}
        onCase={(c) => c !== caseCode && (dirty ? setSwitchTo(c) : setCaseCode(c))}
        onReload={() => void reload()}
        finderItems={view.finderItems}
        onPick={focusCard}
        onQuery={setFindQuery}
        clearSignal={clearSignal}
        changed={changed}
        undoDepth={board.undoDepth}
        saving={board.saving}
        locked={locked}
        canSave={canSave}
        canAdd={config !== null && isAdmin}
        onSave={() => void save()}
        onUndo={board.undoLast}
        onIncoming={() => setIncomingOpen(true)}
        onGuide={() => setGuideOpen(true)}
        fullscreen={fullscreen}
        onFullscreen={() => setFullscreen((f) => !f)}
      />
      {!result && !isLoading && (
        <p className="muted adj-empty">
          CASE {caseCode} 의 반배정 결과가 없습니다.{' '}
          <Link to="/step4" onClick={toStep4}>
            4. 반배정 실행
          </Link>
          에서 먼저 실행하세요.
        </p>
      )}
      {result && config && (
        <>
          {locked && (
            <div className="alert-warn adj-locked" id="adj-locked" role="note">
              🔒 <strong>예전 버전에서 확정한 결과</strong>입니다 — 이 화면에서는 고칠 수 없습니다. 수정하려면{' '}
              <a href="#/step4" onClick={toStep4}>
                4단계 실행 표
              </a>
              의 <strong>[🔒 확정 해제]</strong> 를 누르세요.
            </div>
          )}
          {!dirty && <StaleBanner stale={stale} caseCode={caseCode} runAt={result.summary.createdAt} />}
          <AdjustHints
            k={k}
            waitingDigit={waitingDigit}
            problems={view.problems}
            onNextProblem={nextProblem}
            hints={hints}
            onHints={() => {
              writeSwapHints(window.localStorage, !hints);
              setHints(!hints);
            }}
          />
          <SelectionBox
            selected={selected}
            byId={byId}
            ban={selected ? classOf(working, selected.id) : null}
            names={names}
            movable={!locked && k > 0}
            onMove={(ban) => selected && board.move(selected.id, ban)}
          />
          <AdjustLegend rankName={view.rankName} hints={hints} />
          {spotlight.spot && (
            <div className="adj-spot-bar" role="status">
              <strong>{spotlight.spot.label}</strong> 표시 중 — 다음에 어디든 누르면 사라집니다
            </div>
          )}
          {ready && (
            <AdjustBoard
              columns={view.columns}
              selected={selected}
              relations={view.relations}
              found={view.found}
              spot={spotlight.spot?.ids ?? EMPTY}
              flash={flash}
              suggestions={view.suggestions}
              ranks={view.ranks}
              rankName={view.rankName}
              locked={locked}
              actions={actions}
            />
          )}
          {view.spreadTable && (
            <AdjustSpread
              table={view.spreadTable}
              names={names}
              activeKey={spotlight.spot?.key ?? null}
              onSpot={onSpot}
            />
          )}
        </>
      )}
      {pending && config && (
        <MoveQuestion
          name={byId.get(pending.id)?.name ?? ''}
          banName={className(pending.ban, config)}
          texts={pending.texts}
          onConfirm={() => board.move(pending.id, pending.ban, true)}
          onClose={() => {
            // Keyboard work goes on from the card that was being moved.
            document.getElementById(`adj-card-${pending.id}`)?.focus({ preventScroll: true });
            board.cancelMove();
          }}
        />
      )}
      {editorId !== null && <StudentEditor studentId={editorId} all={students} directSave onClose={() => setEditorId(null)} />}
      {incomingOpen && config && (
        <IncomingDialog
          classNames={names}
          students={students}
          onClose={() => setIncomingOpen(false)}
          onAdded={(id, ban) => {
            setIncomingOpen(false);
            board.place(id, ban);
          }}
        />
      )}
      {switchTo && (
        <CaseSwitchDialog
          from={caseCode}
          to={switchTo}
          changed={changed}
          canSave={canSave}
          save={save}
          onSwitch={() => {
            setCaseCode(switchTo);
            setSwitchTo(null);
          }}
          onClose={() => setSwitchTo(null)}
        />
      )}
      {guideOpen && <Step6Guide onClose={() => setGuideOpen(false)} />}
    </div>
  );
}
