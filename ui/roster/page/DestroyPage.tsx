// Deleting every stored thing of one school year and grade, after the user
// types the confirmation phrase.
import { useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { useSession } from '../../shell/session';
import { useToast } from '../../shell/ui';
import { destroyPhrase } from '../uploadPage';
import { useGradeWipe, type WipeLeftovers } from './useGradeWipe';
import { showsLeftovers, WipeLeftoversNotice } from './WipeLeftovers';
import './upload.css';

export function DestroyPage() {
  const { scope, settings, isAdmin } = useSession();
  const toast = useToast();
  const navigate = useNavigate();
  const { counts, running, wipe } = useGradeWipe();
  const { students, groups, configs, runs } = counts;
  const [typed, setTyped] = useState('');
  // After a wipe that left files behind: what was deleted and those files.
  const [done, setDone] = useState<{ students: number; left: WipeLeftovers } | null>(null);
  const phrase = destroyPhrase(scope.schoolYear, scope.grade);
  const canRun = typed === phrase && !running && isAdmin;

  const run = () =>
    wipe((r, left) => {
      toast.ok(`파기 완료 — 학생 ${r.students}명 및 관련 데이터 삭제`);
      if (showsLeftovers(left)) setDone({ students: r.students, left });
      else navigate('/dashboard');
    });

  if (done) {
    return (
      <div className="screen destroy">
        <section className="card" id="destroy-done">
          <h2>🗑 데이터 파기 (초기화)</h2>
          <p>
            파기 완료 — 학생 {done.students}명 및 관련 데이터 삭제 ({scope.schoolYear}년도 {scope.grade}학년)
          </p>
          <WipeLeftoversNotice left={done.left} />
          <div className="row">
            <button type="button" className="btn-primary" id="destroy-done-close" onClick={() => navigate('/dashboard')}>
              대시보드로
            </button>
          </div>
        </section>
      </div>
    );
  }

  return (
    <div className="screen destroy">
      <section className="card" id="destroy-card">
        <h2>🗑 데이터 파기 (초기화)</h2>
        <p>
          <b>
            {settings?.schoolName.trim() || '학교'} {scope.schoolYear}년도 {scope.grade}학년
          </b>{' '}
          범위의 아래 데이터를 <b className="text-danger">되돌릴 수 없게</b> 삭제합니다.
        </p>
        <ul id="destroy-counts">
          <li>학생 {students}명 (배정속성·확정 포함)</li>
          <li>비중복 학생그룹 {groups}건</li>
          <li>반배정 CASE 기준 {configs}건</li>
          <li>반배정 결과 이력 {runs}건</li>
        </ul>
        <p className="muted">
          <b>[파기]</b> 반배정 최종 완료 후 개인정보 보관 기간이 끝났을 때. <b>[초기화]</b> 테스트 후 처음부터 다시 할 때.
          <br />
          삭제 전에{' '}
          <button type="button" className="btn-link" onClick={() => navigate('/step5')}>
            5단계 결과보고서
          </button>
          와{' '}
          <button type="button" className="btn-link" onClick={() => navigate('/step7')}>
            7단계 통지표
          </button>
          를 받아 두었는지 확인하세요 — 이 둘이 남으면 작업은 끝난 것입니다. 다른 학년도·학년의 데이터는 영향이 없습니다.
        </p>
        <label className="field">
          <span className="field-label">
            확인 문구 입력: <code>{phrase}</code>
          </span>
          <input
            id="destroy-phrase"
            className="form-control"
            type="text"
            autoComplete="off"
            value={typed}
            disabled={!isAdmin}
            onChange={(e) => setTyped(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' && canRun) void run();
            }}
          />
        </label>
        {!isAdmin && (
          <p className="error" role="alert">
            파기는 관리자만 실행할 수 있습니다.
          </p>
        )}
        <div className="row">
          <button type="button" className="btn-secondary" onClick={() => navigate('/dashboard')}>
            취소
          </button>
          <button type="button" className="btn-danger" id="destroy-run" disabled={!canRun} onClick={() => void run()}>
            {running ? '파기 중…' : '▶ 파기 실행'}
          </button>
        </div>
      </section>
    </div>
  );
}
