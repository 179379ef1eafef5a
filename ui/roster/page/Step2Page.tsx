// Step 2 (/step2): the grade's list with each student's requests, levels,
// transfer status and flags; confirming; handing homeroom files out and
// collecting them back.
import { memo, useCallback, useEffect, useMemo, useState, type ReactNode } from 'react';
import { Link, useSearchParams } from 'react-router-dom';
import { useKv, useStudents } from '../../api/queries';
import type { Student } from '../../api/types';
import { isNewEntrantGrade } from '../../engine/students';
import { useSession } from '../../shell/session';
import { GuideButton, useToast } from '../../shell/ui';
import {
  byClassAndOrder,
  classProgress,
  confirmSplit,
  countToast,
  incomingRequests,
  leftOutText,
  levelCell,
  nextStatus,
  noSelectionToast,
  specialCell,
  statusCell,
  statusFromQuery,
  step2Rows,
  studentListText,
  type StatusFilter,
  type Step2Filter,
} from '../confirmPage';
import { scoreModeKey } from '../../api/kvKeys';
import { CollectDialog } from './CollectDialog';
import { DistributeDialog } from './DistributeDialog';
import { Step2Guide } from './Step2Guide';
import { StudentEditor } from './StudentEditor';
import { Pads, SizerRows, useWindowedRows, widestRows, type Cell } from './windowedRows';
import { useRosterWrites } from './writes';
import './roster.css';

const STATUS_WORD: Record<StatusFilter, string> = { '': '▾', UPLOAD: '· 미확정', CONFIRM: '· 확정' };
const FLAG_TIP = '담임이 배부 파일에서 Y 로 표시하는 칸 — 비중복 그룹으로 자동 등록됩니다';
const INCOMING_TIP = '상대 학생이 이 학생을 지목한 요청 — 배정에서는 같은 효과';

export function Step2Page() {
  const { scope, settings } = useSession();
  const toast = useToast();
  const writes = useRosterWrites();
  const studentsQ = useStudents();
  const students = useMemo(() => studentsQ.data ?? [], [studentsQ.data]);
  const modeKey = scoreModeKey(scope.schoolYear, scope.grade);
  const kv = useKv(modeKey);
  const scoreMode = kv.data?.find((e) => e.key === modeKey)?.value ?? '성적';
  const newEntrants = isNewEntrantGrade(scope.grade);

  const [params] = useSearchParams();
  const queryStatus = statusFromQuery(params.get('status'));
  const [inputs, setInputs] = useState<Step2Filter>({ cls: '', name: '', status: queryStatus });
  const [filter, setFilter] = useState<Step2Filter>({ cls: '', name: '', status: queryStatus });
  useEffect(() => {
    setInputs((i) => ({ ...i, status: queryStatus }));
    setFilter((f) => ({ ...f, status: queryStatus }));
  }, [queryStatus]);
  const [selected, setSelected] = useState<ReadonlySet<number>>(new Set());
  const [editing, setEditing] = useState<number | null>(null);
  const [dialog, setDialog] = useState<'guide' | 'distribute' | 'collect' | null>(null);
  const [busy, setBusy] = useState(false);

  const byId = useMemo(() => new Map(students.map((s) => [s.id, s])), [students]);
  const incoming = useMemo(() => incomingRequests(students), [students]);
  const rows = useMemo(() => step2Rows(students, filter), [students, filter]);
  const progress = useMemo(() => classProgress(students), [students]);
  const confirmedCount = useMemo(() => students.filter((s) => s.confirmed).length, [students]);

  const apply = (next: Step2Filter) => {
    setInputs(next);
    setFilter(next);
  };
  const applyStatus = (status: StatusFilter) => apply({ ...filter, status: filter.status === status ? '' : status });

  const allShownSelected = rows.length > 0 && rows.every((s) => selected.has(s.id));
  const toggle = useCallback(
    (id: number) =>
      setSelected((sel) => {
        const next = new Set(sel);
        if (next.has(id)) next.delete(id);
        else next.add(id);
        return next;
      }),
    [],
  );
  const list = useWindowedRows(rows, studentId, { estimate: ROW_ESTIMATE });
  const widest = useMemo(() => widestRows(rows, (s) => rowTexts(s, incoming.get(s.id), byId), CELL_FONT), [rows, incoming, byId]);
  const sizerCells = useCallback((s: Student) => rowCells(s, false, incoming.get(s.id), byId, noToggle), [incoming, byId]);

  const setConfirmed = async (on: boolean) => {
    if (selected.size === 0) {
      toast.info(noSelectionToast(on));
      return;
    }
    const chosen = byClassAndOrder(students.filter((s) => selected.has(s.id)));
    setBusy(true);
    try {
      if (on) {
        const { send, leftOut } = confirmSplit(chosen);
        const n = send.length > 0 ? await writes.setConfirmed(send, true) : 0;
        if (leftOut.length > 0) toast.error(leftOutText(leftOut));
        if (send.length > 0 || leftOut.length === 0) toast.ok(countToast(n, true));
        setSelected(new Set());
        if (leftOut.length > 0) setEditing(leftOut[0].id);
      } else {
        const n = await writes.setConfirmed(
          chosen.map((s) => s.id),
          false,
        );
        toast.ok(countToast(n, false));
        setSelected(new Set());
      }
    } catch (e) {
      toast.error(e);
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="screen step2" id="step2-page">
      <div className="search-bar s2-search">
        <label className="inline">
          현재반
          <input
            id="s2-cls"
            className="short"
            value={inputs.cls}
            onChange={(e) => setInputs({ ...inputs, cls: e.target.value })}
            onKeyDown={(e) => e.key === 'Enter' && apply(inputs)}
          />
        </label>
        <label className="inline">
          이름
          <input
            id="s2-name"
            className="short"
            value={inputs.name}
            onChange={(e) => setInputs({ ...inputs, name: e.target.value })}
            onKeyDown={(e) => e.key === 'Enter' && apply(inputs)}
          />
        </label>
        <label className="inline">
          상태
          <select id="s2-status" value={inputs.status} onChange={(e) => setInputs({ ...inputs, status: e.target.value as StatusFilter })}>
            <option value="" />
            <option value="UPLOAD">미확정</option>
            <option value="CONFIRM">확정</option>
          </select>
        </label>
        <button type="button" className="btn-secondary btn-sm" id="btn-s2-search" onClick={() => apply(inputs)}>
          🔍 조회
        </button>
        <span className="push" />
        <GuideButton onClick={() => setDialog('guide')} />
      </div>

      <div className="jqv-list">
        <div className="toolbar s2-toolbar">
          <h2 className="toolbar-title s2-title">
            ✏️ {settings?.schoolName || '학교'} {scope.schoolYear}년도 {scope.grade}학년 — 반배정정보 입력&확정
          </h2>
          <div className="s2-pills">
            <button type="button" className={filter.status === '' ? 'pill-btn on' : 'pill-btn'} title="전체 보기" onClick={() => apply({ ...filter, status: '' })}>
              전체 {students.length}
            </button>
            <button
              type="button"
              className={filter.status === 'CONFIRM' ? 'pill-btn pill-ok on' : 'pill-btn pill-ok'}
              title="확정만 보기 (다시 누르면 전체)"
              onClick={() => applyStatus('CONFIRM')}
            >
              확정 {confirmedCount}
            </button>
            <button
              type="button"
              className={filter.status === 'UPLOAD' ? 'pill-btn pill-warn on' : 'pill-btn pill-warn'}
              title="미확정만 보기 (다시 누르면 전체)"
              onClick={() => applyStatus('UPLOAD')}
            >
              미확정 {students.length - confirmedCount}
            </button>
          </div>
        </div>
        <div className="toolbar s2-actions">
          <div className="btn-group">
            <span className="btn-group-cap">선택 학생</span>
            <button
              type="button"
              className="btn-primary btn-sm"
              id="btn-s2-confirm"
              title="선택한 학생을 반배정 대상으로 확정"
              disabled={selected.size === 0 || busy}
              onClick={() => void setConfirmed(true)}
            >
              ✔ 확정{selected.size > 0 ? ` ${selected.size}` : ''}
            </button>
            <button
              type="button"
              className="btn-secondary btn-sm"
              id="btn-s2-unconfirm"
              disabled={selected.size === 0 || busy}
              onClick={() => void setConfirmed(false)}
            >
              ↶ 확정 해제
            </button>
          </div>
          <div className="btn-group">
            <span className="btn-group-cap">{newEntrants ? '신입생 전체 입력 · 파일 왕복' : '반별 담임 입력 · 파일 왕복'}</span>
            <button
              type="button"
              className="btn-secondary btn-sm"
              id="btn-s2-distribute"
              title={newEntrants ? '신입생 전체 입력 파일 1개 만들기' : '현재반별 담임 입력 파일 만들기'}
              disabled={students.length === 0}
              onClick={() => setDialog('distribute')}
            >
              📨 담임 배부
            </button>
            <button
              type="button"
              className="btn-secondary btn-sm"
              id="btn-s2-collect"
              title="담임이 채운 파일 반영 (학생 등록·삭제 없음)"
              disabled={students.length === 0}
              onClick={() => setDialog('collect')}
            >
              📥 담임 취합
            </button>
          </div>
        </div>
        {progress.length > 0 && (
          <div className="s2-progress" role="group" aria-label="반별 확정">
            {progress.map((p) => (
              <button
                type="button"
                key={p.label}
                className={`s2-cp${p.state === 'done' ? ' done' : p.state === 'partial' ? ' partial' : ''}${filter.cls === p.label ? ' on' : ''}`}
                title={`${p.label}반 — 클릭해서 이 반만 보기`}
                onClick={() => apply({ ...inputs, cls: filter.cls === p.label ? '' : p.label })}
              >
                <span className="cp-name">{p.label}반</span>
                <span className="cp-bar">
                  <span style={{ width: `${p.percent}%` }} />
                </span>
                <span className="cp-count">
                  {p.confirmed}/{p.total}
                </span>
              </button>
            ))}
          </div>
        )}
        <div className="jqv-table-wrap s2-table-wrap" ref={list.boxRef}>
          <table className="jqv-table s2-table" id="s2-table">
            <thead>
              <tr>
                <th className="no-col">
                  <input
                    type="checkbox"
                    aria-label="보이는 학생 모두 선택"
                    checked={allShownSelected}
                    onChange={() =>
                      setSelected(allShownSelected ? new Set() : new Set([...selected, ...rows.map((s) => s.id)]))
                    }
                  />
                </th>
                <th>
                  <button
                    type="button"
                    className="th-filter"
                    id="s2-status-head"
                    title="누를 때마다 전체 → 미확정 → 확정"
                    onClick={() => apply({ ...filter, status: nextStatus(filter.status) })}
                  >
                    상태 {STATUS_WORD[filter.status]}
                  </button>
                </th>
                <th>현재 반</th>
                <th>번호</th>
                <th>이름</th>
                <th>성별</th>
                <th>쌍생아</th>
                <th>*같은반요청</th>
                <th>*다른반요청</th>
                <th>*균등1 (생활지도)</th>
                <th>*균등2 (학습지도)</th>
                <th>*균등3 (특수교육)</th>
                <th>*전출예정 (정원외 포함)</th>
                <th title={FLAG_TIP}>다문화</th>
                <th title={FLAG_TIP}>교육 복지</th>
                <th title={FLAG_TIP}>교직원 자녀</th>
                <th>비고</th>
              </tr>
            </thead>
            <tbody ref={list.bodyRef}>
              <Pads list={list} colSpan={17}>
                {list.items.map((item) => {
                  const s = rows[item.index];
                  return (
                    <Step2Row
                      key={s.id}
                      s={s}
                      index={item.index}
                      measure={list.measure}
                      selected={selected.has(s.id)}
                      incoming={incoming.get(s.id)}
                      byId={byId}
                      onToggle={toggle}
                      onEdit={setEditing}
                      onFocusRow={list.focusRow}
                    />
                  );
                })}
              </Pads>
              {rows.length === 0 && (
                <tr className="empty-row">
                  <td colSpan={17}>
                    <EmptyText loading={studentsQ.isLoading} none={students.length === 0} />
                  </td>
                </tr>
              )}
            </tbody>
            <SizerRows widest={widest} cells={sizerCells} />
          </table>
        </div>
      </div>

      <p className="muted s2-foot">
        2단계 입력확정: 행을 더블클릭해 직접 입력하거나, [담임 배부] → 담임이 채운 파일을 [담임 취합]으로 반영하세요. 전원
        확정되어야 반배정을 실행할 수 있습니다. 명단(이름·반·성적)이 바뀌었으면{' '}<Link to="/step1">1단계 업로드</Link>에서 다시
        올립니다.{scoreMode === '없음' ? ' · 이 학년은 성적 없이 편성합니다.' : ''}
      </p>

      {editing !== null && <StudentEditor key={editing} studentId={editing} all={students} onClose={() => setEditing(null)} />}
      {dialog === 'guide' && <Step2Guide onClose={() => setDialog(null)} />}
      {dialog === 'distribute' && <DistributeDialog students={students} onClose={() => setDialog(null)} />}
      {dialog === 'collect' && <CollectDialog students={students} onClose={() => setDialog(null)} />}
    </div>
  );
}

/** About one row's height before it is measured. */
const ROW_ESTIMATE = 31;
/** The font of the list's cells, for measuring their texts. */
const CELL_FONT = '12.5px "Pretendard Variable", sans-serif';
const studentId = (s: Student) => s.id;
const noToggle = () => undefined;

function requestCell(own: number[], inc: number[] | undefined, byId: ReadonlyMap<number, Student>) {
  const mine = studentListText(own, byId);
  const theirs = inc && inc.length > 0 ? studentListText(inc, byId) : '';
  return (
    <>
      {mine}
      {theirs && (
        <span className="s2-incoming" title={INCOMING_TIP}>
          {mine ? ' · ' : ''}← {theirs}
        </span>
      )}
    </>
  );
}

interface Step2RowProps {
  s: Student;
  index: number;
  measure: (el: Element | null) => void;
  selected: boolean;
  incoming: { same?: number[]; diff?: number[] } | undefined;
  byId: ReadonlyMap<number, Student>;
  onToggle: (id: number) => void;
  onEdit: (id: number) => void;
  onFocusRow: (index: number | null) => void;
}

/** The seventeen cells of a student's row. */
function rowCells(
  s: Student,
  selected: boolean,
  inc: { same?: number[]; diff?: number[] } | undefined,
  byId: ReadonlyMap<number, Student>,
  onToggle: (id: number) => void,
): Cell[] {
  const st = statusCell(s);
  return [
    {
      className: 'no-col',
      content: (
        <input
          type="checkbox"
          aria-label={`${s.name} 선택`}
          checked={selected}
          onChange={() => onToggle(s.id)}
          onDoubleClick={(e) => e.stopPropagation()}
        />
      ),
    },
    {
      content: (
        <span
          className={`status-badge ${st.kind === 'confirmed' ? 'badge-success' : st.kind === 'noNotes' ? 'badge-danger' : 'badge-secondary'}`}
          title={st.title}
        >
          {st.text}
        </span>
      ),
    },
    { content: s.prevClassName ?? s.prevClassNo ?? '' },
    { className: 'td-num', content: s.prevClassOrder ?? '' },
    { content: <b>{s.name}</b> },
    { content: s.gender === 'M' ? '남' : '여' },
    { className: 's2-rel', content: studentListText(s.twinIds, byId) },
    { className: 's2-rel', content: requestCell(s.sameBanIds, inc?.same, byId) },
    { className: 's2-rel', content: requestCell(s.diffBanIds, inc?.diff, byId) },
    { className: 's2-note', content: levelCell(s.guideScore, s.guideNote) },
    { className: 's2-note', content: levelCell(s.studyScore, s.studyNote) },
    { className: 's2-note', content: specialCell(s) },
    { content: s.transferType ?? '' },
    { className: 'center', content: s.multiCulture ? 'Y' : '' },
    { className: 'center', content: s.welfare ? 'Y' : '' },
    { className: 'center', content: s.teacherChild ? 'Y' : '' },
    { className: 's2-note', content: s.notes ?? '' },
  ];
}

/** The text of each cell, as wide as the cell's content, for picking each column's widest. */
function rowTexts(s: Student, inc: { same?: number[]; diff?: number[] } | undefined, byId: ReadonlyMap<number, Student>): string[] {
  const request = (own: number[], theirs: number[] | undefined) => {
    const mine = studentListText(own, byId);
    const other = theirs && theirs.length > 0 ? studentListText(theirs, byId) : '';
    return other ? `${mine}${mine ? ' · ' : ''}← ${other}` : mine;
  };
  return [
    '',
    statusCell(s).text,
    String(s.prevClassName ?? s.prevClassNo ?? ''),
    String(s.prevClassOrder ?? ''),
    s.name,
    s.gender === 'M' ? '남' : '여',
    studentListText(s.twinIds, byId),
    request(s.sameBanIds, inc?.same),
    request(s.diffBanIds, inc?.diff),
    levelCell(s.guideScore, s.guideNote),
    levelCell(s.studyScore, s.studyNote),
    specialCell(s),
    s.transferType ?? '',
    s.multiCulture ? 'Y' : '',
    s.welfare ? 'Y' : '',
    s.teacherChild ? 'Y' : '',
    s.notes ?? '',
  ];
}

/** One student's row; it renders again only when its own data or selection changes. */
const Step2Row = memo(function Step2Row({ s, index, measure, selected, incoming: inc, byId, onToggle, onEdit, onFocusRow }: Step2RowProps) {
  return (
    <tr
      ref={measure}
      data-index={index}
      data-id={s.id}
      className={selected ? 'row-selected' : undefined}
      title="더블클릭: 학생정보 수정"
      tabIndex={0}
      onFocus={() => onFocusRow(index)}
      onBlur={() => onFocusRow(null)}
      onDoubleClick={() => onEdit(s.id)}
      onKeyDown={(e) => {
        if (e.key === 'Enter' && e.target === e.currentTarget) onEdit(s.id);
      }}
    >
      {rowCells(s, selected, inc, byId, onToggle).map((cell, c) => (
        <td key={c} className={cell.className}>
          {cell.content}
        </td>
      ))}
    </tr>
  );
});

function EmptyText({ loading, none }: { loading: boolean; none: boolean }): ReactNode {
  if (loading) return '불러오는 중…';
  if (none) {
    return (
      <>
        아직 명단이 없습니다. <Link to="/step1">1단계 학생목록 업로드</Link>에서 학년 전체 명단을 먼저 올리세요.
      </>
    );
  }
  return '조건에 맞는 학생이 없습니다';
}
