// The page side of the unsaved-changes guard: a hook that keeps the page's
// guard registered while it holds changes, and the dialog a page shows when
// the user leaves its editor with changes.
import { useEffect, useRef } from 'react';
import { setUnsavedGuard, type UnsavedGuard } from './guard';
import { Modal } from './ui';

/**
 * While `dirty`, registers the page's guard with `message`; `save` (its
 * result true when the changes were stored) and `park` become the guard's
 * operations and are always called in their latest form. Cleared when
 * `dirty` turns false or the page goes away.
 */
export function usePageGuard(
  dirty: boolean,
  message: string,
  save?: () => Promise<boolean | void> | boolean | void,
  park?: () => void,
): void {
  const saveRef = useRef(save);
  const parkRef = useRef(park);
  saveRef.current = save;
  parkRef.current = park;
  const registered = useRef(false);
  const hasSave = save !== undefined;
  const hasPark = park !== undefined;

  useEffect(() => {
    if (!dirty) {
      if (registered.current) setUnsavedGuard(null);
      registered.current = false;
      return;
    }
    const options: UnsavedGuard = {};
    if (hasSave) options.save = async () => (await saveRef.current?.()) === true;
    if (hasPark) options.park = () => parkRef.current?.();
    setUnsavedGuard(message, options);
    registered.current = true;
  }, [dirty, message, hasSave, hasPark]);

  useEffect(
    () => () => {
      if (registered.current) setUnsavedGuard(null);
      registered.current = false;
    },
    [],
  );
}

interface UnsavedChangesDialogProps {
  message: string;
  saveLabel?: string;
  saveDisabled?: boolean;
  saveTitle?: string;
  onStay: () => void;
  onLeave: () => void;
  onSave: () => void;
}

/** Asks before an editor with changes is left: stay, leave without saving, or save. */
export function UnsavedChangesDialog({
  message,
  saveLabel = '💾 저장하고 나가기',
  saveDisabled,
  saveTitle,
  onStay,
  onLeave,
  onSave,
}: UnsavedChangesDialogProps) {
  return (
    <Modal
      title="저장하지 않은 변경이 있습니다"
      onClose={onStay}
      footer={
        <>
          <button type="button" className="btn-secondary" onClick={onStay}>
            머무르기
          </button>
          <button type="button" className="btn-danger" id="btn-unsaved-leave" onClick={onLeave}>
            저장 안 하고 나가기
          </button>
          <button
            type="button"
            className="btn-primary"
            id="btn-unsaved-save"
            disabled={saveDisabled}
            title={saveTitle}
            onClick={onSave}
          >
            {saveLabel}
          </button>
        </>
      }
    >
      <p>{message}</p>
      <p className="muted">그냥 나가면 이 화면에서 바꾼 내용이 사라집니다.</p>
    </Modal>
  );
}
