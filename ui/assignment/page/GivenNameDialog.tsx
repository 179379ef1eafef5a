// Students who share a given name but not always a surname: where each of
// them went. For reference only; sharing a class is no failure here.
import type { GivenNameClash } from '../../engine/checks';
import { Modal } from '../../shell/ui';

export function GivenNameDialog({ clashes, onClose }: { clashes: readonly GivenNameClash[]; onClose: () => void }) {
  return (
    <Modal title="🔤 이름만 같은 학생 — 성을 뗀 이름 기준" onClose={onClose} wide>
      <p className="lead-note">
        이름 전체가 같은 학생(완전 동명이인)은 <b>반드시</b> 다른 반으로 나눕니다 — 그 성공·실패는 화면의 동명이인 표에
        있습니다. 성만 다르고 이름이 같은 학생은 배정 조건 가운데 가장 낮은 순위라 <b>자리가 있을 때만</b> 나누므로, 같은
        반이 되어도 실패가 아닙니다.
      </p>
      {clashes.length === 0 ? (
        <p className="empty">이름이 같은 학생이 없습니다.</p>
      ) : (
        <div className="table-wrap tall">
          <table className="verify-table" id="verify-given">
            <thead>
              <tr>
                <th>이름</th>
                <th>인원</th>
                <th>같은 반 겹침</th>
                <th>반별 배정</th>
              </tr>
            </thead>
            <tbody>
              {clashes.map((c) => (
                <tr key={c.given} className={c.clash > 0 ? 'row-warn' : undefined}>
                  <td>
                    {c.given}
                    {c.identical && (
                      <span className="chip chip-warn" title="전체 이름까지 같은 학생들 — 위 동명이인 표에도 있습니다">
                        {' 완전 동명이인'}
                      </span>
                    )}
                  </td>
                  <td className="num">{c.ids.length}명</td>
                  <td>
                    {c.clash > 0 ? (
                      <span className="badge badge-danger">{c.clash}건</span>
                    ) : (
                      <span className="badge badge-success">없음</span>
                    )}
                  </td>
                  <td>
                    {c.bans.map((b) => (
                      <span key={String(b.ban)} className={b.students.length > 1 && b.ban !== null ? 'verify-ban clash' : 'verify-ban'}>
                        <b>{b.banName}</b> {b.students.map((s) => `${s.label} ${s.name}`).join(' · ')}
                      </span>
                    ))}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </Modal>
  );
}
