// One card of request or name checks: the figures in its header and one row
// per check, every student a link to the adjustment page.
import type { ReactNode } from 'react';
import type { CheckRow } from '../../engine/checks';
import { checkFigures, checkRowTarget } from '../verifyPage';

const GO_TIP = '6단계 조정 화면에서 이 학생을 봅니다';

interface CheckCardProps {
  id: string;
  title: string;
  icon: string;
  rows: readonly CheckRow[];
  subjectLabel: string;
  onGo: (studentId: number) => void;
  extra?: ReactNode;
  /** Lay out only the first rows (the figures still count them all). */
  limit?: number;
}

export function CheckCard({ id, title, icon, rows, subjectLabel, onGo, extra, limit }: CheckCardProps) {
  const fig = checkFigures(rows);
  const shown = limit === undefined ? rows : rows.slice(0, limit);
  return (
    <section className="card verify-check" id={id} aria-label={title}>
      <header className="verify-check-head">
        <span className="verify-check-title">
          <span aria-hidden="true">{icon}</span> {title} {fig.total}건 결과{' '}
          <span className="badge badge-success">성공 : {fig.ok}건</span>
          {fig.failed > 0 && (
            <>
              {' '}
              <span className="badge badge-danger">실패 : {fig.failed}건</span>
            </>
          )}
        </span>
        {extra}
      </header>
      <div className="table-wrap verify-check-body">
        <table className="verify-table">
          <thead>
            <tr>
              <th className="no-col">No</th>
              <th className="no-col">결과</th>
              <th>{subjectLabel}</th>
              <th>배정결과</th>
            </tr>
          </thead>
          <tbody>
            {rows.length === 0 ? (
              <tr className="empty-row">
                <td colSpan={4}>해당 없음</td>
              </tr>
            ) : (
              shown.map((row, i) => {
                const target = checkRowTarget(row);
                return (
                  <tr key={i} className={row.ok ? undefined : 'row-error'}>
                    <td className="num">{i + 1}</td>
                    <td>
                      <span className={row.ok ? 'badge badge-success' : 'badge badge-danger'}>{row.ok ? '성공' : '실패'}</span>
                    </td>
                    <td>
                      <button
                        type="button"
                        className="btn-link"
                        title={GO_TIP}
                        disabled={target === null}
                        onClick={() => target !== null && onGo(target)}
                      >
                        {row.subject}
                      </button>
                    </td>
                    <td>
                      {row.parts.map((p, j) => (
                        <span key={p.id}>
                          {j > 0 && ', '}
                          <button type="button" className="btn-link" title={GO_TIP} onClick={() => onGo(p.id)}>
                            {p.text}
                          </button>
                        </span>
                      ))}
                    </td>
                  </tr>
                );
              })
            )}
          </tbody>
        </table>
      </div>
    </section>
  );
}
