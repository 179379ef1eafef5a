import { useState, type FormEvent } from 'react';
import { PlatformError } from '../api/client';
import { useChangePassword } from '../api/mutations';
import { useSession } from '../shell/session';
import { Field, Modal, useToast } from '../shell/ui';
import { defaultUsername } from './LoginPage';
import { useFormAction } from './formAction';

/** Changes the signed-in user's own password; when forced it cannot be closed. */
export function ChangePasswordDialog({ forced, onClose }: { forced: boolean; onClose: () => void }) {
  const { user, settings } = useSession();
  const toast = useToast();
  const changePassword = useChangePassword();
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [again, setAgain] = useState('');
  const [hint, setHint] = useState(settings?.passwordHint ?? '');
  const { error, setError, busy, run } = useFormAction();
  const isDefaultAdmin = user?.username === defaultUsername;

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    if (next !== again) {
      setError('새 비밀번호가 서로 다릅니다');
      return;
    }
    await run(async () => {
      try {
        await changePassword.mutateAsync({ current, next, hint: isDefaultAdmin ? hint : null });
      } catch (e) {
        // Too many wrong current passwords lock the account and end the
        // session: the sign-in page takes over (the hook reads the session
        // again), with the lock's text.
        if (e instanceof PlatformError && e.code === 'Forbidden') toast.error(e);
        throw e;
      }
      toast.ok('비밀번호를 변경했습니다');
      onClose();
    });
  };

  return (
    <Modal
      title={forced ? '비밀번호를 변경해야 계속할 수 있습니다' : '비밀번호 변경'}
      onClose={forced ? () => undefined : onClose}
    >
      <form className="stack" onSubmit={(e) => void submit(e)}>
        {forced && <p className="muted">처음 받은 비밀번호는 바로 바꿔야 합니다. 6자 이상이면 됩니다.</p>}
        <Field label="현재 비밀번호">
          <input
            id="pw-current"
            type="password"
            required
            autoFocus
            autoComplete="current-password"
            value={current}
            onChange={(e) => setCurrent(e.target.value)}
          />
        </Field>
        <Field label="새 비밀번호" hint="6자 이상 (조합 규칙 없음)">
          <input id="pw-next" type="password" required autoComplete="new-password" value={next} onChange={(e) => setNext(e.target.value)} />
        </Field>
        <Field label="새 비밀번호 확인">
          <input id="pw-again" type="password" required autoComplete="new-password" value={again} onChange={(e) => setAgain(e.target.value)} />
        </Field>
        {isDefaultAdmin && (
          <Field label="비밀번호 힌트" hint="로그인 화면 '잊으셨나요?' 에서 누구나 볼 수 있음 — 비밀번호 자체는 적지 마세요">
            <input id="pw-hint" maxLength={60} placeholder="예: 학교명+개교년도" value={hint} onChange={(e) => setHint(e.target.value)} />
          </Field>
        )}
        {error && (
          <p className="error" role="alert">
            {error}
          </p>
        )}
        <div className="row-end">
          {!forced && (
            <button type="button" className="btn-secondary" onClick={onClose}>
              취소
            </button>
          )}
          <button type="submit" className="btn-primary" id="btn-pw-submit" disabled={busy}>
            {busy ? '변경 중…' : '변경'}
          </button>
        </div>
      </form>
    </Modal>
  );
}
