// The class list column of the compose tab: the class size, the name paste
// button and one row per student with its status.
import { rosterStatus, studentLabel, type ClassView } from './state';

export function ComposeRoster({
  cls,
  open,
  countText,
  onCountText,
  onRequestSize,
  onOpenNames,
  onSelect,
}: {
  cls: ClassView;
  open: number;
  countText: string;
  onCountText: (text: string) => void;
  onRequestSize: (text: string) => void;
  onOpenNames: () => void;
  onSelect: (i: number) => void;
}) {
  const size = cls.views.length;
  return (
    <aside className="notes-roster" aria-label="학생 명단">
      <div className="notes-roster-head">
        <label>
          인원{' '}
          <input
            id="notes-count"
            type="number"
            min={1}
            max={60}
            value={countText}
            onChange={(e) => onCountText(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') onRequestSize(countText);
            }}
            onBlur={() => {
              if (countText !== String(size)) onRequestSize(countText);
            }}
          />
        </label>
        <button type="button" id="notes-names-open" className="btn-link" title="엑셀 명렬표에서 번호·이름 칸을 복사해 붙여 넣기" onClick={onOpenNames}>
          이름 넣기
        </button>
      </div>
      <ol id="notes-roster" className="notes-roster-list">
        {cls.views.map((v, i) => {
          const status = rosterStatus(v);
          const errs = cls.issues[i].filter((x) => x.level === 'error').length;
          const warns = cls.issues[i].filter((x) => x.level === 'warn').length;
          const stCls = status === '복사함' ? 'st st-copied' : status === '작성 중' ? 'st st-written' : 'st';
          return (
            <li key={i}>
              <button
                type="button"
                className={i === open ? 'notes-stu selected' : 'notes-stu'}
                title={`${studentLabel(v.student)} — ${status}`}
                onClick={() => onSelect(i)}
              >
                <span className="n">{v.student.no}</span>
                <span className="nm">{v.student.name.trim() || '—'}</span>
                {errs > 0 && <span className="cnt err">{errs}</span>}
                {warns > 0 && <span className="cnt">{warns}</span>}
                <span className={stCls}>{status}</span>
              </button>
            </li>
          );
        })}
      </ol>
    </aside>
  );
}
