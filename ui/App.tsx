// The root of the interface: the start-up error, the sign-in screen, or the
// signed-in application with its route table.
import { useState, type ReactElement } from 'react';
import { Navigate, Route, Routes } from 'react-router-dom';
import { ChangePasswordDialog } from './account/ChangePasswordDialog';
import { CommonPage } from './account/CommonPage';
import { LoginPage } from './account/LoginPage';
import { SchoolNameInput } from './account/SchoolNameInput';
import { SupportInfoDialog } from './account/SupportInfoDialog';
import { supportContact } from './account/support';
import { Step4Page } from './assignment/page/Step4Page';
import { Step5Page } from './assignment/page/Step5Page';
import { Step6Page } from './assignment/page/Step6Page';
import { Step7Page } from './assignment/page/Step7Page';
import { BackupTab } from './backup/page/BackupTab';
import { useStepProgress } from './assignment/progress';
import { CommentComposerPage } from './composer/page/NotesPage';
import { DestroyPage } from './roster/page/DestroyPage';
import { Step1Page } from './roster/page/Step1Page';
import { DashboardPage } from './dashboard/Dashboard';
import { Step2Page } from './roster/page/Step2Page';
import { Step3Page } from './roster/page/Step3Page';
import { AppLayout } from './shell/Layout';
import { useSession } from './shell/session';
import { startupAdvice } from './shell/startup';
import { workflowSteps, type StepNo } from './shell/steps';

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
