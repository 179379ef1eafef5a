// Step 1: the grade's whole roster — the template, the upload box and the
// stored students.
import { memo, useCallback, useMemo, useState } from 'react';
import { Link } from 'react-router-dom';
import { useKv, useStudents } from '../../api/queries';
import type { Student } from '../../api/types';
import { GuideCard, GuideCards, GuideFlow, GuideLegend, GuideModal, GuideNote, GuideSection, StepRef } from '../../shell/guide';
import { useSession } from '../../shell/session';
import { GuideButton } from '../../shell/ui';
import { classGroups } from '../merge';
import { lastUploadKey, scoreModeKey } from '../../api/kvKeys';
import {
  countPillText,
  inClass,
  isBoy,
  readScoreMode,
  rosterRowTexts,
  shownOptionalColumns,
  sortByClassOrder,
} from '../uploadPage';
import { GradeResetDialog } from './GradeResetDialog';
import { RosterUploadPanel } from './RosterUploadPanel';
import { StudentEditor } from './StudentEditor';
import { TemplateColumnsDialog } from './TemplateColumnsDialog';
import { Pads, SizerRows, useWindowedRows, widestRows, type Cell } from './windowedRows';
import './upload.css';

export function Step1Page() {
  const { scope, settings, isAdmin } = useSession();
  const studentsQuery = useStudents();
  const students = useMemo(() => studentsQuery.data ?? [], [studentsQuery.data]);
  const modeKv = useKv(scoreModeKey(scope.schoolYear, scope.grade)).data;
  const uploadKv = useKv(lastUploadKey(scope.schoolYear, scope.grade)).data;
  const mode = readScoreMode(modeKv?.find((e) => e.key === scoreModeKey(scope.schoolYear, scope.grade))?.value);
  const lastUpload = uploadKv?.find((e) => e.key === lastUploadKey(scope.schoolYear, scope.grade))?.value ?? null;
  const [templateOpen, setTemplateOpen] = useState(false);
  const [resetOpen, setResetOpen] = useState(false);
  const [guideOpen, setGuideOpen] = useState(false);
  const [cls, setCls] = useState<string | null>(null);
  const [editing, setEditing] = useState<Student | null>(null);

  const groups = useMemo(() => classGroups(students), [students]);
  const school = settings?.schoolName.trim() || '학교';
  const sorted = useMemo(() => sortByClassOrder(students), [students]);
  const shown = useMemo(() => (cls === null ? sorted : sorted.filter((s) => inClass(s, cls))), [sorted, cls]);
  const optional = useMemo(() => shownOptionalColumns(students), [students]);
  const texts = useMemo(() => {
    const byId = new Map<number, string[]>();
    for (const s of students) byId.set(s.id, rosterRowTexts(s, mode, optional));
    return byId;
  }, [students, mode, optional]);
  const list = useWindowedRows(shown, studentId, { estimate: ROW_ESTIMATE, withPage: true });
  const widest = useMemo(() => widestRows(shown, (s) => texts.get(s.id)!, CELL_FONT, false), [shown, texts]);
  const hasScore = mode !== '없음';
  const sizerCells = useCallback((s: Student) => rowCells(texts.get(s.id)!, hasScore), [texts, hasScore]);

  return (
    <div className="screen step1">
      <div className="screen-head">
        <h2 className="title-line">
          📤 {school} {scope.schoolYear}년도 {scope.grade}학년 — 학년 전체 명단
          {students.length > 0 && (
            <span className="count-pill" id="step1-count">
              {countPillText(students, groups.length, mode, lastUpload)}
            </span>
          )}
        </h2>
        <div className="action-bar">
          {isAdmin && (
            <button
              type="button"
              className="btn-danger-link"
              id="step1-reset"
              disabled={students.length === 0}
              title="이 학년의 학생·그룹·CASE·결과를 전부 지우고 처음부터 (다른 학년은 그대로)"
              onClick={() => setResetOpen(true)}
            >
              🗑 초기화
            </button>
          )}
          <GuideButton onClick={() => setGuideOpen(true)} />
        </div>
      </div>

      <section className="card">
        <div className="card-head">
          <h3>
            <span className="panel-no">1</span> 명단 양식 받기
          </h3>
        </div>
        <p>
          <b>나이스 학적 명부</b> 그대로입니다 — 학년·반·번호·성명·성별·생년월일·연락처(+성적). 주소·학번은 쓰는 학교만 체크.
          다문화·균등3·교육복지·교직원자녀와 요청·균등은 <b>2단계 입력확정</b>의 담임 배부 파일로 받습니다.
        </p>
        <div className="row">
          <button type="button" className="btn-primary" id="step1-template" onClick={() => setTemplateOpen(true)}>
            📗 명단 양식
          </button>
          <span className="muted small">양식 창에서 "가상 학년" 예시를 고르면 연습용 명단이 나옵니다</span>
        </div>
      </section>

      <RosterUploadPanel existing={students} disabled={!isAdmin} storedMode={mode} />

      {students.length > 0 && (
        <div className="btn-group class-filter" id="step1-classes" role="group" aria-label="반 고르기">
          <button type="button" className={cls === null ? 'btn-sm-primary' : 'btn-sm'} onClick={() => setCls(null)}>
            전체 {students.length}명
          </button>
          {groups.map((g) => (
            <button
              key={g.label}
              type="button"
              className={cls === g.label ? 'btn-sm-primary' : 'btn-sm'}
              aria-pressed={cls === g.label}
              onClick={() => setCls(cls === g.label ? null : g.label)}
            >
              {g.label}반 {g.students.length}명 · 남 {g.students.filter(isBoy).length}
            </button>
          ))}
        </div>
      )}

      <div className="table-wrap" ref={list.boxRef}>
        <table className="table" id="step1-table" aria-rowcount={shown.length + 1}>
          <thead>
            <tr aria-rowindex={1}>
              <th>이름</th>
              <th>성별</th>
              <th>현재 학년</th>
              <th>현재 반</th>
              <th>현재학급 내번호</th>
              {hasScore && <th>{mode === '순위' ? '순위' : '성적'}</th>}
              {optional.map((c) => (
                <th key={c.key}>{c.label}</th>
              ))}
            </tr>
          </thead>
          <tbody ref={list.bodyRef}>
            {shown.length === 0 && (
              <tr>
                <td colSpan={6 + optional.length} className="empty">
                  {studentsQuery.isLoading
                    ? '불러오는 중…'
                    : students.length === 0
                      ? '아직 명단이 없습니다. 위에서 ① 양식을 받아 채운 뒤 ② 올리세요.'
                      : '이 반에는 학생이 없습니다'}
                </td>
              </tr>
            )}
            <Pads list={list} colSpan={6 + optional.length}>
              {list.items.map((item) => {
                const s = shown[item.index];
                return (
                  <Step1Row
                    key={s.id}
                    s={s}
                    texts={texts.get(s.id)!}
                    hasScore={hasScore}
                    index={item.index}
                    measure={list.measure}
                    onEdit={setEditing}
                    onFocusRow={list.focusRow}
                  />
                );
              })}
            </Pads>
          </tbody>
          <SizerRows widest={widest} cells={sizerCells} />
        </table>
      </div>

      <p className="foot-note">
        1단계 업로드: 학년 전체 명단을 한 파일로 올립니다 (학년도에 한 번, 부장). 명단이 올라갔으면 →{' '}
        <Link to="/step2">2단계 반배정정보 입력&amp;확정</Link>에서 담임 배부·취합과 확정을 합니다.
        {mode === '없음' && ' · 이 학년은 성적 없이 편성합니다.'}
      </p>

      {templateOpen && <TemplateColumnsDialog onClose={() => setTemplateOpen(false)} currentScoreMode={mode} />}
      {resetOpen && <GradeResetDialog onClose={() => setResetOpen(false)} />}
      {guideOpen && <Step1Guide onClose={() => setGuideOpen(false)} />}
      {editing && <StudentEditor studentId={editing.id} all={students} onClose={() => setEditing(null)} />}
    </div>
  );
}

/** About one row's height before it is measured. */
const ROW_ESTIMATE = 33;
/** The font of the table's cells, for measuring their texts. */
const CELL_FONT = '13.76px "Pretendard Variable", sans-serif';
const studentId = (s: Student) => s.id;

/** A row's cells: the name in bold, the score to the right. */
function rowCells(texts: readonly string[], hasScore: boolean): Cell[] {
  return texts.map((text, c) => {
    if (c === 0) return { content: <b>{text}</b> };
    if (c === 5 && hasScore) return { className: 'td-num', content: text };
    return { content: text };
  });
}

interface Step1RowProps {
  s: Student;
  texts: readonly string[];
  hasScore: boolean;
  index: number;
  measure: (el: Element | null) => void;
  onEdit: (s: Student) => void;
  onFocusRow: (index: number | null) => void;
}

/** One student's row; it renders again only when its own data changes. */
const Step1Row = memo(function Step1Row({ s, texts, hasScore, index, measure, onEdit, onFocusRow }: Step1RowProps) {
  return (
    <tr
      ref={measure}
      data-index={index}
      data-student={s.id}
      aria-rowindex={index + 2}
      title="더블클릭: 학생정보 수정"
      tabIndex={0}
      onFocus={() => onFocusRow(index)}
      onBlur={() => onFocusRow(null)}
      onDoubleClick={() => onEdit(s)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') onEdit(s);
      }}
    >
      {rowCells(texts, hasScore).map((cell, c) => (
        <td key={c} className={cell.className}>
          {cell.content}
        </td>
      ))}
    </tr>
  );
});

function Step1Guide({ onClose }: { onClose: () => void }) {
  return (
    <GuideModal step={1} title="학생목록 업로드" lead="나이스에서 뽑은 학년 전체 명단을 한 번 올립니다." onClose={onClose}>
      <GuideSection icon="🧭" title="이렇게 하세요">
        <GuideFlow
          steps={[
            { icon: '📗', title: '명단 양식 받기' },
            { icon: '📝', title: '명단 채우기', desc: '나이스 명단을 양식에 붙여 넣기' },
            { icon: '📤', title: '파일 올리기', desc: '신규·갱신·삭제 몇 명인지 먼저 보여 줌' },
            { icon: '✅', title: '2단계', desc: '담임 정보는 여기서 받습니다' },
          ]}
        />
      </GuideSection>
      <GuideSection icon="📌" title="꼭 있어야 하는 4칸">
        <GuideCards cols={4}>
          <GuideCard icon="🏫" title="현재반" />
          <GuideCard icon="🔢" title="순번" />
          <GuideCard icon="🧒" title="성명" />
          <GuideCard icon="⚧" title="성별" />
        </GuideCards>
        <p className="muted small">성적을 안 쓰는 학교는 양식에서 "사용 안 함"을 고르면 됩니다.</p>
      </GuideSection>
      <GuideSection icon="💬" title="올렸는데 메시지가 뜨면">
        <GuideLegend
          rows={[
            {
              see: '오류',
              mean: (
                <>
                  아무것도 안 올라갑니다. "N행: …" 을 보고 엑셀을 고친 뒤 다시 올리세요 (반·번호 중복, 성별 오타, 성적에 글자 등)
                </>
              ),
            },
            {
              see: '경고',
              mean: '그대로 올라갑니다. 읽어 보고 괜찮으면 넘어가세요 (성적 빈칸 → 다른 학생들의 가운데 값, 다시 올릴 때는 그 학생의 지금 성적 등)',
            },
            { see: '삭제 N명', mean: '새로 올린 명단 파일에 없는 학생이 지워집니다 — 확인 체크를 해야 올라갑니다' },
          ]}
        />
      </GuideSection>
      <GuideNote tone="tip">
        칸의 순서는 상관없습니다. 한두 명은 표에서 더블클릭해 고치고, 성적·생년월일이나 많은 학생은 고친 파일을 다시 올리면 됩니다 —{' '}
        <StepRef n={2} /> 에서 넣은 정보는 그대로 남습니다. 학생은 반·번호·이름으로 찾고, 번호가 바뀐 학생은 같은 반의 같은 이름으로
        찾습니다. 확실하지 않으면 올리기 전에 물어봅니다.
      </GuideNote>
    </GuideModal>
  );
}
