// The comment composer page (/notes): a class of up to 60 students, kept only
// in the page-draft cache (gone at logout or when the window closes).
import { useEffect, useState, type ReactNode } from 'react';
import { getDraft, setDraft, setUnsavedGuard } from '../../shell/guard';
import { useSession } from '../../shell/session';
import { GuideButton } from '../../shell/ui';
import { parseCustomBytes, schoolLevelPresets, type SchoolLevel } from '../checks';
import { CheckTab } from './CheckTab';
import { ComposerGuide } from './ComposerGuide';
import { ComposeTab } from './ComposeTab';
import { draftKey, isDirty, limitOf, migrateState, UNSAVED_WARNING, type ComposerState } from './state';
import './notes.css';

const PRESET_LABEL: Record<SchoolLevel, string> = {
  ELEMENTARY: '초등학교 (글자 수 제한 없음)',
  SECONDARY: '중·고등학교 (300자)',
  CUSTOM: '직접 정하기',
};

export function CommentComposerPage() {
  const { user } = useSession();
  const key = draftKey(user?.username);
  const [state, setState] = useState<ComposerState>(() => migrateState(getDraft(key)));
  const [guideOpen, setGuideOpen] = useState(false);

  useEffect(() => setDraft(key, state), [key, state]);

  const dirty = isDirty(state);
  useEffect(() => {
    if (dirty) setUnsavedGuard(UNSAVED_WARNING, { keepOnNav: true });
    else setUnsavedGuard(null);
  }, [dirty]);
  useEffect(() => () => setUnsavedGuard(null), []);

  const limit = limitOf(state);
  const preset = schoolLevelPresets.find((p) => p.id === state.preset)!;

  const bar = (buttons: ReactNode) => (
    <div className="card notes-bar">
      <div className="notes-tabs" role="tablist">
        <button
          type="button"
          role="tab"
          id="notes-tab-compose"
          aria-selected={state.tab === 'compose'}
          className={state.tab === 'compose' ? 'on' : undefined}
          onClick={() => setState((s) => ({ ...s, tab: 'compose' }))}
        >
          ✍ 문장 만들기
        </button>
        <button
          type="button"
          role="tab"
          id="notes-tab-check"
          aria-selected={state.tab === 'check'}
          className={state.tab === 'check' ? 'on' : undefined}
          onClick={() => setState((s) => ({ ...s, tab: 'check' }))}
        >
          🔍 문장 점검
        </button>
      </div>
      <label className="notes-level">
        학교급{' '}
        <select
          id="notes-preset"
          value={state.preset}
          title={preset.note ?? undefined}
          onChange={(e) => setState((s) => ({ ...s, preset: e.target.value as SchoolLevel }))}
        >
          {schoolLevelPresets.map((p) => (
            <option key={p.id} value={p.id}>
              {PRESET_LABEL[p.id]}
            </option>
          ))}
        </select>
        {state.preset === 'CUSTOM' && (
          <>
            <input
              id="notes-custom-bytes"
              type="number"
              min={30}
              step={30}
              value={state.customBytes}
              onChange={(e) => setState((s) => ({ ...s, customBytes: parseCustomBytes(e.target.value) }))}
            />
            바이트
          </>
        )}
      </label>
      <span
        className="notes-promise"
        title="생성형 AI 를 쓰지 않습니다 — 검토된 문장 블록을 이어 붙이고 선생님이 고쳐 씁니다. 쓴 내용은 이 PC 메모리에만 있고 밖으로 나가지 않으며, 로그아웃하거나 프로그램을 닫으면 사라집니다. 최종 문장은 나이스에 직접 입력합니다."
      >
        🔒 AI 없음 · 저장 안 함 · 나이스엔 직접 입력
      </span>
      <div className="notes-bar-actions">{buttons}</div>
      <GuideButton onClick={() => setGuideOpen(true)} />
    </div>
  );

  return (
    <div className="notes">
      {state.tab === 'compose' ? (
        <ComposeTab state={state} setState={setState} limit={limit} bar={bar} />
      ) : (
        <CheckTab input={state.checkInput} onInput={(text) => setState((s) => ({ ...s, checkInput: text }))} limit={limit} bar={bar} />
      )}
      {guideOpen && <ComposerGuide onClose={() => setGuideOpen(false)} />}
    </div>
  );
}
