// The per-class summary of a result: head counts before and after transfers,
// the average of the ordering criterion and the equal-spread points.
import type { ClassSummaryRow, ClassSummaryTotals } from '../../engine/checks';
import {
  averageCell,
  classListTitle,
  pointsCell,
  pointsTooltip,
  type AverageKind,
} from '../verifyPage';

const EQUAL_TIP = '점수 합 — 고 3점 · 중 2점 · 저 1점. 괄호는 고·중·저 인원';
const SUM_TIP = '균등 합계 — 생활지도 점수 + 학습지도 점수 + 특수교육 인원';

interface ClassSummaryTableProps {
  schoolYear: number;
  grade: number;
  rows: readonly ClassSummaryRow[];
  totals: ClassSummaryTotals;
  average: AverageKind | null;
  overQuota: (ban: number) => { count: number; names: string };
  onOpenClass: (title: string, ban: number) => void;
}

export function ClassSummaryTable({ schoolYear, grade, rows, totals, average, overQuota, onOpenClass }: ClassSummaryTableProps) {
  return (
    <div className="table-wrap verify-summary-wrap">
      <table className="verify-table verify-summary" id="verify-summary">
        <thead>
          <tr>
            <th rowSpan={2}>No</th>
            <th title="반편성 기준 학년도 (왼쪽 사이드바)">{schoolYear}</th>
            <th colSpan={3}>전출전 인원</th>
            <th colSpan={3}>전출 예정</th>
            <th colSpan={3}>전출후 예상 인원</th>
            {average === 'score' && <th title="전출 제외 학생의 성적 평균">반성적</th>}
            {average === 'birth' && (
              <th title="전출 제외 학생의 평균 생년월일 — 생년월일 기준으로 고르게 나뉘었는지 본다">평균</th>
            )}
            <th title={EQUAL_TIP}>균등배정1</th>
            <th title={EQUAL_TIP}>균등배정2</th>
            <th title="특수교육 대상 1명 = 1점">균등배정3</th>
            <th title={SUM_TIP}>균등배정</th>
          </tr>
          <tr>
            <th>배정학급</th>
            <th>남</th>
            <th>여</th>
            <th>계</th>
            <th>남</th>
            <th>여</th>
            <th title="정원외 관리 (미인정유학) 학생 수">정원외</th>
            <th>남</th>
            <th>여</th>
            <th>계</th>
            {average === 'score' && <th title="전출 제외 학생의 성적 평균">평균</th>}
            {average === 'birth' && (
              <th title="전출 제외 학생의 평균 생년월일 — 생년월일 기준으로 고르게 나뉘었는지 본다">생년월일</th>
            )}
            <th title={EQUAL_TIP}>
              생활지도 <span className="verify-unit">(점수)</span>
            </th>
            <th title={EQUAL_TIP}>
              학습지도 <span className="verify-unit">(점수)</span>
            </th>
            <th title="특수교육 대상 1명 = 1점">
              특수교육 <span className="verify-unit">(명)</span>
            </th>
            <th title={SUM_TIP}>1+2+3</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((r) => {
            const oq = overQuota(r.ban);
            const label = `${grade}-${r.banName}`;
            return (
              <tr key={r.ban} data-ban={r.ban}>
                <td className="num">{r.ban}</td>
                <td>
                  <button type="button" className="btn-link verify-class-link" onClick={() => onOpenClass(classListTitle(grade, r.banName), r.ban)}>
                    {label}
                  </button>
                </td>
                <td className="num">{r.m}</td>
                <td className="num">{r.f}</td>
                <td className="num strong">{r.total}</td>
                <td className="names">{r.transferMaleNames}</td>
                <td className="names">{r.transferFemaleNames}</td>
                <td className="num" title={oq.names || undefined}>
                  {oq.count > 0 ? oq.count : ''}
                </td>
                <td className="num">{r.mReal}</td>
                <td className="num">{r.fReal}</td>
                <td className="num strong">{r.totalReal}</td>
                {average && <td className="num">{averageCell(r, average)}</td>}
                <td className="num" title={pointsTooltip('생활지도', r.e1Pts, r.e1High, r.e1Mid, r.e1Low)}>
                  {pointsCell(r.e1Pts, r.e1High, r.e1Mid, r.e1Low)}
                </td>
                <td className="num" title={pointsTooltip('학습지도', r.e2Pts, r.e2High, r.e2Mid, r.e2Low)}>
                  {pointsCell(r.e2Pts, r.e2High, r.e2Mid, r.e2Low)}
                </td>
                <td className="num" title={`특수교육 ${r.e3}명 (1명 = 1점)`}>
                  {r.e3}
                </td>
                <td className="num strong" title={SUM_TIP}>
                  {r.ePts}
                </td>
              </tr>
            );
          })}
        </tbody>
        <tfoot>
          <tr>
            <td colSpan={2}>총계</td>
            <td className="num">{totals.m}</td>
            <td className="num">{totals.f}</td>
            <td className="num">{totals.total}</td>
            <td className="num">{totals.transferM}</td>
            <td className="num">{totals.transferF}</td>
            <td className="num">{totals.overQuota}</td>
            <td className="num">{totals.mReal}</td>
            <td className="num">{totals.fReal}</td>
            <td className="num">{totals.totalReal}</td>
            {average && <td className="num">{averageCell(totals, average)}</td>}
            <td className="num">{totals.e1Pts}</td>
            <td className="num">{totals.e2Pts}</td>
            <td className="num">{totals.e3}</td>
            <td className="num">{totals.ePts}</td>
          </tr>
        </tfoot>
      </table>
    </div>
  );
}
