// Step 6: the current run of a case as one column of cards per class. Students
// move by drag, digit keys or suggested swaps, with undo; incoming students
// are added; the adjusted placement is saved as a new run. Nothing is written
// before the save except added students and edited student records.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { Link, useSearchParams } from 'react-router-dom';
import { api } from '../../api/client';
import { useDeleteRun, useSaveRun } from '../../api/mutations';
import { useBanConfigs, useGroups, useInvalidate, usePrefetchRun, useStudents } from '../../api/queries';
import type { CaseCode } from '../../api/records';
import { buildRunSaveRequest } from '../../engine/result';
import { classOrderNumbers, prevClassSpreadTable } from '../../engine/checks';
import { className, classOf, isRegular, type StudentToBan } from '../../engine/config';
import { toEngineStudents, type EngineStudent } from '../../engine/input';
import { moveIssues, swapSuggestions, type SwapSuggestion } from '../../engine/moves';
import { StudentEditor } from '../../roster/page/StudentEditor';
import { errorText } from '../../shell/errors';
import { guardedNavigate, parkDraft, takeParkedDraft, wasDiscarded } from '../../shell/guard';
import { usePageGuard } from '../../shell/pageGuard';
import { useSession } from '../../shell/session';
import { ConfirmDialog, GuideButton, Modal, useToast } from '../../shell/ui';
import {
  DIGIT_WAIT_MS,
  LOCKED_TEXT,
  adjustedLabel,
  anyDigitOfKey,
  adjustedNote,
  adjustedOutcome,
  changedCount,
  columnOrder,
  isTypingTarget,
  openProblems,
  parkKey,
  prevClassRanks,
  problemsTooltip,
  pushUndo,
  rankLabel,
  readSwapHints,
  saveTooltip,
  selectionSummary,
  spotlightKey,
  spotlightLabel,
  swapToast,
  typedClass,
  undoTooltip,
  unsavedMessage,
  withMove,
  withSwap,
  writeSwapHints,
  type SpotWhich,
} from '../adjust';
import { cardLabel } from '../adjust';
import { caseConfigOf, caseEntryOf, detectStale } from '../current';
import { useCurrentResult } from '../currentResult';
import { numberLabel, findStudents, type FinderItem } from '../finder';
import { availableCases, classNames as classNamesOf } from '../verify';
import { AdjustBoard, type BoardColumn } from './AdjustBoard';
import { AdjustLegend } from './AdjustLegend';
import { CaseSelect } from './CaseSelect';
import { IncomingDialog } from './IncomingDialog';
import { StaleBanner } from './StaleBanner';
import { Step6Guide } from './Step6Guide';
import { StudentFinder } from './StudentFinder';
import './adjust.css';

interface PendingMove {
  id: number;
  ban: number;
  texts: string[];
}

interface Spotlight {
  key: string;
  ids: Set<number>;
  label: string;
}

const anyDialogOpen = () => document.querySelector('.modal-backdrop') !== null;

export function Step6Page() {
  const { scope, settings, user, isAdmin } = useSession();
  const { schoolYear, grade } = scope;
  const toast = useToast();
  const invalidate = useInvalidate();
  const prefetchRun = usePrefetchRun();
  const saveRun = useSaveRun();
  const deleteRun = useDeleteRun();

  // Address parameters are read once, then removed from the address.
  const [params, setParams] = useSearchParams();
  const [caseCode, setCaseCode] = useState<CaseCode>(() => (params.get('case') === 'B' ? 'B' : 'A'));
  const [pendingPick, setPendingPick] = useState<number | null>(() => {
    const n = Number(params.get('pick'));
    return Number.isInteger(n) && n > 0 ? n : null;
  });
  useEffect(() => {
    if (params.has('case') || params.has('pick')) {
      const pick = Number(params.get('pick'));
      if (params.has('case')) setCaseCode(params.get('case') === 'B' ? 'B' : 'A');
      if (Number.isInteger(pick) && pick > 0) setPendingPick(pick);
      setParams({}, { replace: true });
    }
  }, [params, setParams]);

  const studentsQuery = useStudents();
  const students = useMemo(() => studentsQuery.data ?? [], [studentsQuery.data]);
  const groupList = useGroups().data;
  const allGroups = useMemo(() => groupList ?? [], [groupList]);
  const entries = useBanConfigs().data;
  const { result, isLoading } = useCurrentResult(caseCode);
  const config = result?.config ?? null;
  const k = config ? Math.max(0, Math.floor(config.classCount)) : 0;
  const names = useMemo(() => (config ? classNamesOf(config) : []), [config]);
  const records = useMemo(() => toEngineStudents(students, allGroups), [students, allGroups]);
  const byId = useMemo(() => new Map(records.map((r) => [r.id, r])), [records]);
  const locked = result?.summary.status === 'CONFIRMED';
  const runId = result?.summary.id ?? null;
  const key = runId !== null && user ? parkKey(schoolYear, grade, caseCode, runId, user.username) : null;

  // ---- working mapping ----
  const [working, setWorking] = useState<StudentToBan>({});
  const [undo, setUndo] = useState<StudentToBan[]>([]);
  const [saving, setSaving] = useState(false);
  const loadedFor = useRef<string | null>(null);
  const base = result?.mapping;
  useEffect(() => {
    if (!result || !key) return;
    const loadKey = `${key}`;
    if (loadedFor.current === loadKey) return;
    loadedFor.current = loadKey;
    const parked = takeParkedDraft<StudentToBan>(loadKey);
    if (parked) toast.info('저장하지 않고 나갔던 조정을 되살렸습니다 — [💾 조정 결과 저장] 을 눌러야 남습니다');
    setWorking(parked ?? result.mapping);
    setUndo([]);
  }, [result, key, toast]);
  const ready = result !== null && key !== null && loadedFor.current === key;
  const changed = ready && base ? changedCount(base, working) : 0;
  const dirty = changed > 0;

  // ---- selection, marking, spotlight ----
  const [selectedId, setSelectedId] = useState<number | null>(null);
  const [flash, setFlash] = useState<number | null>(null);
  const [findQuery, setFindQuery] = useState('');
  const [clearSignal, setClearSignal] = useState(0);
  const [spot, setSpot] = useState<Spotlight | null>(null);
  const [hints, setHints] = useState(() => readSwapHints(window.localStorage));
  const [spreadShown, setSpreadShown] = useState(true);
  const [fullscreen, setFullscreen] = useState(false);
  const [problemAt, setProblemAt] = useState(0);
  const [pendingMove, setPendingMove] = useState<PendingMove | null>(null);
  const [editorId, setEditorId] = useState<number | null>(null);
  const [incomingOpen, setIncomingOpen] = useState(false);
  const [switchTo, setSwitchTo] = useState<CaseCode | null>(null);
  const [switchSaving, setSwitchSaving] = useState(false);
  const [guideOpen, setGuideOpen] = useState(false);

  useEffect(() => {
    setSelectedId(null);
    setSpot(null);
  }, [caseCode, schoolYear, grade]);

  const selected = selectedId !== null ? (byId.get(selectedId) ?? null) : null;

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
    if (pendingPick !== null && ready && records.length > 0) {
      if (byId.has(pendingPick)) focusCard(pendingPick);
      setPendingPick(null);
    }
  }, [pendingPick, ready, records, byId, focusCard]);

  // ---- moves ----
  // A moved card is brought into view (the board scrolls both ways) once it is drawn in its new column.
  const reveal = useRef<number | null>(null);
  useLayoutEffect(() => {
    const id = reveal.current;
    if (id === null) return;
    reveal.current = null;
    document.getElementById(`adj-card-${id}`)?.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }, [working]);
  const move = useCallback(
    (id: number, ban: number, force = false) => {
      if (saving || locked || !config || !ready) return;
      if (classOf(working, id) === ban) return;
      const next = withMove(working, id, ban);
      if (!force) {
        const texts = moveIssues(records, allGroups, working, next, id, config);
        if (texts.length > 0) {
          setPendingMove({ id, ban, texts });
          return;
        }
      }
      setUndo((u) => pushUndo(u, working));
      reveal.current = id;
      setWorking(next);
    },
    [saving, locked, config, ready, working, records, allGroups],
  );

  const swap = useCallback(
    (otherId: number) => {
      if (!selected || !config || saving || locked) return;
      const a = classOf(working, selected.id);
      const b = classOf(working, otherId);
      if (a === null || b === null) return;
      setUndo((u) => pushUndo(u, working));
      setWorking(withSwap(working, selected.id, otherId));
      toast.ok(swapToast(selected.name, byId.get(otherId)?.name ?? '', className(a, config), className(b, config)));
    },
    [selected, config, saving, locked, working, byId, toast],
  );

  const undoLast = useCallback(() => {
    if (undo.length === 0 || saving || locked) return;
    setWorking(undo[undo.length - 1]);
    setUndo(undo.slice(0, -1));
  }, [undo, saving, locked]);

  const suggestions = useMemo(() => {
    const out = new Map<number, SwapSuggestion>();
    if (!hints || !selected || !config || locked || !ready) return out;
    for (const s of swapSuggestions(records, allGroups, working, selected.id, config, { perBan: 1 })) out.set(s.id, s);
    return out;
  }, [hints, selected, config, locked, ready, records, allGroups, working]);

  const problems = useMemo(
    () => (config && ready ? openProblems(records, allGroups, working, config) : []),
    [config, ready, records, allGroups, working],
  );

  const nextProblem = () => {
    if (problems.length === 0) return;
    const i = problemAt % problems.length;
    const p = problems[i];
    if (p.target !== null) focusCard(p.target);
    toast.info(`${i + 1}/${problems.length} — ${p.text}`);
    setProblemAt(i + 1);
  };

  // ---- save ----
  const save = useCallback(async (): Promise<boolean> => {
    if (!config || !result) return false;
    setSaving(true);
    try {
      const fresh = await api.studentsList(schoolYear, grade);
      const run = adjustedOutcome(result.detail.resultJson, result.summary.createdAt, config, working, fresh);
      const saved = await saveRun.mutateAsync(
        buildRunSaveRequest({
          schoolYear,
          grade,
          schoolName: settings?.schoolName || null,
          label: adjustedLabel(caseCode),
          note: adjustedNote(result.summary.id),
          run,
        }),
      );
      if (result.summary.status === 'DRAFT') {
        try {
          await deleteRun.mutateAsync(result.summary.id);
        } catch {
          toast.info('조정 결과는 저장했습니다 — 이전 결과는 정리하지 못했지만 새 결과가 쓰입니다');
        }
      }
      await prefetchRun(saved.id);
      toast.ok('조정 결과를 저장했습니다');
      await invalidate(['runs']);
      return true;
    } catch (e) {
      toast.error(errorText(e));
      return false;
    } finally {
      setSaving(false);
    }
  }, [config, result, schoolYear, grade, working, saveRun, deleteRun, settings, caseCode, prefetchRun, toast, invalidate]);

  const canSave = isAdmin && !locked;

  // ---- unsaved guard and parking ----
  const latest = useRef({ dirty, key, working });
  latest.current = { dirty, key, working };
  usePageGuard(dirty && key !== null, unsavedMessage(caseCode), canSave ? save : undefined, () => {
    if (latest.current.key) parkDraft(latest.current.key, latest.current.working);
  });
  useEffect(
    () => () => {
      const { dirty: d, key: k2, working: w } = latest.current;
      if (d && k2 && !wasDiscarded()) parkDraft(k2, w);
    },
    [],
  );

  const stale = useMemo(() => {
    const entry = caseEntryOf(entries, caseCode);
    return detectStale(result?.summary, result?.detail, students, allGroups, entry ? caseConfigOf(entry) : null);
  }, [result, students, allGroups, entries, caseCode]);

  // ---- keyboard ----
  // With ten or more classes a first digit may wait for a second one (1 then 2 → class 12).
  const [typedDigits, setTypedDigits] = useState('');
  const digits = useRef({ pending: '', timer: 0 });
  useEffect(() => () => window.clearTimeout(digits.current.timer), []);
  const keyState = useRef({ move, undoLast, save, selectedId, k, dirty, canSave, saving, fullscreen, spot });
  keyState.current = { move, undoLast, save, selectedId, k, dirty, canSave, saving, fullscreen, spot };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const st = keyState.current;
      if (st.spot) setSpot(null);
      if (isTypingTarget(document.activeElement) || anyDialogOpen()) return;
      const mod = e.ctrlKey || e.metaKey;
      if (mod && !e.shiftKey && !e.altKey && (e.key === 'z' || e.key === 'Z')) {
        e.preventDefault();
        st.undoLast();
      } else if (mod && !e.altKey && (e.key === 's' || e.key === 'S')) {
        e.preventDefault();
        if (st.dirty && st.canSave && !st.saving) void st.save();
      } else if (e.key === 'Escape') {
        if (st.fullscreen) setFullscreen(false);
        else setSelectedId(null);
      } else {
        const digit = anyDigitOfKey(e);
        if (digit === null || st.selectedId === null) return;
        const typed = digits.current;
        window.clearTimeout(typed.timer);
        const step = typedClass(typed.pending, digit, st.k);
        typed.pending = step.pending;
        setTypedDigits(step.pending);
        if (step.ban === null && step.pending === '') return;
        e.preventDefault();
        if (step.ban !== null) st.move(st.selectedId, step.ban);
        else {
          // When the wait is over, keys already sent are handled first (they
          // come before the next frame), so a busy page does not split 1 2.
          const waited = step.pending;
          typed.timer = window.setTimeout(
            () =>
              window.requestAnimationFrame(() =>
                window.setTimeout(() => {
                  if (typed.pending !== waited) return;
                  typed.pending = '';
                  setTypedDigits('');
                  const now = keyState.current;
                  const ban = Number(waited);
                  if (now.selectedId !== null && ban >= 1 && ban <= now.k) now.move(now.selectedId, ban);
                }),
              ),
            DIGIT_WAIT_MS,
          );
        }
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  useEffect(() => {
    if (!spot) return;
    const onDown = (e: PointerEvent) => {
      if (!(e.target as Element | null)?.closest?.('.adj-spot-num')) setSpot(null);
    };
    window.addEventListener('pointerdown', onDown, true);
    return () => window.removeEventListener('pointerdown', onDown, true);
  }, [spot]);

  // ---- board ----
  const orderNumbers = useMemo(
    () => (config && ready ? classOrderNumbers(records, working, config) : new Map<number, number>()),
    [config, ready, records, working],
  );
  const columns = useMemo((): BoardColumn[] => {
    if (!config || !ready) return [];
    const per: EngineStudent[][] = Array.from({ length: k }, () => []);
    const none: EngineStudent[] = [];
    for (const r of records) {
      const ban = classOf(working, r.id);
      if (ban !== null && ban >= 1 && ban <= k) per[ban - 1].push(r);
      else none.push(r);
    }
    const cols: BoardColumn[] = per.map((list, i) => ({ ban: i + 1, name: names[i], students: columnOrder(list, orderNumbers) }));
    if (none.length > 0) cols.push({ ban: null, name: '미배정', students: columnOrder(none, orderNumbers) });
    return cols;
  }, [config, ready, k, records, working, names, orderNumbers]);
  const ranks = useMemo(() => prevClassRanks(records, config?.criterion), [records, config]);
  const rankName = config?.criterion === 'NAME' ? null : rankLabel(config?.criterion);

  const finderItems = useMemo(
    (): FinderItem[] =>
      students.map((s) => {
        const ban = classOf(working, s.id);
        return { student: s, no: numberLabel(s), banName: ban !== null && config ? className(ban, config) : null };
      }),
    [students, working, config],
  );
  const found = useMemo(() => new Set(findStudents(findQuery, finderItems).map((f) => f.student.id)), [findQuery, finderItems]);

  const spreadTable = useMemo(
    () => (config && ready ? prevClassSpreadTable(records, working, config) : null),
    [config, ready, records, working],
  );
  const spotlight = (prevClass: number | null, prevLabel: string, ban: number, which: SpotWhich) => {
    setSelectedId(null);
    setClearSignal((n) => n + 1);
    const sk = spotlightKey(prevClass, ban, which);
    if (spot?.key === sk) {
      setSpot(null);
      return;
    }
    const ids = records
      .filter((r) => isRegular(r) && r.prevClass === prevClass && classOf(working, r.id) === ban && (which === 'ALL' || r.gender === which))
      .map((r) => r.id);
    if (ids.length === 0) {
      setSpot(null);
      return;
    }
    setSpot({ key: sk, ids: new Set(ids), label: spotlightLabel(prevLabel, names[ban - 1], which, ids.length) });
    document.querySelector(`.adj-col[data-ban="${ban}"]`)?.scrollIntoView({ block: 'nearest', inline: 'center' });
  };

  const chooseCase = (c: CaseCode) => {
    if (c === caseCode) return;
    if (dirty) setSwitchTo(c);
    else setCaseCode(c);
  };
  const onSelect = (id: number) => setSelectedId((cur) => (cur === id ? null : id));
  const onEdit = (id: number) => {
    if (locked) toast.info(LOCKED_TEXT);
    else setEditorId(id);
  };

  // ---- render ----
  const toolbar = (
    <div className="adj-toolbar">
      <label className="adj-case" htmlFor="adj-case">
        반배정 CASE
      </label>
      <CaseSelect id="adj-case" value={caseCode} onChange={chooseCase} available={availableCases(entries)} />
      <button type="button" className="btn-small" title="저장된 결과를 다시 불러옵니다" onClick={() => void invalidate(['runs', 'students'])}>
        🔍 조회
      </button>
      <StudentFinder items={finderItems} onPick={focusCard} onQuery={setFindQuery} clearSignal={clearSignal} />
      <span className="adj-toolbar-gap" />
      <button
        type="button"
        id="btn-adj-save"
        className="btn-primary btn-sm"
        disabled={!dirty || saving || !canSave}
        title={saveTooltip(changed)}
        onClick={() => void save()}
      >
        💾 조정 결과 저장{dirty && <span className="adj-badge">{changed}</span>}
      </button>
      <button
        type="button"
        id="btn-adj-undo"
        className="btn-small"
        aria-label="되돌리기"
        disabled={undo.length === 0 || saving || locked}
        title={undoTooltip(undo.length)}
        onClick={undoLast}
      >
        ↶
      </button>
      <button
        type="button"
        id="btn-adj-incoming"
        className="btn-small"
        disabled={!config || locked || saving || !isAdmin}
        title={locked ? LOCKED_TEXT : '반배정 뒤 전입한 학생을 추가해 반에 넣습니다'}
        onClick={() => setIncomingOpen(true)}
      >
        👤＋ 전입생 추가
      </button>
      <GuideButton onClick={() => setGuideOpen(true)} />
      <button type="button" className="btn-small" onClick={() => setFullscreen((f) => !f)}>
        {fullscreen ? '⤡ 전체화면 해제' : '⤢ 전체화면'}
      </button>
    </div>
  );

  return (
    <div className={fullscreen ? 'adj-page adj-fullscreen' : 'adj-page'} id="step6">
      {toolbar}
      {!result && !isLoading && (
        <p className="muted adj-empty">
          CASE {caseCode} 의 반배정 결과가 없습니다.{' '}
          <Link to="/step4" onClick={(e) => { e.preventDefault(); guardedNavigate(() => (window.location.hash = '#/step4')); }}>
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
              <a href="#/step4" onClick={(e) => { e.preventDefault(); guardedNavigate(() => (window.location.hash = '#/step4')); }}>
                4단계 실행 표
              </a>
              의 <strong>[🔒 확정 해제]</strong> 를 누르세요.
            </div>
          )}
          {!dirty && <StaleBanner stale={stale} caseCode={caseCode} runAt={result.summary.createdAt} />}
          <div className="adj-hints">
            <span
              title={`학생을 클릭해 고른 뒤 숫자를 누르면 그 번째 반(1 = 첫째 반)으로 옮깁니다${
                k >= 10 ? ' · 10번째 반부터는 두 자리를 잇달아 누릅니다 (1 다음 2 → 12번째 반, 1만 누르면 잠시 뒤 첫째 반)' : ''
              } · Ctrl+Z 되돌리기 · Ctrl+S 저장`}
            >
              <kbd>클릭</kbd> 연관 학생 보기 · <kbd>드래그</kbd> 다른 반으로 옮기기 · <kbd>더블클릭</kbd> 학생 정보 수정 ·{' '}
              <kbd>1~9</kbd> 그 번째 반으로
              {k >= 10 && (
                <>
                  {' '}
                  (<kbd>1</kbd>
                  <kbd>2</kbd> 잇달아 누르면 12번째 반)
                </>
              )}{' '}
              · <kbd>Esc</kbd> 선택 해제
              {typedDigits && <span className="adj-digits"> · {typedDigits}…</span>}
            </span>
            {problems.length > 0 ? (
              <button type="button" id="btn-adj-problems" className="btn-small adj-problems" title={problemsTooltip(problems)} onClick={nextProblem}>
                ⚠ 남은 문제 {problems.length}건 ▸
              </button>
            ) : (
              <button
                type="button"
                id="btn-adj-problems"
                className="btn-small adj-problems-ok"
                disabled
                title="같은반·다른반 요청·동명이인·비중복 그룹이 모두 지켜졌습니다"
              >
                ✓ 요청·그룹 문제 없음
              </button>
            )}
            <button
              type="button"
              id="btn-adj-hints"
              className="btn-small"
              aria-pressed={hints}
              title="학생을 고르면 맞바꿔도 반 구성이 그대로인 다른 반 학생(반마다 1명)에 ✦ 를 붙입니다"
              onClick={() => {
                writeSwapHints(window.localStorage, !hints);
                setHints(!hints);
              }}
            >
              ✦ 교환 추천 {hints ? '켜짐' : '꺼짐'}
            </button>
          </div>
          <div className="adj-selection" id="adj-selection" aria-live="polite">
            현재 선택{' '}
            {selected ? (
              <>
                <span className="student-id">{cardLabel(selected)}</span> <strong>{selected.name}</strong>
                <span className="adj-selection-summary" title={selectionSummary(selected, byId)}>
                  · {selectionSummary(selected, byId)}
                </span>
                {!locked && k > 0 && (
                  <label className="adj-move-to">
                    옮길 반
                    <select
                      id="adj-move-to"
                      className="form-control form-control-sm"
                      value={classOf(working, selected.id) ?? ''}
                      onChange={(e) => move(selected.id, Number(e.target.value))}
                    >
                      {classOf(working, selected.id) === null && <option value="">미배정</option>}
                      {names.map((n, i) => (
                        <option key={i} value={i + 1}>
                          {i + 1}. {n}반
                        </option>
                      ))}
                    </select>
                  </label>
                )}
              </>
            ) : (
              '없음 — 학생 카드를 클릭하세요'
            )}
          </div>
          <AdjustLegend rankName={rankName} hints={hints} />
          {spot && (
            <div className="adj-spot-bar" role="status">
              <strong>{spot.label}</strong> 표시 중 — 다음에 어디든 누르면 사라집니다
            </div>
          )}
          {ready && (
            <AdjustBoard
              columns={columns}
              byId={byId}
              groups={allGroups}
              selected={selected}
              found={found}
              spot={spot?.ids ?? new Set()}
              flash={flash}
              suggestions={suggestions}
              ranks={ranks}
              rankName={rankName}
              locked={locked}
              onSelect={onSelect}
              onEdit={onEdit}
              onDrop={(id, ban) => move(id, ban)}
              onSwap={swap}
            />
          )}
          {spreadTable && (
            <section className="card adj-spread">
              <div className="card-head">
                <h2>
                  📈 남녀 학생별 배정 현황 <span className="chip chip-neutral">전출 후</span>{' '}
                  <span className="muted small">숫자를 누르면 그 학생들이 위 반 칸에 표시됩니다 (다음에 어디든 누르면 사라짐)</span>
                </h2>
                <button type="button" className="btn-small" onClick={() => setSpreadShown((v) => !v)}>
                  {spreadShown ? '▼ 숨기기' : '▲ 펼치기'}
                </button>
              </div>
              {spreadShown && (
                <div className="table-wrap">
                  <table className="adj-spread-table" id="adj-spread">
                    <thead>
                      <tr>
                        <th rowSpan={2}>현재반</th>
                        {names.map((n, i) => (
                          <th key={i} colSpan={3}>
                            {n}
                          </th>
                        ))}
                      </tr>
                      <tr>
                        {names.map((_, i) => ['남', '여', '계'].map((w) => <th key={`${i}${w}`}>{w}</th>))}
                      </tr>
                    </thead>
                    <tbody>
                      {spreadTable.rows.map((row) => (
                        <tr key={String(row.prevClass)}>
                          <td>{row.prevClassLabel}</td>
                          {row.cells.map((cell, i) =>
                            (['M', 'F', 'ALL'] as const).map((which, j) => {
                              const active = spot?.key === spotlightKey(row.prevClass, i + 1, which);
                              return (
                                <td key={`${i}${which}`} className="num">
                                  <button
                                    type="button"
                                    className={active ? 'btn-link adj-spot-num active' : 'btn-link adj-spot-num'}
                                    title="누르면 이 학생들을 위 반 칸에 표시합니다 — 다음에 어디든 누르면 사라집니다"
                                    onClick={() => spotlight(row.prevClass, row.prevClassLabel, i + 1, which)}
                                  >
                                    {cell[j]}
                                  </button>
                                </td>
                              );
                            }),
                          )}
                        </tr>
                      ))}
                    </tbody>
                  </table>
                </div>
              )}
            </section>
          )}
        </>
      )}
      {pendingMove && config && (
        <ConfirmDialog
          title="이대로 옮길까요?"
          warn
          confirmLabel="그래도 옮기기"
          message={
            <>
              <p>
                <strong>{byId.get(pendingMove.id)?.name}</strong> 을(를) <strong>{className(pendingMove.ban, config)}반</strong>으로 옮기면
              </p>
              <ul className="adj-issues">
                {pendingMove.texts.map((t, i) => (
                  <li key={i}>{t}</li>
                ))}
              </ul>
            </>
          }
          onConfirm={async () => move(pendingMove.id, pendingMove.ban, true)}
          onClose={() => {
            // Keyboard work goes on from the card that was being moved.
            document.getElementById(`adj-card-${pendingMove.id}`)?.focus({ preventScroll: true });
            setPendingMove(null);
          }}
        />
      )}
      {editorId !== null && (
        <StudentEditor
          studentId={editorId}
          all={students}
          directSave
          onClose={() => setEditorId(null)}
          onSaved={() => void invalidate(['students', 'groups'])}
        />
      )}
      {incomingOpen && config && (
        <IncomingDialog
          classNames={names}
          students={students}
          onClose={() => setIncomingOpen(false)}
          onAdded={(id, ban) => {
            setIncomingOpen(false);
            setUndo([]);
            setWorking((w) => withMove(w, id, ban));
          }}
        />
      )}
      {switchTo && (
        <Modal
          title="저장하지 않은 조정이 있습니다"
          onClose={() => !switchSaving && setSwitchTo(null)}
          footer={
            <>
              <button type="button" className="btn-secondary" disabled={switchSaving} onClick={() => setSwitchTo(null)}>
                취소
              </button>
              <button
                type="button"
                className="btn-secondary"
                disabled={switchSaving}
                onClick={() => {
                  setCaseCode(switchTo);
                  setSwitchTo(null);
                }}
              >
                저장 안 하고 CASE {switchTo} 보기
              </button>
              {canSave && (
                <button
                  type="button"
                  className="btn-primary"
                  disabled={switchSaving}
                  onClick={async () => {
                    setSwitchSaving(true);
                    const ok = await save();
                    setSwitchSaving(false);
                    if (ok) {
                      setCaseCode(switchTo);
                      setSwitchTo(null);
                    }
                  }}
                >
                  {switchSaving ? '저장 중…' : `💾 저장하고 CASE ${switchTo} 보기`}
                </button>
              )}
            </>
          }
        >
          <p>
            CASE {caseCode} 에서 옮긴 {changed}명을 아직 저장하지 않았습니다. CASE {switchTo} 를 열면 이 조정은 사라집니다.
          </p>
        </Modal>
      )}
      {guideOpen && <Step6Guide onClose={() => setGuideOpen(false)} />}
    </div>
  );
}
