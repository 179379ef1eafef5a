// The settings page at /common/:tab: users, school settings, backups and the
// audit log. The users, backup and audit tabs are for administrators.
import { useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { Link, Navigate, useParams } from 'react-router-dom';
import {
  useCreateUser,
  useDeleteUser,
  useResetUserPassword,
  useSetUserEnabled,
  useSetUserRole,
  useUnlockUser,
  useUpdateSettings,
} from '../api/mutations';
import { useAudit, useUsers } from '../api/queries';
import { emptySettingsPatch, type Role, type User } from '../api/records';
import { errorText } from '../shell/errors';
import { setUnsavedGuard } from '../shell/guard';
import { useSession } from '../shell/session';
import { Chip, ConfirmDialog, Field, Modal, useToast } from '../shell/ui';
import { useFormAction } from './formAction';

const commonTabs = {
  users: '사용자 관리',
  school: '학교 관리',
  backup: '백업 / 복원',
  audit: '접속 기록',
} as const;

type CommonTabId = keyof typeof commonTabs;

const adminTabs: readonly CommonTabId[] = ['users', 'backup', 'audit'];

/** The tab to show, or null when the address must lead to the school tab. */
export function resolveTab(tab: string | undefined, isAdmin: boolean): CommonTabId | null {
  const id = tab ?? 'school';
  if (!Object.hasOwn(commonTabs, id)) return null;
  if (adminTabs.includes(id as CommonTabId) && !isAdmin) return null;
  return id as CommonTabId;
}

export function CommonPage({ backupTab }: { backupTab: ReactNode }) {
  const { tab } = useParams();
  const { isAdmin, info } = useSession();
  const id = resolveTab(tab, isAdmin);
  if (id === null) return <Navigate to="/common/school" replace />;
  return (
    <div className="common-page">
      <h2 className="page-title">⚙ {commonTabs[id]}</h2>
      {id === 'users' && <UsersTab />}
      {id === 'school' && <SchoolTab />}
      {id === 'backup' && backupTab}
      {id === 'audit' && <AuditTab />}
      <p className="muted small common-foot">
        데이터 폴더 {info?.dataDir} · DB {info?.db.path}
      </p>
    </div>
  );
}

function SchoolTab() {
  const { settings, isAdmin } = useSession();
  const toast = useToast();
  const updateSettings = useUpdateSettings();
  const [schoolName, setSchoolName] = useState(settings?.schoolName ?? '');
  const [grade, setGrade] = useState(settings?.defaultGrade ?? 1);
  const [idle, setIdle] = useState(String(settings?.idleLockMinutes ?? 15));
  const [saving, setSaving] = useState(false);
  // What the fields held when the tab opened or was last saved.
  const [saved, setSaved] = useState({ schoolName, grade, idle });
  const dirty = isAdmin && (schoolName !== saved.schoolName || grade !== saved.grade || idle !== saved.idle);

  const save = async (): Promise<boolean> => {
    setSaving(true);
    try {
      await updateSettings.mutateAsync({
        ...emptySettingsPatch,
        schoolName,
        defaultGrade: grade,
        idleLockMinutes: idle.trim() === '' ? 0 : Number(idle),
      });
      setSaved({ schoolName, grade, idle });
      toast.ok('저장했습니다');
      return true;
    } catch (err) {
      toast.error(err);
      return false;
    } finally {
      setSaving(false);
    }
  };
  const saveRef = useRef(save);
  saveRef.current = save;

  // Leaving the tab with unsaved edits asks first.
  useEffect(() => {
    setUnsavedGuard(dirty ? '학교 관리에서 바꾼 내용이 아직 저장되지 않았습니다.' : null, {
      save: () => saveRef.current(),
    });
  }, [dirty]);
  useEffect(() => () => setUnsavedGuard(null), []);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    await save();
  };

  return (
    <form className="card stack" onSubmit={(e) => void submit(e)}>
      <h3>학교 관리</h3>
      <Field label="학교명" hint="보고서·학부모 통지표에 들어갑니다">
        <input id="set-school" disabled={!isAdmin} value={schoolName} onChange={(e) => setSchoolName(e.target.value)} />
      </Field>
      <Field label="기본 학년">
        <select id="set-grade" disabled={!isAdmin} value={grade} onChange={(e) => setGrade(Number(e.target.value))}>
          {[1, 2, 3, 4, 5, 6].map((g) => (
            <option key={g} value={g}>
              {g}학년
            </option>
          ))}
        </select>
      </Field>
      <Field label="유휴 잠금 (분)" hint="0 = 끔, 5~60. 입력이 없으면 자동 로그아웃 (PIPA)">
        <input id="set-idle" type="number" min={0} max={60} disabled={!isAdmin} value={idle} onChange={(e) => setIdle(e.target.value)} />
      </Field>
      <Field label="설치 ID" hint="비밀번호를 잊었을 때 고객센터에 알려 주는 8자. 이 PC 고유값이며 바뀌지 않습니다">
        <input id="set-install-id" className="mono" readOnly value={settings?.installId ?? ''} />
      </Field>
      {isAdmin ? (
        <div className="row-end">
          <button type="submit" className="btn-primary" id="btn-save-school" disabled={saving}>
            {saving ? '저장 중…' : '저장'}
          </button>
        </div>
      ) : (
        <p className="muted">설정 변경은 관리자만 할 수 있습니다.</p>
      )}
      {isAdmin && (
        <div className="stack-tight">
          <p className="muted">
            <Link to="/common/audit">🕘 접속 기록 보기</Link> — 로그인·변경 기록 (개인정보 보호법상 보관·점검용, 3년 보관)
          </p>
          <p className="muted">
            <Link to="/common/backup">💾 PC 를 바꿀 때 — 백업 / 복원</Link> — 작업 도중 PC 를 바꾸거나 운영체제를 다시 깔 때만
          </p>
        </div>
      )}
    </form>
  );
}

const two = (n: number) => String(n).padStart(2, '0');

/** Local time as "YYYY-MM-DD HH:mm:ss", the form the host stores. */
function localTimestamp(d: Date = new Date()): string {
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

export function isLocked(u: Pick<User, 'lockedUntil'>, now: string = localTimestamp()): boolean {
  return u.lockedUntil !== null && u.lockedUntil > now;
}

function UsersTab() {
  const { user: me } = useSession();
  const toast = useToast();
  const users = useUsers();
  const setRole = useSetUserRole();
  const unlock = useUnlockUser();
  const setEnabled = useSetUserEnabled();
  const deleteUser = useDeleteUser();
  const [adding, setAdding] = useState(false);
  const [resetting, setResetting] = useState<User | null>(null);
  const [deleting, setDeleting] = useState<User | null>(null);

  const act = async (run: () => Promise<void>, okText?: string) => {
    try {
      await run();
      if (okText) toast.ok(okText);
    } catch (err) {
      toast.error(err);
    }
  };
  const now = localTimestamp();

  return (
    <div className="card">
      <div className="card-head">
        <h3>사용자</h3>
        <button type="button" className="btn-primary" id="btn-add-user" onClick={() => setAdding(true)}>
          사용자 추가
        </button>
      </div>
      <p className="muted small">
        관리자(학년부장·교무부장)는 반편성 실행·저장·확정과 사용자·백업 관리를 하고, 사용자(담임)는 조회, 전입생 추가,
        보고서 받기를 합니다.
      </p>
      {users.isError && <p className="error">{errorText(users.error)}</p>}
      <table className="table" id="users-table">
        <thead>
          <tr>
            <th>아이디</th>
            <th>이름</th>
            <th>권한</th>
            <th>상태</th>
            <th>마지막 로그인</th>
            <th aria-label="작업" />
          </tr>
        </thead>
        <tbody>
          {(users.data ?? []).map((u) => {
            const own = u.id === me?.id;
            const locked = isLocked(u, now);
            return (
              <tr key={u.id} className={u.enabled ? undefined : 'muted'} data-username={u.username}>
                <td>
                  <b>{u.username}</b>
                  {own ? ' (나)' : ''}
                </td>
                <td>{u.displayName ?? ''}</td>
                <td>
                  <select
                    aria-label="권한"
                    value={u.role}
                    disabled={own}
                    onChange={(e) => void act(() => setRole.mutateAsync({ id: u.id, role: e.target.value as Role }))}
                  >
                    <option value="ADMIN">관리자</option>
                    <option value="USER">사용자</option>
                  </select>
                </td>
                <td>
                  {!u.enabled && <Chip>비활성</Chip>}
                  {u.mustChangePw && <Chip tone="warn">비밀번호 변경 필요</Chip>}
                  {locked && <Chip tone="error">잠김 ({u.failedCount}회 실패)</Chip>}
                  {u.enabled && !u.mustChangePw && !locked && <Chip tone="ok">정상</Chip>}
                </td>
                <td>{u.lastLoginAt ?? '—'}</td>
                <td className="row-actions">
                  <button type="button" className="btn-small" onClick={() => setResetting(u)}>
                    비밀번호 초기화
                  </button>
                  {locked && (
                    <button type="button" className="btn-small" onClick={() => void act(() => unlock.mutateAsync(u.id), '잠금을 풀었습니다')}>
                      잠금 해제
                    </button>
                  )}
                  {!own && (
                    <button type="button" className="btn-small" onClick={() => void act(() => setEnabled.mutateAsync({ id: u.id, enabled: !u.enabled }))}>
                      {u.enabled ? '비활성화' : '활성화'}
                    </button>
                  )}
                  {!own && (
                    <button type="button" className="btn-small btn-danger" onClick={() => setDeleting(u)}>
                      삭제
                    </button>
                  )}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
      {adding && <AddUserDialog onClose={() => setAdding(false)} onDone={() => undefined} />}
      {resetting && <ResetPasswordDialog user={resetting} onClose={() => setResetting(null)} onDone={() => undefined} />}
      {deleting && (
        <ConfirmDialog
          title="사용자 삭제"
          message={`${deleting.username} 계정을 삭제합니다. 이 사용자가 남긴 접속기록은 유지됩니다.`}
          confirmLabel="삭제"
          danger
          onConfirm={async () => {
            await deleteUser.mutateAsync(deleting.id);
            toast.ok('삭제했습니다');
          }}
          onClose={() => setDeleting(null)}
        />
      )}
    </div>
  );
}

function AddUserDialog({ onClose, onDone }: { onClose: () => void; onDone: () => void }) {
  const toast = useToast();
  const createUser = useCreateUser();
  const [username, setUsername] = useState('');
  const [displayName, setDisplayName] = useState('');
  const [password, setPassword] = useState('');
  const [role, setRole] = useState<Role>('USER');
  const { error, setError, busy, run } = useFormAction();

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    await run(async () => {
      const name = displayName.trim();
      await createUser.mutateAsync({ username: username.trim(), password, displayName: name === '' ? null : name, role });
      toast.ok(`${username} 계정을 만들었습니다 — 첫 로그인 때 비밀번호를 바꿔야 합니다`);
      onDone();
      onClose();
    });
  };

  return (
    <Modal title="사용자 추가" onClose={onClose}>
      <form className="stack" onSubmit={(e) => void submit(e)}>
        <Field label="아이디" hint="3~32자 영문·숫자">
          <input id="nu-username" required autoFocus value={username} onChange={(e) => setUsername(e.target.value)} />
        </Field>
        <Field label="이름">
          <input id="nu-display" value={displayName} onChange={(e) => setDisplayName(e.target.value)} />
        </Field>
        <Field label="초기 비밀번호" hint="6자 이상. 본인이 첫 로그인 때 바꾼다">
          <input id="nu-password" type="password" required autoComplete="new-password" value={password} onChange={(e) => setPassword(e.target.value)} />
        </Field>
        <Field label="권한">
          <select id="nu-role" value={role} onChange={(e) => setRole(e.target.value as Role)}>
            <option value="USER">사용자 (담임)</option>
            <option value="ADMIN">관리자 (학년부장·교무부장)</option>
          </select>
        </Field>
        {error && (
          <p className="error" role="alert">
            {error}
          </p>
        )}
        <div className="row-end">
          <button type="button" className="btn-secondary" onClick={onClose}>
            취소
          </button>
          <button type="submit" className="btn-primary" id="btn-nu-submit" disabled={busy}>
            추가
          </button>
        </div>
      </form>
    </Modal>
  );
}

function ResetPasswordDialog({ user, onClose, onDone }: { user: User; onClose: () => void; onDone: () => void }) {
  const resetPassword = useResetUserPassword();
  const toast = useToast();
  const [password, setPassword] = useState('');
  const { error, setError, busy, run } = useFormAction();

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    await run(async () => {
      await resetPassword.mutateAsync({ id: user.id, password });
      toast.ok(`${user.username} 비밀번호를 초기화했습니다 — 사용자에게 알리세요`);
      onDone();
      onClose();
    });
  };

  return (
    <Modal title={`비밀번호 초기화 — ${user.username}`} onClose={onClose}>
      <form className="stack" onSubmit={(e) => void submit(e)}>
        <Field label="임시 비밀번호" hint="6자 이상. 다음 로그인 때 변경이 강제된다">
          <input id="rp-password" type="password" required autoFocus autoComplete="new-password" value={password} onChange={(e) => setPassword(e.target.value)} />
        </Field>
        {error && (
          <p className="error" role="alert">
            {error}
          </p>
        )}
        <div className="row-end">
          <button type="button" className="btn-secondary" onClick={onClose}>
            취소
          </button>
          <button type="submit" className="btn-primary" id="btn-rp-submit" disabled={busy}>
            초기화
          </button>
        </div>
      </form>
    </Modal>
  );
}

const auditLimits = [100, 200, 500, 2000] as const;

function AuditTab() {
  const [limit, setLimit] = useState<number>(200);
  const audit = useAudit(limit);
  return (
    <div className="card">
      <div className="card-head">
        <h3>접속기록</h3>
        <select aria-label="표시할 건수" id="audit-limit" value={limit} onChange={(e) => setLimit(Number(e.target.value))}>
          {auditLimits.map((n) => (
            <option key={n} value={n}>
              최근 {n}건
            </option>
          ))}
        </select>
      </div>
      <p className="muted small">
        로그인·로그아웃·유휴 잠금과 학생·반편성·사용자·백업·설정의 모든 변경을 기록합니다. 개인정보의 안전성 확보조치에
        따른 접속기록이며 3년간 보관합니다.
      </p>
      {audit.isError && <p className="error">{errorText(audit.error)}</p>}
      <div className="scroll-box-tall">
        <table className="table" id="audit-table">
          <thead>
            <tr>
              <th>일시</th>
              <th>사용자</th>
              <th>동작</th>
              <th>대상</th>
              <th>ID</th>
              <th>상세</th>
            </tr>
          </thead>
          <tbody>
            {(audit.data ?? []).map((a) => (
              <tr key={a.id}>
                <td className="mono small">{a.occurredAt}</td>
                <td>{a.username ?? <span className="muted">—</span>}</td>
                <td>
                  <code>{a.action}</code>
                </td>
                <td>{a.target}</td>
                <td>{a.targetId ?? ''}</td>
                <td>{a.detail ?? ''}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </div>
  );
}
