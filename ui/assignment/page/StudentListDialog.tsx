// The students behind a number: who they are, where they went, and a way to
// pick one of them on the adjustment page.
import { Modal } from '../../shell/ui';
import type { StudentListRow } from '../verifyPage';

const ROW_TIP = '누르면 6단계 조정 화면에서 이 학생이 선택됩니다';

interface StudentListDialogProps {
  title: string;
  rows: readonly StudentListRow[];
  scoreUsed: boolean;
  onPick: (id: number) => void;
  onGoAll: () => void;
  onClose: () => void;
}

export function StudentListDialog({ title, rows, scoreUsed, onPick, onGoAll, onClose }: StudentListDialogProps) {
  return (
    <Modal
      title={`${title} — ${rows.length}명`}
      onClose={onClose}
      wide
      footer={
        <div className="verify-list-foot">
          <span className="muted">
            학생 줄을 누르면 <b>6단계 조정 화면</b>에서 그 학생이 선택됩니다.
          </span>
          <button type="button" className="btn-primary" id="verify-list-go" onClick={onGoAll}>
            조정 화면으로
          </button>
        </div>
      }
    >
      <div className="table-wrap tall">
        <table className="verify-table verify-list" id="verify-list">
          <thead>
            <tr>
              <th>현재반-번호</th>
              <th>이름</th>
              <th>성별</th>
              {scoreUsed && <th>성적</th>}
              <th>배정반</th>
              <th>전출</th>
              <th>균등1/2/3</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((r) => (
              <tr
                key={r.id}
                className="clickable"
                title={ROW_TIP}
                tabIndex={0}
                onClick={() => onPick(r.id)}
                onKeyDown={(e) => {
                  if (e.key === 'Enter') onPick(r.id);
                }}
              >
                <td>{r.label}</td>
                <td>
                  <b>{r.name}</b>
                </td>
                <td>{r.gender}</td>
                {scoreUsed && <td className="num">{r.score ?? ''}</td>}
                <td>{r.banName}</td>
                <td>{r.transfer}</td>
                <td>{r.equal}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </Modal>
  );
}
