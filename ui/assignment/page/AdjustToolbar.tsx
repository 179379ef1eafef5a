// The adjustment page's toolbar: the case, reload, the finder, save with the
// changed count, undo, the incoming-student dialog, the guide and fullscreen.
import type { CaseCode } from '../../api/records';
import { GuideButton } from '../../shell/ui';
import { LOCKED_TEXT, saveTooltip, undoTooltip } from '../adjustPage';
import type { FinderItem } from '../finder';
import { CaseSelect } from './CaseSelect';
import { StudentFinder } from './StudentFinder';

interface AdjustToolbarProps {
  caseCode: CaseCode;
  cases: CaseCode[];
  onCase: (c: CaseCode) => void;
  onReload: () => void;
  finderItems: FinderItem[];
  onPick: (id: number) => void;
  onQuery: (q: string) => void;
  clearSignal: number;
  changed: number;
  undoDepth: number;
  saving: boolean;
  locked: boolean;
  canSave: boolean;
  canAdd: boolean;
  onSave: () => void;
  onUndo: () => void;
  onIncoming: () => void;
  onGuide: () => void;
  fullscreen: boolean;
  onFullscreen: () => void;
}

export function AdjustToolbar(p: AdjustToolbarProps) {
  const dirty = p.changed > 0;
  return (
    <div className="adj-toolbar">
      <label className="adj-case" htmlFor="adj-case">
        반배정 CASE
      </label>
      <CaseSelect id="adj-case" value={p.caseCode} onChange={p.onCase} available={p.cases} />
      <button type="button" className="btn-small" title="저장된 결과를 다시 불러옵니다" onClick={p.onReload}>
        🔍 조회
      </button>
      <StudentFinder items={p.finderItems} onPick={p.onPick} onQuery={p.onQuery} clearSignal={p.clearSignal} />
      <span className="adj-toolbar-gap" />
      <button
        type="button"
        id="btn-adj-save"
        className="btn-primary btn-sm"
        disabled={!dirty || p.saving || !p.canSave}
        title={saveTooltip(p.changed)}
        onClick={p.onSave}
      >
        💾 조정 결과 저장{dirty && <span className="adj-badge">{p.changed}</span>}
      </button>
      <button
        type="button"
        id="btn-adj-undo"
        className="btn-small"
        aria-label="되돌리기"
        disabled={p.undoDepth === 0 || p.saving || p.locked}
        title={undoTooltip(p.undoDepth)}
        onClick={p.onUndo}
      >
        ↶
      </button>
      <button
        type="button"
        id="btn-adj-incoming"
        className="btn-small"
        disabled={!p.canAdd || p.locked || p.saving}
        title={p.locked ? LOCKED_TEXT : '반배정 뒤 전입한 학생을 추가해 반에 넣습니다'}
        onClick={p.onIncoming}
      >
        👤＋ 전입생 추가
      </button>
      <GuideButton onClick={p.onGuide} />
      <button type="button" className="btn-small" onClick={p.onFullscreen}>
        {p.fullscreen ? '⤡ 전체화면 해제' : '⤢ 전체화면'}
      </button>
    </div>
  );
}
