// The search box of the adjustment page: a name part or a number label, up to
// ten matches with the class each is in now; arrows, Enter and Escape work in
// the box, Ctrl+F and / jump into it.
import { useEffect, useRef, useState } from 'react';
import { findStudents, type FinderItem } from '../finder';
import { isTypingTarget } from '../adjustPage';

interface StudentFinderProps {
  items: readonly FinderItem[];
  onPick: (id: number) => void;
  onQuery?: (query: string) => void;
  clearSignal?: unknown;
}

const SHOWN = 10;

export function StudentFinder({ items, onPick, onQuery, clearSignal }: StudentFinderProps) {
  const [query, setQuery] = useState('');
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const box = useRef<HTMLDivElement>(null);
  const reportQuery = useRef(onQuery);
  reportQuery.current = onQuery;

  useEffect(() => reportQuery.current?.(query), [query]);
  useEffect(() => {
    if (clearSignal) {
      setQuery('');
      setOpen(false);
    }
  }, [clearSignal]);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && !e.altKey && (e.key === 'f' || e.key === 'F')) {
        e.preventDefault();
        input.current?.focus();
        input.current?.select();
      } else if (e.key === '/' && !e.ctrlKey && !e.metaKey && !e.altKey && !isTypingTarget(document.activeElement)) {
        e.preventDefault();
        input.current?.focus();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const matches = findStudents(query, items, SHOWN);
  const pick = (item: FinderItem | undefined) => {
    if (!item) return;
    onPick(item.student.id);
    setOpen(false);
    input.current?.blur();
  };
  const clear = () => {
    setQuery('');
    setOpen(false);
  };

  return (
    <div
      className="stu-find"
      ref={box}
      onBlur={(e) => {
        if (!box.current?.contains(e.relatedTarget as Node | null)) setOpen(false);
      }}
    >
      <span className="stu-find-ico" aria-hidden="true">
        🔎
      </span>
      <input
        ref={input}
        id="stu-find"
        type="text"
        placeholder="학생 찾기"
        aria-label="학생 찾기 — 이름 또는 2-13"
        title="이름 일부나 2-13 (현재반-번호). 맞는 학생 이름이 반 칸에서 노랗게 표시됩니다 · Ctrl+F 또는 /"
        autoComplete="off"
        value={query}
        onChange={(e) => {
          setQuery(e.target.value);
          setOpen(true);
          setActive(0);
        }}
        onFocus={() => setOpen(true)}
        onKeyDown={(e) => {
          if (e.key === 'ArrowDown') {
            e.preventDefault();
            setActive((i) => Math.min(i + 1, Math.max(matches.length - 1, 0)));
          } else if (e.key === 'ArrowUp') {
            e.preventDefault();
            setActive((i) => Math.max(i - 1, 0));
          } else if (e.key === 'Enter') {
            e.preventDefault();
            pick(matches[active]);
          } else if (e.key === 'Escape') {
            // The box handles its own Escape; the page's keys do not see it.
            e.stopPropagation();
            clear();
          }
        }}
      />
      {query !== '' ? (
        <button type="button" className="stu-find-clear" aria-label="찾기 지우기" onClick={clear}>
          ✕
        </button>
      ) : (
        <kbd className="stu-find-kbd" title="Ctrl+F 또는 / 로 바로 찾기">
          Ctrl F
        </kbd>
      )}
      {open && query.trim() !== '' && (
        <div className="stu-find-list" role="listbox" aria-label="찾은 학생">
          {matches.length === 0 ? (
            <div className="stu-find-empty">"{query}" — 맞는 학생이 없습니다</div>
          ) : (
            matches.map((m, i) => (
              <button
                key={m.student.id}
                type="button"
                role="option"
                aria-selected={i === active}
                className={i === active ? 'active' : undefined}
                onMouseEnter={() => setActive(i)}
                onClick={() => pick(m)}
              >
                <span className="student-id">{m.no}</span>
                <span className={`stu-find-name g-${m.student.gender}`}>{m.student.name}</span>
                <span className="stu-find-ban">{m.banName !== null ? `→ ${m.banName}반` : '미배정'}</span>
              </button>
            ))
          )}
        </div>
      )}
    </div>
  );
}
