// Asked when another case is chosen while the adjustment is unsaved: stay,
// switch without saving, or (when saving is allowed) save and then switch.
import { useState } from 'react';
import type { CaseCode } from '../../api/records';
import { Modal } from '../../shell/ui';

interface CaseSwitchDialogProps {
  from: CaseCode;
  to: CaseCode;
  changed: number;
  canSave: boolean;
  save: () => Promise<boolean>;
  onSwitch: () => void;
  onClose: () => void;
}

export function CaseSwitchDialog({ from, to, changed, canSave, save, onSwitch, onClose }: CaseSwitchDialogProps) {
  const [saving, setSaving] = useState(false);
  return (
    <Modal
      title="저장하지 않은 조정이 있습니다"
      onClose={() => !saving && onClose()}
      footer={
        <>
          <button type="button" className="btn-secondary" disabled={saving} onClick={onClose}>
            취소
          </button>
          <button type="button" className="btn-secondary" disabled={saving} onClick={onSwitch}>
            저장 안 하고 CASE {to} 보기
          </button>
          {canSave && (
            <button
              type="button"
              className="btn-primary"
              disabled={saving}
              onClick={async () => {
                setSaving(true);
                const ok = await save();
                setSaving(false);
                if (ok) onSwitch();
              }}
            >
              {saving ? '저장 중…' : `💾 저장하고 CASE ${to} 보기`}
            </button>
          )}
        </>
      }
    >
      <p>
        CASE {from} 에서 옮긴 {changed}명을 아직 저장하지 않았습니다. CASE {to} 를 열면 이 조정은 사라집니다.
      </p>
    </Modal>
  );
}
