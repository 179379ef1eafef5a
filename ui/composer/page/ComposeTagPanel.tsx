// The tag panel of the compose tab: the open student's picked tags, the
// category tabs and the tags of the open category.
import { useState } from 'react';
import {
  categoryPickHints,
  categoryShortLabels,
  categoryTabLabels,
  frequentTags,
  growthGroupOf,
  growthGroups,
  noteCategories,
  phraseTags,
  tagById,
  type PhraseTag,
} from '../phraseBank';
import type { CategoryId } from '../types';
import { studentLabel, type ComposerStudent } from './state';

const CATEGORY_CLASS: Record<CategoryId, string> = {
  ATTITUDE: 'cat-attitude',
  SOCIAL: 'cat-social',
  CHARACTER: 'cat-character',
  ARTS: 'cat-arts',
  GROWTH: 'cat-growth',
  CLOSING: 'cat-closing',
};

const tagsOf = (cat: CategoryId) => phraseTags.filter((t) => t.category === cat);

export function ComposeTagPanel({
  student,
  picked,
  category,
  focusTag,
  onOpenCategory,
  onShowPick,
  onClickTag,
  onRemoveTag,
  onClear,
}: {
  student: ComposerStudent;
  picked: readonly string[];
  category: CategoryId;
  focusTag: string | null;
  onOpenCategory: (cat: CategoryId) => void;
  onShowPick: (cat: CategoryId, id: string) => void;
  onClickTag: (id: string) => void;
  onRemoveTag: (id: string) => void;
  onClear: () => void;
}) {
  const [expanded, setExpanded] = useState<Partial<Record<CategoryId, boolean>>>({});

  const tagButton = (t: PhraseTag) => {
    const pick = student.picks[t.id];
    const n = pick ? pick.details.length + (pick.example.trim() !== '' ? 1 : 0) + (pick.lead !== '' ? 1 : 0) : 0;
    const cat = t.category;
    return (
      <button
        key={t.id}
        type="button"
        className={`note-tag ${CATEGORY_CLASS[cat]}${pick ? ' on' : ''}${focusTag === t.id ? ' focus' : ''}${t.growth ? ' growth' : ''}`}
        aria-pressed={pick !== undefined}
        data-tag={t.id}
        title={focusTag === t.id ? '한 번 더 누르면 뺍니다' : t.blocks[0].base}
        onClick={() => onClickTag(t.id)}
      >
        {pick && '✓ '}
        {t.label}
        {n > 0 && <span className="plus">+{n}</span>}
      </button>
    );
  };

  const tagPanel = () => {
    const cat = noteCategories.find((c) => c.id === category)!;
    const head = (
      <p className="notes-cat-hint">
        <b>{categoryPickHints[category]}</b> · {cat.hint}
      </p>
    );
    if (category === 'GROWTH') {
      return (
        <>
          {head}
          <div className="notes-growth-groups">
            {growthGroups.map((g) => (
              <div key={g.id} className={`ng-group sub-${g.id.toLowerCase()}`}>
                <span className="ng-label">{g.label}</span>
                <div className="notes-chips">{tagsOf('GROWTH').filter((t) => growthGroupOf(t.id) === g.id).map(tagButton)}</div>
              </div>
            ))}
          </div>
        </>
      );
    }
    const all = tagsOf(category);
    const isOpen = expanded[category] === true;
    const visible = isOpen ? all : all.filter((t) => frequentTags.includes(t.id) || t.id in student.picks);
    const hidden = all.length - visible.length;
    return (
      <>
        {head}
        <div className="notes-chips">
          {visible.map(tagButton)}
          {(hidden > 0 || isOpen) && (
            <button type="button" className="note-more" onClick={() => setExpanded((x) => ({ ...x, [category]: !isOpen }))}>
              {isOpen ? '접기' : `더 보기 +${hidden}`}
            </button>
          )}
        </div>
      </>
    );
  };

  return (
    <section className="notes-panel notes-panel-tags notes-tags" aria-label="행동 특성 고르기">
      <div className="notes-tags-head">
        <h2 id="notes-current">{studentLabel(student)}</h2>
        <div className="notes-picked">
          {picked.length === 0 ? (
            <span className="notes-picked-empty">아래 영역 탭에서 항목을 고르세요 — 영역마다 1~2개면 충분합니다</span>
          ) : (
            picked.map((id) => {
              const t = tagById(id)!;
              const p = student.picks[id];
              return (
                <span key={id} className={`note-tag on ${CATEGORY_CLASS[t.category]}`}>
                  <button type="button" className="picked-main" onClick={() => onShowPick(t.category, id)}>
                    <span className="chip">{categoryShortLabels[t.category]}</span> {t.label}
                    {p.example.trim() !== '' && ` · ${p.example}`}
                    {p.details.length > 0 && ` +${p.details.length}`}
                  </button>
                  <button type="button" className="picked-x" aria-label={`${t.label} 빼기`} onClick={() => onRemoveTag(id)}>
                    ✕
                  </button>
                </span>
              );
            })
          )}
        </div>
        <button type="button" id="notes-clear" className="btn-link" disabled={picked.length === 0 && student.edited === null} onClick={onClear}>
          모두 지우기
        </button>
      </div>
      <div className="notes-cats" role="tablist" aria-label="영역">
        {noteCategories.map((c) => {
          const count = picked.filter((id) => tagById(id)?.category === c.id).length;
          return (
            <button
              key={c.id}
              type="button"
              role="tab"
              aria-selected={category === c.id}
              className={`ntab ${CATEGORY_CLASS[c.id]}${category === c.id ? ' on' : ''}${count > 0 ? ' has' : ''}`}
              title={`${c.label} — ${c.hint}`}
              onClick={() => onOpenCategory(c.id)}
            >
              <span className="ntab-label">{categoryTabLabels[c.id]}</span>
              {count > 0 && <span className="n">{count}</span>}
            </button>
          );
        })}
      </div>
      <div className={`notes-tags-body ${CATEGORY_CLASS[category]}`}>{tagPanel()}</div>
    </section>
  );
}
