// Previous class against new class: boys, girls and all of the regular
// students, every number opening the list of those students.
import type { PrevClassSpreadTable } from '../../engine/checks';
import { spreadGradeCell, type SpreadWhich } from '../verifyPage';

interface SpreadTableProps {
  grade: number;
  classNames: readonly string[];
  table: PrevClassSpreadTable;
  onOpen: (prevClass: number | null, prevLabel: string, ban: number, which: SpreadWhich) => void;
}

const WHICH: readonly SpreadWhich[] = ['M', 'F', 'all'];

export function SpreadTable({ grade, classNames, table, onOpen }: SpreadTableProps) {
  const shade = (i: number) => (i % 2 === 1 ? 'shade' : undefined);
  return (
    <div className="table-wrap verify-spread-wrap">
      <table className="verify-table verify-spread" id="verify-spread">
        <thead>
          <tr>
            <th rowSpan={2}>현재학년</th>
            <th rowSpan={2}>현재반</th>
            {classNames.map((name, i) => (
              <th key={i} colSpan={3} className={shade(i)}>
                {name}
              </th>
            ))}
          </tr>
          <tr>
            {classNames.map((_, i) =>
              ['남', '여', '계'].map((w) => (
                <th key={`${i}-${w}`} className={shade(i)}>
                  {w}
                </th>
              )),
            )}
          </tr>
        </thead>
        <tbody>
          {table.rows.map((row) => (
            <tr key={String(row.prevClass)}>
              <td>{spreadGradeCell(grade)}</td>
              <td>{row.prevClassLabel}</td>
              {row.cells.map((cell, i) =>
                WHICH.map((which, j) => (
                  <td key={`${i}-${which}`} className={['num', shade(i)].filter(Boolean).join(' ')}>
                    <button
                      type="button"
                      className={cell[j] === 0 ? 'btn-link verify-zero' : 'btn-link'}
                      onClick={() => onOpen(row.prevClass, row.prevClassLabel, i + 1, which)}
                    >
                      {cell[j]}
                    </button>
                  </td>
                )),
              )}
            </tr>
          ))}
        </tbody>
        <tfoot>
          <tr>
            <td colSpan={2}>계</td>
            {table.totals.map((cell, i) =>
              cell.map((n, j) => (
                <td key={`${i}-${j}`} className={['num', shade(i)].filter(Boolean).join(' ')}>
                  {n}
                </td>
              )),
            )}
          </tr>
        </tfoot>
      </table>
    </div>
  );
}
