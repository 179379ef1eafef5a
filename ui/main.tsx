// The pages' own sheets, named here so that they keep their place before the
// main sheet in the one style sheet, though the pages load later.
import './assignment/page/verify.css';
import './roster/page/roster.css';
import './assignment/page/adjust.css';
import './assignment/page/notice.css';
import './composer/page/notes.css';
import './roster/page/upload.css';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { HashRouter } from 'react-router-dom';
import { AppRoot } from './App';
import { askSignInFactsEarly } from './account/LoginPage';
import { installErrorLog } from './shell/errors';
import { blockFileDrop } from './platform/fileDrop';
import { installInterfaceFont } from './platform/fonts';
import { installHistoryGuard } from './shell/guard';
import { SessionProvider } from './shell/session';
import { ToastProvider } from './shell/ui';

installInterfaceFont();
installErrorLog();
askSignInFactsEarly();
installHistoryGuard();
blockFileDrop(window);

const queryClient = new QueryClient({
  defaultOptions: {
    queries: { refetchOnWindowFocus: false, retry: false, staleTime: 0, gcTime: 300_000 },
  },
});

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <QueryClientProvider client={queryClient}>
      <HashRouter useTransitions={false}>
        <ToastProvider>
          <SessionProvider>
            <AppRoot />
          </SessionProvider>
        </ToastProvider>
      </HashRouter>
    </QueryClientProvider>
  </StrictMode>,
);
