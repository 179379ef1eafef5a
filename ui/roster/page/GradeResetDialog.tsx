// Wipes the students, groups, case configurations and results of the
// working school year and grade, after the user ticks that it cannot be undone.
import { useEffect, useRef, useState } from 'react';
import { Link } from 'react-router-dom';
import { useSession } from '../../shell/session';
import { Modal, useToast } from '../../shell/ui';
import { useGradeWipe, type WipeLeftovers } from './useGradeWipe';
import { showsLeftovers, WipeLeftoversNotice } from './WipeLeftovers';

export function GradeResetDialog({ onClose }: { onClose: () => void }) {
  const { scope, settings, isAdmin } = useSession();
  const toast = useToast();
  const { counts, running, wipe } = useGradeWipe();
  const [ticked, setTicked] = useState(false);
  // After a wipe that left files behind: they are shown before the dialog closes.
  const [left, setLeft] = useState<WipeLeftovers | null>(null);
  const box = useRef<HTMLInputElement>(null);

  useEffect(() => box.current?.focus(), []);

  // Case rows and groups alone are no reason to wipe.
  const nothing = counts.students === 0 && counts.runs === 0;
  const canRun = ticked && !running && isAdmin && !nothing;
  const schoolName = settings?.schoolName.trim() ?? '';

  const run = () =>
    wipe((r, files) => {
      toast.ok(`초기화 완료 — 학생 ${r.students}명 · 그룹 ${r.groups}건 · CASE ${r.configs}건 · 결과 ${r.runs}건 삭제`);
      if (showsLeftovers(files)) setLeft(files);
      else onClose();
    });

  if (left) {
    return (
      <Modal
        title="🗑 이 학년 데이터 초기화"
        onClose={onClose}
        footer={
          <button type="button" className="btn-primary" id="btn-grade-reset-done" onClick={onClose}>
            닫기
          </button>
        }
      >
        <div className="stack">
          <p>
            {scope.schoolYear}년도 {scope.grade}학년 데이터를 지웠습니다.
          </p>
          <WipeLeftoversNotice left={left} />
        </div>
      </Modal>
    );
  }

  return (
    <Modal
      title="🗑 이 학년 데이터 초기화"
      onClose={onClose}
      footer={
        <>
          <button type="button" className="btn-secondary" onClick={onClose}>
            취소
          </button>
          <button type="button" className="btn-danger" id="btn-grade-reset-run" disabled={!canRun} onClick={() => void run()}>
            {running ? '지우는 중…' : '▶ 전부 지우기'}
          </button>
        </>
      }
    >
      <div className="stack">
        <p>
          {schoolName !== '' && <b>{schoolName} </b>}
          {scope.schoolYear}년도 {scope.grade}학년의 아래 데이터를 <b className="text-danger">되돌릴 수 없게</b> 지웁니다. 다른
          학년도·학년은 그대로입니다.
        </p>
        <ul className="facts-list">
          <li>학생 {counts.students}명 (배정속성·확정 포함)</li>
          <li>비중복 학생그룹 {counts.groups}건</li>
          <li>반배정 CASE 기준 {counts.configs}건</li>
          <li>반배정 결과 이력 {counts.runs}건</li>
        </ul>
        <p className="muted small">
          테스트로 넣은 자료를 지우고 처음부터 할 때 씁니다. 개인정보 보관기간이 끝나 <b>파기</b>하는 경우라면 8단계
          화면(확인 문구 입력)을 쓰세요. 실제 편성 자료라면{' '}
          <Link to="/step5" onClick={onClose}>
            결과보고서
          </Link>
          {' · '}
          <Link to="/step7" onClick={onClose}>
            통지표
          </Link>
          를 먼저 받으세요.
        </p>
        <label className="check">
          <input
            ref={box}
            type="checkbox"
            id="grade-reset-ack"
            checked={ticked}
            disabled={!isAdmin || nothing || running}
            onChange={(e) => setTicked(e.target.checked)}
          />
          <span>
            네,{' '}
            <b>
              {scope.schoolYear}년도 {scope.grade}학년
            </b>{' '}
            데이터를 지웁니다 (되돌릴 수 없음)
          </span>
        </label>
        {nothing && <p className="muted">지울 데이터가 없습니다.</p>}
        {!isAdmin && <p className="error">초기화는 관리자만 할 수 있습니다.</p>}
      </div>
    </Modal>
  );
}
