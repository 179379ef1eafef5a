// The frame's own dialogs: leaving a page with unsaved changes, and logging out.
import { useState } from 'react';
import { discardUnsaved, getGuardSave, setUnsavedGuard } from './guard';
import { Modal } from './ui';

/** A guarded way out of the page: what it is called and what it does once allowed. */
export interface LeaveRequest {
  act: string;
  run: () => void;
}

/** Asks before leaving unsaved changes: stay, leave without saving, or save (when the page can) and leave. */
export function LeaveDialog({ request, message, onClose }: { request: LeaveRequest; message: string | null; onClose: () => void }) {
  const [saving, setSaving] = useState(false);
  const canSave = getGuardSave() !== null;
  const close = () => {
    if (!saving) onClose();
  };
  const leave = () => {
    onClose();
    discardUnsaved();
    request.run();
  };
  const saveAndLeave = async () => {
    const save = getGuardSave();
    if (!save) return;
    setSaving(true);
    let ok = false;
    try {
      ok = await save();
    } finally {
      setSaving(false);
    }
    if (ok) {
      onClose();
      setUnsavedGuard(null);
      request.run();
    }
  };
  return (
    <Modal
      title="저장하지 않은 변경이 있습니다"
      onClose={close}
      footer={
        <>
          <button type="button" className={canSave ? 'btn-secondary' : 'btn-primary'} disabled={saving} onClick={onClose}>
            머무르기
          </button>
          <button type="button" className="btn-danger" id="btn-leave-anyway" disabled={saving} onClick={leave}>
            저장 안 하고 {request.act}
          </button>
          {canSave && (
            <button type="button" className="btn-primary" id="btn-save-continue" disabled={saving} onClick={() => void saveAndLeave()}>
              {saving ? '저장 중…' : `💾 저장하고 ${request.act}`}
            </button>
          )}
        </>
      }
    >
      <p>{message}</p>
      <p className="muted">저장하지 않고 넘어가면 이 화면에서 바꾼 내용이 사라집니다.</p>
    </Modal>
  );
}

export function LogoutDialog({ onConfirm, onClose }: { onConfirm: () => void; onClose: () => void }) {
  return (
    <Modal
      title="로그아웃"
      onClose={onClose}
      footer={
        <>
          <button type="button" className="btn-secondary" onClick={onClose}>
            취소
          </button>
          <button
            type="button"
            className="btn-primary"
            id="btn-logout-confirm"
            onClick={() => {
              onClose();
              onConfirm();
            }}
          >
            Logout
          </button>
        </>
      }
    >
      <p>로그아웃 하시겠습니까?</p>
    </Modal>
  );
}
