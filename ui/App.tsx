// The root of the interface: the start-up error, the sign-in screen, or the
// signed-in application with its route table.
import { lazy, Suspense, useEffect, useState, type ComponentProps, type ComponentType, type ReactElement } from 'react';
import { Navigate, Route, Routes } from 'react-router-dom';
import { ChangePasswordDialog } from './account/ChangePasswordDialog';
import { LoginPage } from './account/LoginPage';
import { SchoolNameInput } from './account/SchoolNameInput';
import { SupportInfoDialog } from './account/SupportInfoDialog';
import { supportContact } from './account/support';
import { useStepProgress } from './assignment/progress';
import { DashboardPage } from './dashboard/Dashboard';
import { AppLayout } from './shell/Layout';
import { useSession } from './shell/session';
import { startupAdvice } from './shell/startup';
import { workflowSteps, type StepNo } from './shell/steps';

// Every page past the dashboard is its own chunk, loaded when first opened
// (and fetched in the background once the signed-in frame has painted), so
// the first screen loads only the frame, the sign-in and the dashboard.
const loaders: (() => Promise<unknown>)[] = [];
// eslint-disable-next-line @typescript-eslint/no-explicit-any
function lazyPage<M extends Record<K, ComponentType<any>>, K extends keyof M & string>(load: () => Promise<M>, name: K) {
  type P = ComponentProps<M[K]>;
  loaders.push(load);
  const Page = lazy(() => load().then((m) => ({ default: m[name] as ComponentType<P> })));
  return function LazyPage(props: P) {
    return (
      <Suspense fallback={null}>
        <Page {...props} />
      </Suspense>
    );
  };
}

const Step1Page = lazyPage(() => import('./roster/page/Step1Page'), 'Step1Page');
const Step2Page = lazyPage(() => import('./roster/page/Step2Page'), 'Step2Page');
const Step3Page = lazyPage(() => import('./roster/page/Step3Page'), 'Step3Page');
const Step4Page = lazyPage(() => import('./assignment/page/Step4Page'), 'Step4Page');
const Step5Page = lazyPage(() => import('./assignment/page/Step5Page'), 'Step5Page');
const Step6Page = lazyPage(() => import('./assignment/page/Step6Page'), 'Step6Page');
const Step7Page = lazyPage(() => import('./assignment/page/Step7Page'), 'Step7Page');
const DestroyPage = lazyPage(() => import('./roster/page/DestroyPage'), 'DestroyPage');
const CommentComposerPage = lazyPage(() => import('./composer/page/NotesPage'), 'CommentComposerPage');
const CommonPage = lazyPage(() => import('./account/CommonPage'), 'CommonPage');
const BackupTab = lazyPage(() => import('./backup/page/BackupTab'), 'BackupTab');

/** Fetches every page's chunk while the window is idle, so that opening a page waits for no download. */
function useWarmPages(): void {
  useEffect(() => {
    const timer = setTimeout(() => {
      for (const load of loaders) void load().catch(() => undefined);
    }, 500);
    return () => clearTimeout(timer);
  }, []);
}

// The page of each step.
const stepPages: Record<StepNo, ReactElement> = {
  1: <Step1Page />,
  2: <Step2Page />,
  3: <Step3Page />,
  4: <Step4Page />,
  5: <Step5Page />,
  6: <Step6Page />,
  7: <Step7Page />,
};

export function AppRoot() {
  const { info, user, initError, initErrorCause } = useSession();
  const [changeRequested, setChangeRequested] = useState(false);

  if (!info && initError) return <StartupError text={initError} causeCode={initErrorCause} />;
  if (!info) return <p className="muted booting">플랫폼 준비 중…</p>;
  if (!user) return <LoginPage />;

  return (
    <>
      <Routes>
        <Route
          element={<SignedInLayout onChangePassword={() => setChangeRequested(true)} />}
        >
          <Route index element={<Navigate to="/dashboard" replace />} />
          <Route path="dashboard" element={<DashboardPage />} />
          {workflowSteps.map((s) => (
            <Route
              key={s.step}
              path={s.to.slice(1)}
              element={stepPages[s.step]}
            />
          ))}
          <Route path="destroy" element={<DestroyPage />} />
          <Route path="notes" element={<CommentComposerPage />} />
          <Route path="common/:tab" element={<CommonPage backupTab={<BackupTab />} />} />
          <Route path="common" element={<Navigate to="/common/school" replace />} />
          <Route path="settings" element={<Navigate to="/common/school" replace />} />
          <Route path="*" element={<Navigate to="/dashboard" replace />} />
        </Route>
      </Routes>
      {(user.mustChangePw || changeRequested) && (
        <ChangePasswordDialog forced={user.mustChangePw} onClose={() => setChangeRequested(false)} />
      )}
    </>
  );
}

function SignedInLayout({ onChangePassword }: { onChangePassword: () => void }) {
  const progress = useStepProgress();
  useWarmPages();
  return (
    <AppLayout
      onChangePassword={onChangePassword}
      schoolField={<SchoolNameInput />}
      renderSupport={(onClose) => <SupportInfoDialog onClose={onClose} />}
      progress={progress}
    />
  );
}

function StartupError({ text, causeCode }: { text: string; causeCode: string | null }) {
  return (
    <div className="login-shell">
      <p className="login-shell-brand">Corvilex</p>
      <div className="card init-error" role="alert" id="init-error">
        <h1>프로그램을 시작하지 못했습니다</h1>
        <p className="init-error-text">{text}</p>
        {startupAdvice(causeCode) === 'support' ? (
          <p className="muted">
            도움이 필요하면 위 문구를 그대로 고객센터({supportContact.tel} · {supportContact.mail})에 알려 주세요.
          </p>
        ) : (
          <p className="muted">
            다른 PC 에서 데이터 폴더를 복사해 왔거나 운영체제를 다시 설치한 경우 이 PC 에서는 데이터를 열 수 없습니다 —
            예전 PC 에서 만든 백업으로 복원해야 합니다. 그 밖의 경우 위 문구를 그대로 고객센터({supportContact.tel} ·{' '}
            {supportContact.mail})에 알려 주세요.
          </p>
        )}
      </div>
    </div>
  );
}
