// The spread card under the board: per previous class, how many boys, girls
// and students in all each class holds; each number spotlights those students.
import { memo, useState } from 'react';
import type { PrevClassSpreadRow, PrevClassSpreadTable } from '../../engine/checks';
import { spotlightKey, type SpotWhich } from '../adjustPage';

interface AdjustSpreadProps {
  table: PrevClassSpreadTable;
  names: readonly string[];
  activeKey: string | null;
  onSpot: (prevClass: number | null, prevLabel: string, ban: number, which: SpotWhich) => void;
}

export const AdjustSpread = memo(function AdjustSpread({ table, names, activeKey, onSpot }: AdjustSpreadProps) {
  const [shown, setShown] = useState(true);
  return (
    <section className="card adj-spread">
      <div className="card-head">
        <h2>
          📈 남녀 학생별 배정 현황 <span className="chip chip-neutral">전출 후</span>{' '}
          <span className="muted small">숫자를 누르면 그 학생들이 위 반 칸에 표시됩니다 (다음에 어디든 누르면 사라짐)</span>
        </h2>
        <button type="button" className="btn-small" onClick={() => setShown((v) => !v)}>
          {shown ? '▼ 숨기기' : '▲ 펼치기'}
        </button>
      </div>
      {shown && (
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
              <tr>{names.map((_, i) => ['남', '여', '계'].map((w) => <th key={`${i}${w}`}>{w}</th>))}</tr>
            </thead>
            <tbody>
              {table.rows.map((row) => (
                <SpreadRow key={String(row.prevClass)} row={row} activeKey={activeKey} onSpot={onSpot} />
              ))}
            </tbody>
          </table>
        </div>
      )}
    </section>
  );
});

interface SpreadRowProps {
  row: PrevClassSpreadRow;
  activeKey: string | null;
  onSpot: AdjustSpreadProps['onSpot'];
}

/** A row draws again only when one of its numbers changed or the spotlight came to or left it. */
const sameRow = (a: SpreadRowProps, b: SpreadRowProps) =>
  a.onSpot === b.onSpot &&
  a.row.prevClassLabel === b.row.prevClassLabel &&
  a.row.cells.length === b.row.cells.length &&
  a.row.cells.every((c, i) => c[0] === b.row.cells[i][0] && c[1] === b.row.cells[i][1] && c[2] === b.row.cells[i][2]) &&
  (a.activeKey === b.activeKey || !(rowHas(a.row, a.activeKey) || rowHas(b.row, b.activeKey)));

const rowHas = (row: PrevClassSpreadRow, key: string | null) => key !== null && key.startsWith(`${row.prevClass ?? ''}|`);

const SpreadRow = memo(function SpreadRow({ row, activeKey, onSpot }: SpreadRowProps) {
  return (
    <tr>
      <td>{row.prevClassLabel}</td>
      {row.cells.map((cell, i) =>
        (['M', 'F', 'ALL'] as const).map((which, j) => (
          <td key={`${i}${which}`} className="num">
            <button
              type="button"
              className={activeKey === spotlightKey(row.prevClass, i + 1, which) ? 'btn-link adj-spot-num active' : 'btn-link adj-spot-num'}
              title="누르면 이 학생들을 위 반 칸에 표시합니다 — 다음에 어디든 누르면 사라집니다"
              onClick={() => onSpot(row.prevClass, row.prevClassLabel, i + 1, which)}
            >
              {cell[j]}
            </button>
          </td>
        )),
      )}
    </tr>
  );
}, sameRow);
