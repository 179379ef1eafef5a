// The board of the adjustment page: one column of student cards per class and
// the unplaced column; a column takes drops of cards.
import { memo } from 'react';
import type { EngineStudent } from '../../engine/input';
import type { SwapSuggestion } from '../../engine/moves';
import { columnStats, type BoardColumn } from '../adjustPage';
import { DRAG_TYPE, draggedId } from '../drag';
import { Card, swapTitle, type BoardActions } from './AdjustCard';

interface AdjustBoardProps {
  columns: BoardColumn[];
  selected: EngineStudent | null;
  relations: ReadonlyMap<number, string>;
  found: ReadonlySet<number>;
  spot: ReadonlySet<number>;
  flash: number | null;
  suggestions: ReadonlyMap<number, SwapSuggestion>;
  ranks: ReadonlyMap<number, number>;
  rankName: string | null;
  locked: boolean;
  actions: BoardActions;
}

export function AdjustBoard(props: AdjustBoardProps) {
  return (
    <div className="adj-board" id="adj-board" tabIndex={0} aria-label="반 칸 — 화살표 키로 넘겨 봅니다">
      {props.columns.map((col) => (
        <Column key={col.ban ?? 'none'} col={col} {...props} />
      ))}
    </div>
  );
}

function Column({ col, selected, relations, found, spot, flash, suggestions, ranks, rankName, locked, actions }: AdjustBoardProps & { col: BoardColumn }) {
  const placed = col.ban !== null;
  return (
    <section
      className={placed ? 'adj-col' : 'adj-col adj-col-none'}
      data-ban={col.ban ?? ''}
      aria-label={placed ? `${col.name}반` : '미배정'}
      onDragOver={(e) => {
        if (placed && !locked && e.dataTransfer.types.includes(DRAG_TYPE)) e.preventDefault();
      }}
      onDrop={(e) => {
        e.preventDefault();
        const id = draggedId(e.dataTransfer);
        if (id !== null && col.ban !== null && !locked) actions.drop(id, col.ban);
      }}
    >
      <ColumnHead col={col} />
      <div className="adj-col-cards">
        {col.students.map((s) => {
          const suggestion = suggestions.get(s.id);
          const rank = ranks.get(s.id);
          const isSelected = selected?.id === s.id;
          return (
            <Card
              key={s.id}
              s={s}
              selected={isSelected}
              rel={placed ? (relations.get(s.id) ?? '') : ''}
              marked={found.has(s.id) || (selected !== null && !isSelected && selected.name === s.name)}
              spot={spot.has(s.id)}
              flash={flash === s.id}
              swapTitle={suggestion && selected ? swapTitle(selected, s) : null}
              selectedId={suggestion ? (selected?.id ?? null) : null}
              rank={rank !== undefined && rankName ? rank : null}
              rankName={rankName}
              locked={locked}
              actions={actions}
            />
          );
        })}
      </div>
    </section>
  );
}

const ColumnHead = memo(function ColumnHead({ col }: { col: BoardColumn }) {
  if (col.ban === null) {
    return (
      <header className="adj-col-head">
        <strong className="adj-col-name">미배정</strong>
        <span className="adj-col-count">{col.students.length}명</span>
      </header>
    );
  }
  const st = columnStats(col.students);
  return (
    <header className="adj-col-head">
      <strong className="adj-col-name">{col.name}</strong>
      <span className="adj-col-count" title={`남 ${st.m} + 여 ${st.f} = 전출 제외 전체 ${st.total}`}>
        <span className="g-M">{st.m}</span>+<span className="g-F">{st.f}</span>={st.total}
      </span>
      <span className="adj-col-attrs">
        <span className="adj-attr adj-guide" title={`생활지도 점수 합계 (대상 ${st.guideCount}명)`}>
          {st.guide}
        </span>
        <span className="adj-attr adj-study" title={`학습지도 점수 합계 (대상 ${st.studyCount}명)`}>
          {st.study}
        </span>
        <span className="adj-attr adj-special" title="특수교육 대상 인원">
          {st.special}
        </span>
      </span>
    </header>
  );
});
