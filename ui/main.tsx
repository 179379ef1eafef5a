import { StrictMode, useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { invoke, isDesktop } from './shell/bridge';
import { installWorkbookProbe } from './sheets/probe';

function describe(value: unknown): string {
  return typeof value === 'string' ? value : JSON.stringify(value);
}

function App() {
  const [host, setHost] = useState('…');
  useEffect(() => {
    if (!isDesktop) {
      setHost('브라우저 미리보기');
      return;
    }
    invoke('system_info').then(
      (info) => setHost(describe(info)),
      (error: unknown) => setHost(describe(error)),
    );
  }, []);
  return (
    <main>
      <h1>Corvilex</h1>
      <p id="host-status">{host}</p>
    </main>
  );
}

// End-to-end tests run a workbook round trip in the real window (WebDriver only).
installWorkbookProbe();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
