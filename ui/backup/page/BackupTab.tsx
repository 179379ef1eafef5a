// The administrators' backup tab: the backup password, a backup on demand,
// the list of archives, and restores from a listed archive or any file.
import { useState, type FormEvent } from 'react';
import { backupFilter, openFolder, pickFilePath } from '../../api/files';
import { useCreateBackup, useSetBackupPassword } from '../../api/mutations';
import { useBackups } from '../../api/queries';
import { isPreview } from '../../api/client';
import { formatBytes } from '../../shell/errors';
import { useSession } from '../../shell/session';
import { Chip, Field, useToast } from '../../shell/ui';
import { backupDoneText, backupsFolderOf, backupTexts, passwordCard, restoreTargetOf, type RestoreTarget } from '../backup';
import { RestoreDialog } from './RestoreDialog';

export function BackupTab() {
  const { settings } = useSession();
  const passwordSet = settings?.backupPasswordSet === true;
  const [target, setTarget] = useState<RestoreTarget | null>(null);
  return (
    <div className="card-group backup-tab">
      <PasswordCard passwordSet={passwordSet} />
      <BackupsCard passwordSet={passwordSet} onRestore={setTarget} />
      {target && <RestoreDialog target={target} onClose={() => setTarget(null)} />}
    </div>
  );
}

function PasswordCard({ passwordSet }: { passwordSet: boolean }) {
  const toast = useToast();
  const setPassword = useSetBackupPassword();
  const [password, setPasswordText] = useState('');
  const [again, setAgain] = useState('');
  const card = passwordCard(passwordSet);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (password !== again) {
      toast.error(backupTexts.mismatch);
      return;
    }
    try {
      await setPassword.mutateAsync(password);
      toast.ok(backupTexts.passwordSaved);
      setPasswordText('');
      setAgain('');
    } catch (err) {
      toast.error(err);
    }
  };

  return (
    <section className="card" id="backup-password-card">
      <h3>백업 비밀번호</h3>
      <p className="muted small">
        백업 zip 은 이 비밀번호로 AES-256 암호화된다. DB 파일 자체는 이 PC 에서만 열리므로, PC 교체·재설치 때 데이터를
        옮기는 <b>유일한 경로</b>가 백업이다. 비밀번호를 잃으면 복원할 수 없다.
      </p>
      <form className="backup-password-form" onSubmit={(e) => void submit(e)}>
        <Field label={card.caption} hint="8자 이상">
          <input
            id="backup-password"
            type="password"
            autoComplete="new-password"
            required
            value={password}
            onChange={(e) => setPasswordText(e.target.value)}
          />
        </Field>
        <Field label="확인">
          <input
            id="backup-password-again"
            type="password"
            autoComplete="new-password"
            required
            value={again}
            onChange={(e) => setAgain(e.target.value)}
          />
        </Field>
        <button type="submit" className="btn-primary" id="btn-backup-password" disabled={setPassword.isPending}>
          {card.submit}
        </button>
        <span id="backup-password-chip">
          <Chip tone={card.chip.tone}>{card.chip.text}</Chip>
        </span>
      </form>
    </section>
  );
}

function BackupsCard({ passwordSet, onRestore }: { passwordSet: boolean; onRestore: (t: RestoreTarget) => void }) {
  const toast = useToast();
  const backups = useBackups();
  const create = useCreateBackup();
  const folder = backupsFolderOf(backups.data);

  const backupNow = async () => {
    try {
      toast.ok(backupDoneText(await create.mutateAsync(undefined)));
    } catch (err) {
      toast.error(err);
    }
  };

  const restoreFromElsewhere = async () => {
    try {
      const path = await pickFilePath(backupFilter);
      if (path) onRestore(restoreTargetOf(path));
    } catch (err) {
      toast.error(err);
    }
  };

  const showFolder = async () => {
    try {
      await openFolder(folder);
    } catch (err) {
      toast.error(err);
    }
  };

  return (
    <section className="card" id="backup-list-card">
      <div className="card-head">
        <h3>백업</h3>
        <button
          type="button"
          className="btn-primary"
          id="btn-backup-now"
          disabled={!passwordSet || create.isPending}
          onClick={() => void backupNow()}
        >
          {create.isPending ? '백업 중…' : '지금 백업'}
        </button>
      </div>
      <p className="muted small">
        자동 백업은 없앴다 (2026-09-24) — 같은 디스크의 backups/ 에 쌓여 PC 가 죽으면 같이 죽고, 성적·주소가 든 파일만
        한 달치 남는다. <b>PC 를 바꾸거나 다시 깔 때</b> 여기서 한 번 받아 USB 로 옮기는 용도다. 30일이 지난 백업은 자동
        삭제된다.
      </p>
      <div className="table-wrap">
        <table className="table" id="backup-table">
          <thead>
            <tr>
              <th>파일</th>
              <th>생성</th>
              <th className="td-num">크기</th>
              <th aria-label="작업" />
            </tr>
          </thead>
          <tbody>
            {backups.data?.length === 0 && (
              <tr>
                <td colSpan={4} className="muted">
                  {backupTexts.empty}
                </td>
              </tr>
            )}
            {backups.data?.map((b) => (
              <tr key={b.path} data-file={b.fileName}>
                <td className="backup-file">
                  {b.fileName} {b.auto && <Chip>자동</Chip>}
                </td>
                <td className="small">{b.createdAt}</td>
                <td className="td-num">{formatBytes(b.sizeBytes)}</td>
                <td className="td-num">
                  <button type="button" className="link-btn" onClick={() => onRestore({ path: b.path, name: b.fileName })}>
                    이 백업으로 복원
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      <div className="backup-actions">
        <button type="button" className="btn-secondary" id="btn-restore-other" onClick={() => void restoreFromElsewhere()}>
          다른 위치의 백업 파일에서 복원…
        </button>
        {folder && !isPreview && (
          <button type="button" className="btn-secondary" id="btn-backup-folder" onClick={() => void showFolder()}>
            📂 폴더 열기
          </button>
        )}
      </div>
    </section>
  );
}
