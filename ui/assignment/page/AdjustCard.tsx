// A student card of the adjustment board. Cards are picked up by click, Enter
// or Space, moved by drag or (on the page) digit keys, edited by double click
// or F2; the arrow keys walk between cards. A card draws again only when what
// it shows changed; its tooltip is written when the pointer rests on it.
import { memo, type DragEvent, type KeyboardEvent } from 'react';
import type { EngineStudent } from '../../engine/input';
import { cardLabel, relationTags, transferBadge } from '../adjustPage';
import { DRAG_TYPE, swapDropId } from '../drag';

const cardId = (id: number) => `adj-card-${id}`;

/** What the cards call; the same object for the board's whole life. */
export interface BoardActions {
  select: (id: number) => void;
  edit: (id: number) => void;
  drop: (id: number, ban: number) => void;
  swap: (id: number) => void;
  tooltip: (s: EngineStudent) => string;
}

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

export function swapTitle(selected: EngineStudent, s: EngineStudent): string {
  const scores = selected.scoreTotal != null && s.scoreTotal != null ? ` (성적 ${selected.scoreTotal} ↔ ${s.scoreTotal})` : '';
  return `${selected.name} ↔ ${s.name} 맞바꾸기 — 성별·균등 속성이 같고 요청·그룹 문제가 없습니다${scores}`;
}

interface CardProps {
  s: EngineStudent;
  selected: boolean;
  /** Relation classes to the selected student ("rel-same rel-group"), '' when none. */
  rel: string;
  marked: boolean;
  spot: boolean;
  flash: boolean;
  /** The swap button's tooltip when the card is a suggested partner, else null. */
  swapTitle: string | null;
  /** The selected student, for a suggested card (a drop of its card swaps). */
  selectedId: number | null;
  rank: number | null;
  rankName: string | null;
  locked: boolean;
  actions: BoardActions;
}

export const Card = memo(function Card({ s, selected, rel, marked, spot, flash, swapTitle: swapText, selectedId, rank, rankName, locked, actions }: CardProps) {
  const badge = transferBadge(s);
  const suggested = swapText !== null;
  const classes = ['adj-card', `g-${s.gender}`];
  if (selected) classes.push('selected');
  if (badge) classes.push('transfer');
  if (spot) classes.push('spot');
  if (flash) classes.push('flash');
  if (suggested) classes.push('suggested');
  if (rel) classes.push(rel);
  // The tooltip is long to build for a thousand cards; it is written when wanted.
  const giveTitle = (e: { currentTarget: HTMLDivElement }) => {
    e.currentTarget.title = actions.tooltip(s);
  };
  return (
    <div className="adj-card-wrap">
      <div
        id={cardId(s.id)}
        className={classes.join(' ')}
        data-id={s.id}
        role="button"
        tabIndex={0}
        aria-pressed={selected}
        draggable={!locked}
        onMouseEnter={giveTitle}
        onFocus={giveTitle}
        onDragStart={(e: DragEvent) => {
          e.dataTransfer.setData(DRAG_TYPE, String(s.id));
          e.dataTransfer.setData('text/plain', String(s.id));
          e.dataTransfer.effectAllowed = 'move';
        }}
        onDragOver={(e) => {
          if (suggested && !locked && e.dataTransfer.types.includes(DRAG_TYPE)) e.preventDefault();
        }}
        onDrop={(e) => {
          if (!suggested || locked) return;
          e.preventDefault();
          e.stopPropagation();
          if (swapDropId(e.dataTransfer, selectedId) !== null) actions.swap(s.id);
        }}
        onClick={() => actions.select(s.id)}
        onDoubleClick={() => actions.edit(s.id)}
        onKeyDown={(e) => {
          if (e.key === 'Enter' || e.key === ' ') {
            e.preventDefault();
            actions.select(s.id);
          } else if (e.key === 'F2') {
            e.preventDefault();
            actions.edit(s.id);
          } else if (e.key.startsWith('Arrow')) walk(e);
        }}
      >
        <span className="adj-label">{cardLabel(s)}</span>
        <span className={marked ? 'adj-name marked' : 'adj-name'}>{s.name}</span>
        {(['same', 'diff', 'twin', 'group'] as const)
          .filter((r) => rel.includes(`rel-${r}`))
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
        {rank !== null && rankName && (
          <span className="adj-rank" title={`${rankName} (현재반 성별 기준)`}>
            {rank}
          </span>
        )}
        {suggested && (
          <span className="adj-spark" aria-label="교환 추천">
            ✦
          </span>
        )}
      </div>
      {suggested && (
        <button type="button" className="adj-swap" title={swapText} onClick={() => actions.swap(s.id)}>
          ⇄ 맞바꾸기
        </button>
      )}
    </div>
  );
});
