// The editor of one picked tag: its example, its details and its lead word,
// with a preview of the sentence it makes.
import { useEffect, useRef, useState } from 'react';
import type { ComposedSegment } from '../compose';
import { normalizeExample } from '../korean';
import { detailsOf, exampleKind, exampleKindLabels, leadWordsOf, suggestionsOf, type PhraseTag } from '../phraseBank';
import type { TagPick } from './state';
import { HighlightedText } from './widgets';

const MAX_EXAMPLE_INPUT = 30;

export function TagDetailPanel({
  tag,
  pick,
  focused,
  segment,
  onChange,
  onRemove,
  onFocus,
}: {
  tag: PhraseTag;
  pick: TagPick;
  focused: boolean;
  segment: ComposedSegment | undefined;
  onChange: (pick: TagPick) => void;
  onRemove: () => void;
  onFocus: () => void;
}) {
  const box = useRef<HTMLDivElement>(null);
  const [leadOpen, setLeadOpen] = useState(false);
  useEffect(() => {
    if (focused) box.current?.scrollIntoView?.({ block: 'nearest' });
  }, [focused]);

  const kind = exampleKind(tag);
  const kindInfo = exampleKindLabels[kind];
  const needsExample = tag.polarity === 'C' || tag.growth === true;
  const details = detailsOf(tag.id);
  const example = pick.example;
  const judged = example.trim() !== '' ? normalizeExample(example, kind) : null;

  const toggleDetail = (id: string) =>
    onChange({ ...pick, details: pick.details.includes(id) ? pick.details.filter((d) => d !== id) : [...pick.details, id] });

  return (
    <div
      ref={box}
      className={focused ? 'notes-detail on' : 'notes-detail'}
      data-tag={tag.id}
      onFocusCapture={onFocus}
      onMouseDownCapture={onFocus}
    >
      <div className="nd-head">
        <b>✓ {tag.label}</b>
        <span className="muted">세부 항목을 고를수록 학생마다 다른 문장이 됩니다</span>
        <button type="button" className="btn-link" onClick={onRemove}>
          이 항목 빼기
        </button>
      </div>

      {tag.placeholder && (
        <div className="nd-row">
          <span className="nd-k">
            {kindInfo.label}
            {needsExample && ' 꼭'}
          </span>
          <div className="nd-chips">
            {suggestionsOf(tag).map((s) => (
              <button
                key={s}
                type="button"
                className={example === s ? 'nd-chip on' : 'nd-chip'}
                onClick={() => onChange({ ...pick, example: example === s ? '' : s })}
              >
                {s}
              </button>
            ))}
            <input
              className="nd-input"
              value={example}
              maxLength={MAX_EXAMPLE_INPUT}
              placeholder={`직접 적기 — ${kindInfo.hint}`}
              aria-label={`${tag.label} ${kindInfo.label}`}
              onChange={(e) => onChange({ ...pick, example: e.target.value.slice(0, MAX_EXAMPLE_INPUT) })}
            />
          </div>
          {judged && !judged.ok && (
            <p className="nd-guard warn">⚠ 넣지 않았습니다{judged.problem ? ` — ${judged.problem}` : ' — 활동이나 대상 이름을 적어 주세요'}</p>
          )}
          {judged && judged.ok && judged.fixed.length > 0 && (
            <p className="nd-guard ok">
              ✓ '{judged.value}' 로 넣었습니다 ({judged.fixed.join(' · ')})
            </p>
          )}
        </div>
      )}

      {details.length > 0 && (
        <div className="nd-row">
          <span className="nd-k">{tag.polarity === 'C' ? '지도·연습' : '세부 모습'}</span>
          <div className="nd-chips">
            {details.map((d) => {
              const on = pick.details.includes(d.id);
              return (
                <button key={d.id} type="button" className={on ? 'nd-chip on' : 'nd-chip'} title={d.text} onClick={() => toggleDetail(d.id)}>
                  {on ? '✓ ' : '+ '}
                  {d.label}
                </button>
              );
            })}
          </div>
        </div>
      )}

      {pick.lead === '' && !leadOpen ? (
        <div className="nd-row">
          <button type="button" className="nd-more" onClick={() => setLeadOpen(true)}>
            더 자세히 ▸ <span className="muted">강조 말 (늘·특히·2학기에는 …)</span>
          </button>
        </div>
      ) : (
        <div className="nd-row">
          <span className="nd-k">강조</span>
          <div className="nd-chips">
            <button type="button" className={pick.lead === '' ? 'nd-chip on' : 'nd-chip'} onClick={() => onChange({ ...pick, lead: '' })}>
              없음
            </button>
            {leadWordsOf(tag).map((w) => (
              <button
                key={w}
                type="button"
                className={pick.lead === w ? 'nd-chip on' : 'nd-chip'}
                title="사실과 맞을 때만 고르세요"
                onClick={() => onChange({ ...pick, lead: pick.lead === w ? '' : w })}
              >
                {w}
              </button>
            ))}
          </div>
        </div>
      )}

      {segment && segment.pieces.length > 0 && (
        <div className="nd-preview">
          <span className="nd-k">이 항목 문장</span> <HighlightedText pieces={segment.pieces} focusTag={tag.id} />
        </div>
      )}
    </div>
  );
}
