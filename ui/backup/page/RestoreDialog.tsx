// Restores the whole database from one archive. Errors stay in the dialog;
// after a restore the host has signed everybody out, so the session the hook
// reads again leads to the sign-in screen.
import { useState, type FormEvent } from 'react';
import { useRestoreBackup } from '../../api/mutations';
import { errorText } from '../../shell/errors';
import { Field, Modal, useToast } from '../../shell/ui';
import { backupTexts, type RestoreTarget } from '../backup';

export function RestoreDialog({ target, onClose }: { target: RestoreTarget; onClose: () => void }) {
  const toast = useToast();
  const restore = useRestoreBackup();
  const [password, setPassword] = useState('');
  const [understood, setUnderstood] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const running = restore.isPending;

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!understood || running) return;
    setError(null);
    try {
      // The hook drops the whole query cache once the host has swapped the database.
      await restore.mutateAsync({ path: target.path, password });
      toast.ok(backupTexts.restored);
      onClose();
    } catch (err) {
      setError(errorText(err));
    }
  };

  return (
    <Modal title="백업에서 복원" onClose={() => (running ? undefined : onClose())}>
      <form className="stack" id="restore-form" onSubmit={(e) => void submit(e)}>
        <p>
          <b>{target.name}</b> 의 내용으로 현재 데이터베이스를 <b>통째로 교체</b>합니다. 지금 있는 학생·편성 이력·사용자는
          백업 시점으로 돌아갑니다. 현재 DB 는 데이터 폴더에 <code>corvilex.db.pre-restore-*</code> 로 남습니다. 복원이
          끝나면 로그아웃되니 <b>백업할 때의 비밀번호</b>로 다시 로그인하세요.
        </p>
        <Field label="백업 비밀번호">
          <input
            id="restore-password"
            type="password"
            autoComplete="off"
            required
            autoFocus
            value={password}
            onChange={(e) => setPassword(e.target.value)}
          />
        </Field>
        <label className="check">
          <input
            type="checkbox"
            id="restore-understood"
            checked={understood}
            onChange={(e) => setUnderstood(e.target.checked)}
          />{' '}
          현재 데이터가 백업 시점으로 대체되는 것을 이해했습니다
        </label>
        {error && (
          <p className="error" role="alert" id="restore-error">
            {error}
          </p>
        )}
        <div className="row-end">
          <button type="button" className="btn-secondary" onClick={onClose} disabled={running}>
            취소
          </button>
          <button type="submit" className="btn-danger" id="btn-restore" disabled={!understood || running}>
            {running ? '복원 중…' : '복원'}
          </button>
        </div>
      </form>
    </Modal>
  );
}
