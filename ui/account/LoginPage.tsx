// The screens before the application: first-run set-up, sign-in and the
// forgotten-password views. Every rule is the host's; its messages show as
// they come.
import { useEffect, useRef, useState, type FormEvent, type InputHTMLAttributes, type ReactNode } from 'react';
import { api, isPreview } from '../api/client';
import { useResetWithCode, useSetupPassword } from '../api/mutations';
import type { RecoveryInfo, SessionUser } from '../api/records';
import { useSession } from '../shell/session';
import { useToast } from '../shell/ui';
import { supportContact } from './support';
import { useFormAction } from './formAction';

export const defaultUsername = 'admin';

// The sign-in screen's facts (first run? hint?) are asked for at start-up,
// beside the session's own first question, rather than after the screen's
// first paint: the form then appears with the first full render of the
// screen, one expensive software-rendered pass instead of two. Only a screen
// that opens while the program is starting takes this early answer; any
// later one asks afresh.
const EARLY_ANSWER_MS = 10_000;
let early: { asked: number; answer: Promise<RecoveryInfo> } | null = null;

/** Asks for the sign-in screen's facts now (at start-up). */
export function askSignInFactsEarly(): void {
  const answer = api.authRecoveryInfo();
  answer.catch(() => undefined);
  early = { asked: performance.now(), answer };
}

function signInFacts(): Promise<RecoveryInfo> {
  const taken = early;
  early = null;
  return taken && performance.now() - taken.asked < EARLY_ANSWER_MS ? taken.answer : api.authRecoveryInfo();
}

type Mode = 'setup' | 'login' | 'forgot' | null;

/** The longest user name the account rules allow; the field takes no more. */
const usernameMaxLength = 32;

export function LoginPage() {
  const { info, login } = useSession();
  const [rec, setRec] = useState<RecoveryInfo | null>(null);
  const [mode, setMode] = useState<Mode>(null);

  useEffect(() => {
    let live = true;
    signInFacts().then(
      (r) => {
        if (!live) return;
        setRec(r);
        setMode(r.firstRun ? 'setup' : 'login');
      },
      () => {
        if (live) setMode('login');
      },
    );
    return () => {
      live = false;
    };
  }, []);

  const reloadRecovery = () => {
    api.authRecoveryInfo().then(setRec, () => undefined);
  };

  return (
    <div className="login-shell">
      <div className="corvilex-wrap">
        <div className="corvilex-card">
          <div className="corvilex-left">
            <h1 className="brand-title">
              반편성 솔루션 <span>Corvilex</span>
            </h1>
            <p className="brand-sub">Class formation, done calmly and fairly.</p>
            <div className="info-links">
              <p className="info-link">
                💻 데스크톱 단독 실행판 — 학생 정보는 이 PC 안(암호화 DB)에만 저장됩니다.
                <br />
                클라우드/외부 서버를 쓰지 않아 개인정보 안심.
              </p>
              <p className="info-link">📘 7단계 반배정: 업로드 → 입력확정 → 그룹등록 → 실행 → 검증 → 조정 → 통지</p>
            </div>
            <div className="contact">
              📞 {supportContact.phone}, {supportContact.tel}
              <br />✉ {supportContact.mail}
            </div>
          </div>
          <div className="corvilex-right">
            {mode === null && <h2 className="form-title">…</h2>}
            {mode === 'setup' && <FirstRunForm earlierDataMissing={rec?.earlierDataMissing === true} />}
            {mode === 'login' && <LoginForm rec={rec} login={login} onForgot={() => setMode('forgot')} />}
            {mode === 'forgot' && (
              <RecoveryForm rec={rec} onBack={() => setMode('login')} onRefresh={reloadRecovery} />
            )}
            <div className="helper-links">
              <span className="link-muted">
                v{info?.appVersion ?? '…'} · {isPreview ? '브라우저 미리보기 (데이터는 이 브라우저에만)' : '데스크톱'}
              </span>
            </div>
          </div>
        </div>
      </div>
    </div>
  );
}

function PasswordToggle({ visible, onToggle }: { visible: boolean; onToggle: () => void }) {
  return (
    <button type="button" className="toggle-pass" aria-label="비밀번호 표시 전환" onClick={onToggle}>
      {visible ? '🙈' : '👁'}
    </button>
  );
}

function ErrorLine({ text }: { text: string | null }) {
  return text ? <p className="error-message" role="alert">⚠ {text}</p> : null;
}

/** One line of the card's form: an icon, the input, and what follows it (the show-password toggle). */
function IconField({ icon, after, ...input }: { icon: string; after?: ReactNode } & InputHTMLAttributes<HTMLInputElement>) {
  return (
    <div className="form-group">
      <span className="input-icon">{icon}</span>
      <input className="input-ctrl" {...input} />
      {after}
    </div>
  );
}

interface NewPassword {
  password: string;
  again: string;
  hint: string;
}

const noNewPassword: NewPassword = { password: '', again: '', hint: '' };

/**
 * A new password, typed twice, and its hint (`<idPrefix>-password`,
 * `-again`, `-hint`). With `toggle` the first field takes the focus and a
 * button shows both typed passwords.
 */
function NewPasswordFields({
  idPrefix,
  value,
  onChange,
  hintPlaceholder,
  toggle = false,
}: {
  idPrefix: string;
  value: NewPassword;
  onChange: (next: NewPassword) => void;
  hintPlaceholder: string;
  toggle?: boolean;
}) {
  const [visible, setVisible] = useState(false);
  const type = visible ? 'text' : 'password';
  const set = (key: keyof NewPassword) => (e: { target: { value: string } }) => onChange({ ...value, [key]: e.target.value });
  return (
    <>
      <IconField
        icon="🔒"
        id={`${idPrefix}-password`}
        type={type}
        placeholder="새 비밀번호 (6자 이상)"
        aria-label="새 비밀번호"
        autoFocus={toggle}
        required
        autoComplete="new-password"
        value={value.password}
        onChange={set('password')}
        after={toggle && <PasswordToggle visible={visible} onToggle={() => setVisible((v) => !v)} />}
      />
      <hr className="hr-line" />
      <IconField
        icon="🔒"
        id={`${idPrefix}-again`}
        type={type}
        placeholder="비밀번호 확인"
        aria-label="비밀번호 확인"
        required
        autoComplete="new-password"
        value={value.again}
        onChange={set('again')}
      />
      <hr className="hr-line" />
      <IconField
        icon="💡"
        id={`${idPrefix}-hint`}
        placeholder={hintPlaceholder}
        aria-label="비밀번호 힌트"
        maxLength={60}
        value={value.hint}
        onChange={set('hint')}
      />
    </>
  );
}

function LoginForm({
  rec,
  login,
  onForgot,
}: {
  rec: RecoveryInfo | null;
  login: (username: string, password: string) => Promise<SessionUser>;
  onForgot: () => void;
}) {
  const [username, setUsername] = useState(defaultUsername);
  const [password, setPassword] = useState('');
  const [visible, setVisible] = useState(false);
  const [other, setOther] = useState(false);
  const { error, setError, busy, run } = useFormAction();
  const multiUser = rec?.multiUser === true;
  const showUser = other || multiUser;

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    await run(async () => {
      await login(showUser ? username : defaultUsername, password);
    });
  };

  return (
    <form id="loginForm" autoComplete="off" onSubmit={(e) => void submit(e)}>
      <h2 className="form-title">로그인</h2>
      {showUser && (
        <>
          <IconField
            icon="👤"
            id="login-username"
            placeholder="USER ID"
            aria-label="아이디"
            required
            maxLength={usernameMaxLength}
            autoComplete="username"
            value={username}
            onChange={(e) => setUsername(e.target.value)}
          />
          <hr className="hr-line" />
        </>
      )}
      <IconField
        icon="🔒"
        id="login-password"
        type={visible ? 'text' : 'password'}
        placeholder="비밀번호"
        aria-label="비밀번호"
        autoFocus
        required
        autoComplete="current-password"
        value={password}
        onChange={(e) => setPassword(e.target.value)}
        after={<PasswordToggle visible={visible} onToggle={() => setVisible((v) => !v)} />}
      />
      <ErrorLine text={error} />
      <button type="submit" className="btn-primaryx login_btn" disabled={busy}>
        {busy ? '로그인 중…' : '➜ 열기'}
      </button>
      <div className="login-links">
        <button type="button" id="btn-forgot" className="link-btn" onClick={onForgot}>
          비밀번호를 잊으셨나요?
        </button>
        {!multiUser && (
          <button type="button" id="btn-other-account" className="link-btn muted" onClick={() => setOther((v) => !v)}>
            {other ? '기본 계정으로' : '다른 계정으로 로그인'}
          </button>
        )}
      </div>
    </form>
  );
}

function FirstRunForm({ earlierDataMissing = false }: { earlierDataMissing?: boolean }) {
  const [next, setNext] = useState(noNewPassword);
  const setupPassword = useSetupPassword();
  const { error, setError, busy, run } = useFormAction();

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    if (next.password !== next.again) {
      setError('비밀번호 확인이 다릅니다');
      return;
    }
    await run(async () => {
      await setupPassword.mutateAsync({ password: next.password, hint: next.hint });
    });
  };

  return (
    <form id="setupForm" autoComplete="off" onSubmit={(e) => void submit(e)}>
      <h2 className="form-title">처음 실행 — 비밀번호를 정해 주세요</h2>
      {earlierDataMissing && (
        <p className="login-alert" id="setup-earlier-data-missing" role="alert">
          ⚠ 이 PC 에서 전에 쓰던 데이터(학생 명단·반편성 기록)를 찾지 못해 빈 데이터베이스로 새로 시작합니다. 전에
          만든 백업이 있으면, 비밀번호를 정한 뒤 [공통 설정 → 백업 / 복원] 에서 그 백업 파일로 되살릴 수 있습니다.
        </p>
      )}
      <p className="login-note">
        이 PC 에서 코르빌렉스를 열 때 쓰는 비밀번호입니다. <b>6자 이상</b>이면 됩니다 (영문·숫자 조합 규칙 없음).
        <br />
        잊었을 때를 위해 <b>힌트</b>를 함께 적어 두세요 — 힌트는 로그인 화면에서 누구나 볼 수 있으니 비밀번호 자체는
        적지 마세요.
      </p>
      <NewPasswordFields idPrefix="setup" value={next} onChange={setNext} hintPlaceholder="힌트 (선택) 예: 학교명+개교년도" toggle />
      <ErrorLine text={error} />
      <button type="submit" id="btn-setup" className="btn-primaryx" disabled={busy}>
        {busy ? '설정 중…' : '✓ 비밀번호 정하고 시작'}
      </button>
    </form>
  );
}

function RecoveryForm({ rec, onBack, onRefresh }: { rec: RecoveryInfo | null; onBack: () => void; onRefresh: () => void }) {
  const [view, setView] = useState<'hint' | 'code'>('hint');
  const [code, setCode] = useState('');
  const [next, setNext] = useState(noNewPassword);
  const resetWithCode = useResetWithCode();
  const { error, setError, busy, run } = useFormAction();
  const [copied, setCopied] = useState(false);
  const toast = useToast();
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (copiedTimer.current) clearTimeout(copiedTimer.current);
  }, []);

  const noKey = rec !== null && !rec.supportCodeAvailable;

  const copy = async () => {
    if (!rec) return;
    try {
      await navigator.clipboard.writeText(`코르빌렉스 비밀번호 해제 코드 요청 — 설치 ID ${rec.installId} (${rec.today})`);
    } catch {
      toast.error('복사하지 못했습니다 — 글자를 직접 드래그해 복사하세요');
      return;
    }
    setCopied(true);
    if (copiedTimer.current) clearTimeout(copiedTimer.current);
    copiedTimer.current = setTimeout(() => setCopied(false), 1500);
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    if (next.password !== next.again) {
      setError('비밀번호 확인이 다릅니다');
      return;
    }
    await run(async () => {
      await resetWithCode.mutateAsync({ code, password: next.password, hint: next.hint });
    }, onRefresh);
  };

  if (view === 'hint') {
    return (
      <div>
        <h2 className="form-title">비밀번호를 잊으셨나요?</h2>
        <div className="recovery-box" id="recovery-hint">
          <div className="recovery-label">💡 힌트</div>
          {rec?.hint ? (
            <div className="recovery-hint">{rec.hint}</div>
          ) : (
            <div className="recovery-hint muted">저장된 힌트가 없습니다.</div>
          )}
        </div>
        <p className="login-note">
          힌트로 떠올렸다면 돌아가 다시 입력하세요. 5회 틀리면 10분간 잠깁니다 — 해제 코드로 재설정하면 잠금도 함께
          풀립니다.
        </p>
        <div className="action-row">
          <button type="button" className="btn-secondaryx" onClick={onBack}>
            ← 다시 입력
          </button>
          <button type="button" className="btn-primaryx" id="btn-forgot-code" onClick={() => setView('code')}>
            고객센터 해제 코드로 재설정 →
          </button>
        </div>
      </div>
    );
  }

  return (
    <div>
      <h2 className="form-title">해제 코드로 재설정</h2>
      <ol className="recovery-steps">
        <li>
          고객센터(📞 {supportContact.phone} · 카톡/문자)에 <b>설치 ID</b>를 알려 주세요.
          <div className="install-id-row">
            <code className="install-id" id="install-id" title="이 PC 의 설치 ID">
              {rec?.installId ?? '…'}
            </code>
            <span className="muted small">{rec?.today}</span>
            <button type="button" className="link-btn" onClick={() => void copy()}>
              {copied ? '복사됨 ✓' : '복사'}
            </button>
          </div>
        </li>
        <li>
          받은 <b>해제 코드</b>(CVR1. 로 시작)를 그대로 붙여넣으세요. 발급일 포함 4일 안에 한 번만 쓸 수 있습니다.
        </li>
        <li>새 비밀번호를 정하세요.</li>
      </ol>
      {noKey && (
        <p className="error-message">⚠ 이 빌드에는 해제 코드 확인용 공개키가 없어 여기서는 해제 코드를 쓸 수 없습니다 (개발용 빌드).</p>
      )}
      <form id="resetForm" autoComplete="off" onSubmit={(e) => void submit(e)}>
        <textarea
          id="reset-code"
          className="reset-code"
          rows={3}
          placeholder="CVR1.20260922.xxxxxxxx…"
          aria-label="해제 코드"
          required
          spellCheck={false}
          value={code}
          onChange={(e) => setCode(e.target.value)}
        />
        <NewPasswordFields idPrefix="reset" value={next} onChange={setNext} hintPlaceholder="새 힌트 (선택)" />
        <ErrorLine text={error} />
        <div className="action-row">
          <button type="button" className="btn-secondaryx" onClick={() => setView('hint')}>
            ←
          </button>
          <button type="submit" className="btn-primaryx" id="btn-reset" disabled={busy || noKey}>
            {busy ? '확인 중…' : '✓ 재설정하고 열기'}
          </button>
        </div>
      </form>
    </div>
  );
}
