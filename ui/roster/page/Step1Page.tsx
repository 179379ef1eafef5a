// Step 1: the grade's whole roster — the template, the upload box and the
// stored students.
import { useMemo, useState } from 'react';
import { Link } from 'react-router-dom';
import { useKv, useStudents } from '../../api/queries';
import type { Student } from '../../api/types';
import { formatBirthDate } from '../../sheets/parsers';
import { GuideCard, GuideCards, GuideFlow, GuideLegend, GuideModal, GuideNote, GuideSection, StepRef } from '../../shell/guide';
import { useSession } from '../../shell/session';
import { GuideButton } from '../../shell/ui';
import { classGroups } from '../merge';
import { lastUploadKey, scoreModeKey } from '../../api/kvKeys';
import {
  countPillText,
  inClass,
  isBoy,
  rankOfScore,
  readScoreMode,
  shownOptionalColumns,
  sortByClassOrder,
} from '../uploadPage';
import { GradeResetDialog } from './GradeResetDialog';
import { RosterUploadPanel } from './RosterUploadPanel';
import { StudentEditor } from './StudentEditor';
import { TemplateColumnsDialog } from './TemplateColumnsDialog';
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
  const shown = cls === null ? sorted : sorted.filter((s) => inClass(s, cls));
  const optional = shownOptionalColumns(students);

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

      <div className="table-wrap">
        <table className="table" id="step1-table">
          <thead>
            <tr>
              <th>이름</th>
              <th>성별</th>
              <th>현재 학년</th>
              <th>현재 반</th>
              <th>현재학급 내번호</th>
              {mode !== '없음' && <th>{mode === '순위' ? '순위' : '성적'}</th>}
              {optional.map((c) => (
                <th key={c.key}>{c.label}</th>
              ))}
            </tr>
          </thead>
          <tbody>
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
            {shown.map((s) => (
              <tr
                key={s.id}
                title="더블클릭: 학생정보 수정"
                data-student={s.id}
                tabIndex={0}
                onDoubleClick={() => setEditing(s)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') setEditing(s);
                }}
              >
                <td>
                  <b>{s.name}</b>
                </td>
                <td>{s.gender === 'M' ? '남' : '여'}</td>
                <td>{s.grade === 1 ? '신입생' : s.grade - 1}</td>
                <td>{s.prevClassName ?? s.prevClassNo ?? ''}</td>
                <td>{s.prevClassOrder ?? ''}</td>
                {mode !== '없음' && <td className="td-num">{mode === '순위' ? rankOfScore(s.scoreTotal) : (s.scoreTotal ?? '')}</td>}
                {optional.map((c) => (
                  <td key={c.key}>{c.key === 'birthDate' ? formatBirthDate(s.birthDate) : (s[c.key] ?? '')}</td>
                ))}
              </tr>
            ))}
          </tbody>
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
