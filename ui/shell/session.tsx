// What every page knows about the program, the signed-in user, the settings
// and the working scope; sign-in, sign-out and the idle lock.
import { createContext, useCallback, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { api, PlatformError } from '../api/client';
import type { SessionUser, Settings, SystemInfo } from '../api/records';
import { setSessionRefresh, setWorkScope } from '../api/workScope';
import { errorText, recordError } from './errors';
import { clearDrafts, parkUnsaved } from './guard';
import { loadScope, storedGrade, storeScope, type Scope } from './scope';
import { formationYear } from '../api/time';

interface SessionValue {
  info: SystemInfo | null;
  initError: string | null;
  /** The code of the step that failed start-up ("Db", "Crypto", …), when the host sent one. */
  initErrorCause: string | null;
  user: SessionUser | null;
  settings: Settings | null;
  scope: Scope;
  setScope: (scope: Scope) => void;
  refresh: () => Promise<void>;
  login: (username: string, password: string) => Promise<SessionUser>;
  logout: () => Promise<void>;
  isAdmin: boolean;
}

const SessionContext = createContext<SessionValue | null>(null);

const IDLE_EVENTS = ['mousemove', 'keydown', 'mousedown', 'touchstart', 'scroll'] as const;
/** How often a failed idle lock is tried again while the sign-in page shows. */
const LOCK_RETRY_MS = 5000;

export function SessionProvider({ children }: { children: ReactNode }) {
  const [info, setInfo] = useState<SystemInfo | null>(null);
  const [initError, setInitError] = useState<string | null>(null);
  const [initErrorCause, setInitErrorCause] = useState<string | null>(null);
  const [settings, setSettings] = useState<Settings | null>(null);
  const [scope, setScopeState] = useState<Scope>(() => loadScope({ schoolYear: formationYear(), grade: 1 }));
  // Set when the idle lock could not reach the host: the page shows the
  // sign-in screen anyway and keeps trying to end the host's session.
  const [lockPending, setLockPendingState] = useState(false);
  // The retry must stop the moment a sign-in starts, before React re-renders.
  const lockPendingRef = useRef(false);
  const setLockPending = useCallback((v: boolean) => {
    lockPendingRef.current = v;
    setLockPendingState(v);
  }, []);
  const settingsSeen = useRef(false);

  const refresh = useCallback(async () => {
    const next = await api.systemInfo();
    if (next.user) {
      // Info and settings change together, so no screen sees a user without settings
      // (a password dialog would start with an empty hint and could delete the stored one).
      let s: Settings;
      try {
        s = await api.settingsGet();
      } catch (e) {
        setInfo(next);
        throw e;
      }
      setInfo(next);
      setSettings(s);
      if (!settingsSeen.current) {
        settingsSeen.current = true;
        if (storedGrade() === null) setScopeState({ schoolYear: formationYear(), grade: s.defaultGrade });
      }
    } else {
      setInfo(next);
      setSettings(null);
    }
  }, []);

  useEffect(() => {
    refresh().catch((e: unknown) => {
      setInitErrorCause(e instanceof PlatformError ? e.causeCode : null);
      setInitError(errorText(e));
    });
  }, [refresh]);
  // The mutation hooks read the session again after a change to what it holds.
  useLayoutEffect(() => setSessionRefresh(refresh), [refresh]);

  const setScope = useCallback((s: Scope) => {
    const next = { ...s, schoolYear: formationYear() };
    setScopeState(next);
    storeScope(next);
  }, []);

  const login = useCallback(
    async (username: string, password: string) => {
      const retrying = lockPendingRef.current;
      lockPendingRef.current = false;
      let user: SessionUser;
      try {
        user = await api.authLogin(username, password);
      } catch (e) {
        lockPendingRef.current = retrying;
        throw e;
      }
      setLockPending(false);
      await refresh();
      return user;
    },
    [refresh, setLockPending],
  );

  const logout = useCallback(async () => {
    clearDrafts();
    await api.authLogout();
    await refresh();
  }, [refresh]);

  const user = lockPending ? null : (info?.user ?? null);
  const idleMinutes = user ? (settings?.idleLockMinutes ?? 0) : 0;

  // Idle lock: one timer, restarted by every sign of the user.
  useEffect(() => {
    if (!user || idleMinutes <= 0) return;
    let timer: ReturnType<typeof setTimeout>;
    const lock = async () => {
      parkUnsaved();
      try {
        await api.authLock();
      } catch (e) {
        recordError(`유휴 잠금 실패: ${errorText(e)}`);
        setLockPending(true);
        return;
      }
      try {
        await refresh();
      } catch (e) {
        recordError(`유휴 잠금 뒤 새로 고침 실패: ${errorText(e)}`);
        setLockPending(true);
      }
    };
    const restart = () => {
      clearTimeout(timer);
      timer = setTimeout(() => void lock(), idleMinutes * 60_000);
    };
    for (const ev of IDLE_EVENTS) window.addEventListener(ev, restart, { passive: true });
    restart();
    return () => {
      clearTimeout(timer);
      for (const ev of IDLE_EVENTS) window.removeEventListener(ev, restart);
    };
  }, [user, idleMinutes, refresh, setLockPending]);

  // A lock that failed is tried again until the host has ended the session.
  useEffect(() => {
    if (!lockPending) return;
    const timer = setInterval(() => {
      if (!lockPendingRef.current) return;
      api
        .authLock()
        .then(() => refresh())
        .then(() => {
          if (lockPendingRef.current) setLockPending(false);
        })
        .catch((e: unknown) => recordError(`유휴 잠금 재시도 실패: ${errorText(e)}`));
    }, LOCK_RETRY_MS);
    return () => clearInterval(timer);
  }, [lockPending, refresh, setLockPending]);

  // The shared queries read the scope and the signed-in state from the client layer.
  const signedIn = user !== null;
  useLayoutEffect(() => {
    setWorkScope({ schoolYear: scope.schoolYear, grade: scope.grade, signedIn });
  }, [scope.schoolYear, scope.grade, signedIn]);

  const value = useMemo<SessionValue>(
    () => ({
      info,
      initError,
      initErrorCause,
      user,
      settings: user ? settings : null,
      scope,
      setScope,
      refresh,
      login,
      logout,
      isAdmin: user?.role === 'ADMIN',
    }),
    [info, initError, initErrorCause, user, settings, scope, setScope, refresh, login, logout],
  );

  return <SessionContext.Provider value={value}>{children}</SessionContext.Provider>;
}

export function useSession(): SessionValue {
  const ctx = useContext(SessionContext);
  if (!ctx) throw new Error('SessionProvider 밖에서 useSession 호출');
  return ctx;
}
