// The hint row (keys, the open-problems button, the swap-hint switch) and the
// selection box with the "옮길 반" list.
import type { EngineStudent } from '../../engine/input';
import { cardLabel, problemsTooltip, selectionSummary, type Problem } from '../adjustPage';

interface AdjustHintsProps {
  k: number;
  /** A first digit waiting for a second one, '' when none. */
  waitingDigit: string;
  problems: readonly Problem[];
  onNextProblem: () => void;
  hints: boolean;
  onHints: () => void;
}

export function AdjustHints({ k, waitingDigit, problems, onNextProblem, hints, onHints }: AdjustHintsProps) {
  const twoDigits = k >= 10 ? ' · 10번째 반부터는 두 자리를 잇달아 누릅니다 (1 다음 2 → 12번째 반, 1만 누르면 잠시 뒤 첫째 반)' : '';
  return (
    <div className="adj-hints">
      <span title={`학생을 클릭해 고른 뒤 숫자를 누르면 그 번째 반(1 = 첫째 반)으로 옮깁니다${twoDigits} · Ctrl+Z 되돌리기 · Ctrl+S 저장`}>
        <kbd>클릭</kbd> 연관 학생 보기 · <kbd>드래그</kbd> 다른 반으로 옮기기 · <kbd>더블클릭</kbd> 학생 정보 수정 ·{' '}
        <kbd>1~9</kbd> 그 번째 반으로
        {k >= 10 && (
          <>
            {' '}
            (<kbd>1</kbd>
            <kbd>2</kbd> 잇달아 누르면 12번째 반)
          </>
        )}{' '}
        · <kbd>Esc</kbd> 선택 해제
        {waitingDigit && <span className="adj-digits"> · {waitingDigit}…</span>}
      </span>
      {problems.length > 0 ? (
        <button type="button" id="btn-adj-problems" className="btn-small adj-problems" title={problemsTooltip(problems)} onClick={onNextProblem}>
          ⚠ 남은 문제 {problems.length}건 ▸
        </button>
      ) : (
        <button type="button" id="btn-adj-problems" className="btn-small adj-problems-ok" disabled title="같은반·다른반 요청·동명이인·비중복 그룹이 모두 지켜졌습니다">
          ✓ 요청·그룹 문제 없음
        </button>
      )}
      <button
        type="button"
        id="btn-adj-hints"
        className="btn-small"
        aria-pressed={hints}
        title="학생을 고르면 맞바꿔도 반 구성이 그대로인 다른 반 학생(반마다 1명)에 ✦ 를 붙입니다"
        onClick={onHints}
      >
        ✦ 교환 추천 {hints ? '켜짐' : '꺼짐'}
      </button>
    </div>
  );
}

interface SelectionBoxProps {
  selected: EngineStudent | null;
  byId: ReadonlyMap<number, EngineStudent>;
  /** The selected student's class, null when unplaced. */
  ban: number | null;
  names: readonly string[];
  /** Whether the "옮길 반" list is offered (not locked, some classes). */
  movable: boolean;
  onMove: (ban: number) => void;
}

export function SelectionBox({ selected, byId, ban, names, movable, onMove }: SelectionBoxProps) {
  const summary = selected ? selectionSummary(selected, byId) : '';
  return (
    <div className="adj-selection" id="adj-selection" aria-live="polite">
      현재 선택{' '}
      {selected ? (
        <>
          <span className="student-id">{cardLabel(selected)}</span> <strong>{selected.name}</strong>
          <span className="adj-selection-summary" title={summary}>
            · {summary}
          </span>
          {movable && (
            <label className="adj-move-to">
              옮길 반
              <select id="adj-move-to" className="form-control form-control-sm" value={ban ?? ''} onChange={(e) => onMove(Number(e.target.value))}>
                {ban === null && <option value="">미배정</option>}
                {names.map((n, i) => (
                  <option key={i} value={i + 1}>
                    {i + 1}. {n}반
                  </option>
                ))}
              </select>
            </label>
          )}
        </>
      ) : (
        '없음 — 학생 카드를 클릭하세요'
      )}
    </div>
  );
}
