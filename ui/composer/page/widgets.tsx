// Display pieces both composer tabs use: the issue list, the byte counter and
// the highlighted comment text.
import { useRef, type ReactNode, type Ref } from 'react';
import type { ComposeNote } from '../compose';
import type { CheckIssue, TextPiece, TextPieceKind } from '../types';

const ISSUE_ICON = { error: '⛔', warn: '⚠', info: 'ℹ' } as const;

export function IssueList({ issues, notes = [], compact = false }: { issues: readonly CheckIssue[]; notes?: readonly ComposeNote[]; compact?: boolean }) {
  if (issues.length === 0 && notes.length === 0) return <p className="notes-issues notes-clean">✓ 점검에 걸린 것이 없습니다</p>;
  return (
    <ul className={compact ? 'notes-issues compact' : 'notes-issues'}>
      {notes.map((n, i) => (
        <li key={`n${i}`} className="lvl-info">
          <span className="ico" aria-hidden="true">
            ✎
          </span>
          <span className="txt">{n.message}</span>
        </li>
      ))}
      {issues.map((x, i) => (
        <li key={`i${i}`} className={`lvl-${x.level}`}>
          <span className="ico" aria-hidden="true">
            {ISSUE_ICON[x.level]}
          </span>
          <span className="txt">{x.message}</span>
          {x.hit && (
            <>
              {' '}
              <mark className="fill">{x.hit}</mark>
            </>
          )}
          {!compact && x.ref && <small className="ref">{x.ref}</small>}
        </li>
      ))}
    </ul>
  );
}

const grouped = (n: number) => n.toLocaleString('ko-KR');

export function ByteCounter({ chars, bytes, limit }: { chars: number; bytes: number; limit: number | null }) {
  const over = limit !== null && bytes > limit;
  return (
    <span className={over ? 'notes-counter over' : 'notes-counter'}>
      {grouped(chars)}자 · {grouped(bytes)}바이트{limit !== null && ` / ${grouped(limit)}`}
    </span>
  );
}

interface Mark {
  text: string;
  kind: TextPieceKind;
  tagId?: string;
}

function mergeRuns(pieces: readonly Mark[]): Mark[] {
  const out: Mark[] = [];
  for (const p of pieces) {
    const last = out[out.length - 1];
    if (last && last.kind === p.kind && last.tagId === p.tagId) last.text += p.text;
    else out.push({ ...p });
  }
  return out;
}

function renderMarks(marks: readonly Mark[], focusTag: string | null): ReactNode[] {
  return mergeRuns(marks).map((m, i) => {
    if (m.kind === 'block') return <span key={i}>{m.text}</span>;
    const cls = `hl-${m.kind}${focusTag !== null && m.tagId === focusTag ? ' hl-focus' : ''}`;
    return (
      <span key={i} className={cls}>
        {m.text}
      </span>
    );
  });
}

export function HighlightedText({ pieces, focusTag = null }: { pieces: readonly TextPiece[]; focusTag?: string | null }) {
  return <>{renderMarks(pieces, focusTag)}</>;
}

/**
 * The pieces of an edited text: every occurrence of the composed example,
 * detail and lead texts (longest first, no overlaps) keeps its kind; the rest
 * is plain.
 */
function marksInEditedText(text: string, pieces: readonly TextPiece[]): Mark[] {
  const wanted = new Map<string, TextPiece>();
  for (const p of pieces) {
    if (p.kind !== 'example' && p.kind !== 'detail' && p.kind !== 'lead') continue;
    const t = p.text.trim();
    if ([...t].length >= 2 && !wanted.has(t)) wanted.set(t, p);
  }
  const found: { start: number; end: number; piece: TextPiece }[] = [];
  for (const [t, piece] of [...wanted].sort((a, b) => b[0].length - a[0].length)) {
    for (let at = text.indexOf(t); at !== -1; at = text.indexOf(t, at + 1)) {
      const end = at + t.length;
      if (found.some((f) => at < f.end && end > f.start)) continue;
      found.push({ start: at, end, piece });
    }
  }
  found.sort((a, b) => a.start - b.start);
  const marks: Mark[] = [];
  let pos = 0;
  for (const f of found) {
    if (f.start > pos) marks.push({ text: text.slice(pos, f.start), kind: 'block' });
    marks.push({ text: text.slice(f.start, f.end), kind: f.piece.kind, tagId: f.piece.tagId });
    pos = f.end;
  }
  if (pos < text.length) marks.push({ text: text.slice(pos), kind: 'block' });
  return marks;
}

export function HighlightTextarea({
  id,
  value,
  composedText,
  pieces,
  focusTag,
  placeholder,
  onChange,
  onBlur,
  textareaRef,
}: {
  id: string;
  value: string;
  composedText: string;
  pieces: readonly TextPiece[];
  focusTag: string | null;
  placeholder: string;
  onChange: (text: string) => void;
  onBlur: () => void;
  textareaRef: Ref<HTMLTextAreaElement>;
}) {
  const back = useRef<HTMLDivElement>(null);
  const marks = value === composedText ? pieces : marksInEditedText(value, pieces);
  return (
    <div className="hl-wrap">
      <div className="hl-back" ref={back} aria-hidden="true">
        {renderMarks(marks, focusTag)}
        {'\n'}
      </div>
      <textarea
        id={id}
        ref={textareaRef}
        className="hl-input"
        value={value}
        placeholder={placeholder}
        spellCheck={false}
        onChange={(e) => onChange(e.target.value)}
        onBlur={onBlur}
        onScroll={(e) => {
          if (back.current) back.current.scrollTop = e.currentTarget.scrollTop;
        }}
      />
    </div>
  );
}

export function HighlightLegend({ edited }: { edited: boolean }) {
  return (
    <p className="hl-legend">
      <span className="hl-example">사례</span> <span className="hl-detail">세부 모습</span> <span className="hl-lead">강조</span>{' '}
      <span className="hl-focus-sample">밑줄</span> = 지금 연 항목{edited && ' · 고친 글에서는 찾은 자리만 칠합니다'}
    </p>
  );
}
