// The board of the adjustment page: one column of student cards per class and
// the unplaced column. Cards are picked up by click, Enter or Space, moved by
// drag or (on the page) digit keys, edited by double click or F2; the arrow
// keys walk between cards.
import type { DragEvent, KeyboardEvent } from 'react';
import type { BanGroup } from '../../api/types';
import type { EngineStudent } from '../../engine/input';
import type { SwapSuggestion } from '../../engine/moves';
import {
  cardLabel,
  cardTooltip,
  columnStats,
  relationTags,
  relationsTo,
  transferBadge,
} from '../adjust';

const DRAG_TYPE = 'application/x-corvilex-student';

export interface BoardColumn {
  /** Class number, or null for the unplaced column. */
  ban: number | null;
  name: string;
  students: EngineStudent[];
}

interface AdjustBoardProps {
  columns: BoardColumn[];
  byId: ReadonlyMap<number, EngineStudent>;
  groups: readonly BanGroup[];
  selected: EngineStudent | null;
  found: ReadonlySet<number>;
  spot: ReadonlySet<number>;
  flash: number | null;
  suggestions: ReadonlyMap<number, SwapSuggestion>;
  ranks: ReadonlyMap<number, number>;
  rankName: string | null;
  locked: boolean;
  onSelect: (id: number) => void;
  onEdit: (id: number) => void;
  onDrop: (id: number, ban: number) => void;
  onSwap: (id: number) => void;
}

const cardId = (id: number) => `adj-card-${id}`;

/** Focus the card at the same height in a neighbouring column, or the next card in this one. */
function walk(e: KeyboardEvent<HTMLDivElement>) {
  const card = e.currentTarget;
  const column = card.closest('.adj-col');
  if (!column) return;
  const inColumn = [...column.querySelectorAll<HTMLElement>('.adj-card')];
  const i = inColumn.indexOf(card);
  let target: HTMLElement | undefined;
  if (e.key === 'ArrowDown') target = inColumn[i + 1];
  else if (e.key === 'ArrowUp') target = inColumn[i - 1];
  else {
    const cols = [...(column.parentElement?.querySelectorAll<HTMLElement>('.adj-col') ?? [])];
    let j = cols.indexOf(column as HTMLElement);
    for (;;) {
      j += e.key === 'ArrowRight' ? 1 : -1;
      if (j < 0 || j >= cols.length) break;
      const cards = [...cols[j].querySelectorAll<HTMLElement>('.adj-card')];
      if (cards.length > 0) {
        target = cards[Math.min(i, cards.length - 1)];
        break;
      }
    }
  }
  if (target) {
    e.preventDefault();
    target.focus();
    target.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }
}

export function AdjustBoard(props: AdjustBoardProps) {
  const { columns, locked } = props;
  const draggedId = (e: DragEvent) => {
    const text = e.dataTransfer.getData(DRAG_TYPE) || e.dataTransfer.getData('text/plain');
    const id = Number(text);
    return Number.isInteger(id) && id > 0 ? id : null;
  };
  return (
    <div className="adj-board" id="adj-board" tabIndex={0} aria-label="반 칸 — 화살표 키로 넘겨 봅니다">
      {columns.map((col) => {
        const st = columnStats(col.students);
        return (
          <section
            key={col.ban ?? 'none'}
            className={col.ban === null ? 'adj-col adj-col-none' : 'adj-col'}
            data-ban={col.ban ?? ''}
            aria-label={col.ban === null ? '미배정' : `${col.name}반`}
            onDragOver={(e) => {
              if (col.ban !== null && !locked && e.dataTransfer.types.includes(DRAG_TYPE)) e.preventDefault();
            }}
            onDrop={(e) => {
              e.preventDefault();
              const id = draggedId(e);
              if (id !== null && col.ban !== null && !locked) props.onDrop(id, col.ban);
            }}
          >
            <header className="adj-col-head">
              <strong className="adj-col-name">{col.ban === null ? '미배정' : `${col.name}`}</strong>
              {col.ban === null ? (
                <span className="adj-col-count">{col.students.length}명</span>
              ) : (
                <>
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
                </>
              )}
            </header>
            <div className="adj-col-cards">
              {col.students.map((s) => (
                <Card key={s.id} s={s} column={col} props={props} />
              ))}
            </div>
          </section>
        );
      })}
    </div>
  );
}

function Card({ s, column, props }: { s: EngineStudent; column: BoardColumn; props: AdjustBoardProps }) {
  const { locked, selected } = props;
  const isSelected = selected?.id === s.id;
  const rel = selected && column.ban !== null ? relationsTo(s, selected, props.groups) : [];
  const suggestion = props.suggestions.get(s.id);
  const badge = transferBadge(s);
  const rank = props.ranks.get(s.id);
  const classes = ['adj-card', `g-${s.gender}`];
  if (isSelected) classes.push('selected');
  if (badge) classes.push('transfer');
  if (props.spot.has(s.id)) classes.push('spot');
  if (props.flash === s.id) classes.push('flash');
  if (suggestion) classes.push('suggested');
  for (const r of rel) classes.push(`rel-${r}`);
  const nameMarked = props.found.has(s.id) || (selected !== null && !isSelected && selected.name === s.name);
  return (
    <div className="adj-card-wrap">
      <div
        id={cardId(s.id)}
        className={classes.join(' ')}
        data-id={s.id}
        role="button"
        tabIndex={0}
        aria-pressed={isSelected}
        title={cardTooltip(s, props.byId, rank, props.rankName ?? '성적순위')}
        draggable={!locked}
        onDragStart={(e) => {
          e.dataTransfer.setData(DRAG_TYPE, String(s.id));
          e.dataTransfer.setData('text/plain', String(s.id));
          e.dataTransfer.effectAllowed = 'move';
        }}
        onDragOver={(e) => {
          if (suggestion && !locked && e.dataTransfer.types.includes(DRAG_TYPE)) e.preventDefault();
        }}
        onDrop={(e) => {
          if (!suggestion || locked) return;
          e.preventDefault();
          e.stopPropagation();
          const text = e.dataTransfer.getData(DRAG_TYPE);
          if (selected && Number(text) === selected.id) props.onSwap(s.id);
        }}
        onClick={() => props.onSelect(s.id)}
        onDoubleClick={() => props.onEdit(s.id)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' || e.key === ' ') {
            e.preventDefault();
            props.onSelect(s.id);
          } else if (e.key === 'F2') {
            e.preventDefault();
            props.onEdit(s.id);
          } else if (e.key.startsWith('Arrow')) walk(e);
        }}
      >
        <span className="adj-label">{cardLabel(s)}</span>
        <span className={nameMarked ? 'adj-name marked' : 'adj-name'}>{s.name}</span>
        {rel
          .filter((r): r is 'same' | 'diff' | 'twin' | 'group' => r in relationTags)
          .map((r) => (
            <span key={r} className="adj-rel" title={relationTags[r].label} aria-label={relationTags[r].label}>
              {relationTags[r].icon}
            </span>
          ))}
        {s.guideScore > 0 && (
          <span className="adj-attr adj-guide" title={`균등1 생활지도 ${s.guideScore}점 ${s.guideNote ?? ''}`}>
            생{s.guideScore}
          </span>
        )}
        {s.studyScore > 0 && (
          <span className="adj-attr adj-study" title={`균등2 학습지도 ${s.studyScore}점 ${s.studyNote ?? ''}`}>
            학{s.studyScore}
          </span>
        )}
        {s.specialEdu && (
          <span className="adj-attr adj-special" title={`균등3 특수교육 ${s.specialNote ?? ''}`}>
            특
          </span>
        )}
        {badge && (
          <span className="adj-attr adj-transfer" title={s.transferType ?? ''}>
            {badge}
          </span>
        )}
        {rank !== undefined && props.rankName && (
          <span className="adj-rank" title={`${props.rankName} (현재반 성별 기준)`}>
            {rank}
          </span>
        )}
        {suggestion && (
          <span className="adj-spark" aria-label="교환 추천">
            ✦
          </span>
        )}
      </div>
      {suggestion && selected && (
        <button
          type="button"
          className="adj-swap"
          title={`${selected.name} ↔ ${s.name} 맞바꾸기 — 성별·균등 속성이 같고 요청·그룹 문제가 없습니다${
            selected.scoreTotal != null && s.scoreTotal != null ? ` (성적 ${selected.scoreTotal} ↔ ${s.scoreTotal})` : ''
          }`}
          onClick={() => props.onSwap(s.id)}
        >
          ⇄ 맞바꾸기
        </button>
      )}
    </div>
  );
}
