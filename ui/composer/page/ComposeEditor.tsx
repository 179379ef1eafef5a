// The editor column of the compose tab: the details of the picked tags of the
// open category and the resulting comment with its counter, checks and actions.
import type { RefObject } from 'react';
import { charCount, utf8ByteCount } from '../checks';
import { tagById } from '../phraseBank';
import type { CategoryId, CheckIssue } from '../types';
import type { ComposerStudent, StudentView, TagPick } from './state';
import { TagDetailPanel } from './TagDetailPanel';
import { ByteCounter, HighlightLegend, HighlightTextarea, IssueList } from './widgets';

/** An automatic polish of typed text, shown with a way back until the text changes again. */
export interface PolishMark {
  before: string;
  after: string;
  count: number;
  messages: string;
}

export function ComposeEditor({
  view,
  picked,
  category,
  focusTag,
  polish,
  issues,
  limit,
  canGoNext,
  textAreaRef,
  onFocusTag,
  onChangePick,
  onRemoveTag,
  onType,
  onLeaveText,
  onUndoPolish,
  onRevert,
  onShuffle,
  onCopy,
  onNext,
}: {
  view: StudentView;
  picked: readonly string[];
  category: CategoryId;
  focusTag: string | null;
  polish: PolishMark | null;
  issues: CheckIssue[];
  limit: number | null;
  canGoNext: boolean;
  textAreaRef: RefObject<HTMLTextAreaElement | null>;
  onFocusTag: (id: string) => void;
  onChangePick: (id: string, pick: TagPick) => void;
  onRemoveTag: (id: string) => void;
  onType: (text: string) => void;
  onLeaveText: () => void;
  onUndoPolish: () => void;
  onRevert: () => void;
  onShuffle: () => void;
  onCopy: () => void;
  onNext: () => void;
}) {
  const student: ComposerStudent = view.student;
  const pickedHere = picked.filter((id) => tagById(id)?.category === category);
  const polishShown = polish !== null && student.edited === polish.after;
  const autoFixed = view.composed.autoFixed ?? [];

  return (
    <>
      <section className="notes-panel notes-panel-detail">
        {pickedHere.length === 0 ? (
          <p className="notes-detail-empty">왼쪽 항목을 누르면 여기에서 사례 · 세부 모습을 고릅니다</p>
        ) : (
          pickedHere.map((id) => (
            <TagDetailPanel
              key={id}
              tag={tagById(id)!}
              pick={student.picks[id]}
              focused={focusTag === id}
              segment={view.composed.segments.find((s) => s.tagId === id)}
              onChange={(p) => onChangePick(id, p)}
              onRemove={() => onRemoveTag(id)}
              onFocus={() => onFocusTag(id)}
            />
          ))
        )}
      </section>

      <section className="notes-panel notes-result" aria-label="만든 문장">
        <div className="notes-result-head">
          <h2>행동특성 및 종합의견</h2>
          {view.shown.trim() !== '' && <HighlightLegend edited={student.edited !== null} />}
          {polishShown ? (
            <span className="auto-proof" title={polish!.messages}>
              ✔ 자동 다듬기 {polish!.count}곳{' '}
              <button type="button" className="btn-link" onClick={onUndoPolish}>
                되돌리기
              </button>
            </span>
          ) : (
            student.edited === null &&
            autoFixed.length > 0 && (
              <span className="auto-proof" title={autoFixed.map((f) => f.message).join('\n')}>
                ✔ 자동 다듬기 {autoFixed.length}곳
              </span>
            )
          )}
          <ByteCounter chars={charCount(view.shown)} bytes={utf8ByteCount(view.shown)} limit={limit} />
        </div>
        <HighlightTextarea
          id="notes-text"
          value={view.shown}
          composedText={view.composed.text}
          pieces={view.composed.pieces}
          focusTag={focusTag}
          placeholder="위에서 행동 특성을 고르면 여기 문장이 만들어집니다. 여기에서 직접 고쳐 쓸 수도 있습니다."
          onChange={onType}
          onBlur={onLeaveText}
          textareaRef={textAreaRef}
        />
        {student.edited !== null && picked.length > 0 && (
          <p className="notes-edited">
            고친 문장입니다 — 항목을 바꿔도 이 문장은 그대로입니다.{' '}
            <button type="button" id="notes-revert" className="btn-link" onClick={onRevert}>
              만든 문장으로 되돌리기
            </button>
          </p>
        )}
        <div className="notes-bottom-grid">
          <div className="notes-result-actions">
            <button
              type="button"
              id="notes-shuffle"
              className="btn-secondary"
              title="같은 항목으로 다른 문장 변주"
              disabled={student.edited !== null || picked.length === 0}
              onClick={onShuffle}
            >
              🔀 다시 섞기
            </button>
            <button type="button" id="notes-copy" className="btn-primary" disabled={view.shown.trim() === ''} onClick={onCopy}>
              📋 복사
            </button>
            <button type="button" id="notes-next" className="btn-secondary" disabled={!canGoNext} onClick={onNext}>
              다음 학생 ▶
            </button>
          </div>
          <div className="notes-result-issues">
            {(view.shown.trim() !== '' || (student.edited === null && view.composed.notes.length > 0)) && (
              <IssueList issues={issues} notes={student.edited === null ? view.composed.notes : []} />
            )}
          </div>
        </div>
      </section>
    </>
  );
}
