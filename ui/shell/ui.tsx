// Toasts, dialogs and the small form pieces every screen uses.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { errorText, recordError } from './errors';

type ToastKind = 'ok' | 'info' | 'warn' | 'error';

interface Toast {
  id: number;
  kind: ToastKind;
  text: string;
}

interface ToastApi {
  ok(text: string): void;
  error(err: unknown): void;
  info(text: string): void;
  warn(text: string): void;
}

const ToastContext = createContext<ToastApi | null>(null);

const TOAST_MS: Record<ToastKind, number> = { ok: 2500, info: 2500, warn: 4000, error: 4000 };

export function ToastProvider({ children }: { children: ReactNode }) {
  const [toasts, setToasts] = useState<Toast[]>([]);
  const nextId = useRef(1);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, []);

  const remove = useCallback((id: number) => setToasts((list) => list.filter((t) => t.id !== id)), []);

  const show = useCallback(
    (kind: ToastKind, text: string) => {
      const id = nextId.current++;
      setToasts((list) => [...list, { id, kind, text }]);
      const timer = setTimeout(() => {
        timers.current.delete(timer);
        remove(id);
      }, TOAST_MS[kind]);
      timers.current.add(timer);
    },
    [remove],
  );

  const toastApi = useMemo<ToastApi>(
    () => ({
      ok: (text) => show('ok', text),
      info: (text) => show('info', text),
      warn: (text) => show('warn', text),
      error: (err) => {
        const text = errorText(err);
        recordError(text);
        show('error', text);
      },
    }),
    [show],
  );

  return (
    <ToastContext.Provider value={toastApi}>
      {children}
      <div className="toasts" aria-live="polite">
        {toasts.map((t) => (
          <div key={t.id} className={`toast toast-${t.kind}`} role="status" title="누르면 닫힙니다" onClick={() => remove(t.id)}>
            {t.text}
          </div>
        ))}
      </div>
    </ToastContext.Provider>
  );
}

/**
 * Resolves once the next frame has been painted, so that what was just shown
 * (a toast) is on screen before heavier work starts; at the latest after a
 * tenth of a second, for a window that paints no frames while hidden.
 */
export function afterNextPaint(): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, 100);
    requestAnimationFrame(() =>
      setTimeout(() => {
        clearTimeout(timer);
        resolve();
      }, 0),
    );
  });
}

export function useToast(): ToastApi {
  const ctx = useContext(ToastContext);
  if (!ctx) throw new Error('ToastProvider 밖');
  return ctx;
}

interface ModalProps {
  title: string;
  onClose: () => void;
  children?: ReactNode;
  footer?: ReactNode;
  wide?: boolean;
}

export function Modal({ title, onClose, children, footer, wide }: ModalProps) {
  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') close.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  return (
    <div
      className="modal-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div className={wide ? 'modal modal-wide' : 'modal'} role="dialog" aria-modal="true" aria-label={title}>
        <header className="modal-header">
          <h2>{title}</h2>
          <button type="button" className="modal-close" aria-label="닫기" onClick={onClose}>
            ✕
          </button>
        </header>
        <div className="modal-body">{children}</div>
        {footer !== undefined && <footer className="modal-footer">{footer}</footer>}
      </div>
    </div>
  );
}

function WarnTriangle() {
  return (
    <svg className="warn-triangle" width="40" height="36" viewBox="0 0 40 36" aria-hidden="true">
      <path d="M20 2 L38 34 L2 34 Z" fill="#f59e0b" stroke="#b45309" strokeWidth="2" strokeLinejoin="round" />
      <rect x="18.5" y="12" width="3" height="12" rx="1.5" fill="#fff" />
      <circle cx="20" cy="29" r="1.8" fill="#fff" />
    </svg>
  );
}

interface ConfirmDialogProps {
  title: string;
  message: ReactNode;
  confirmLabel?: string;
  danger?: boolean;
  warn?: boolean;
  onConfirm: () => Promise<unknown>;
  onClose: () => void;
}

export function ConfirmDialog({ title, message, confirmLabel = '확인', danger, warn, onConfirm, onClose }: ConfirmDialogProps) {
  const [busy, setBusy] = useState(false);
  const confirm = async () => {
    setBusy(true);
    try {
      await onConfirm();
      onClose();
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal
      title={title}
      onClose={onClose}
      footer={
        <>
          <button type="button" className="btn-secondary" disabled={busy} onClick={onClose}>
            취소
          </button>
          <button type="button" className={danger ? 'btn-danger' : 'btn-primary'} disabled={busy} onClick={() => void confirm()}>
            {busy ? '처리 중…' : confirmLabel}
          </button>
        </>
      }
    >
      {warn ? (
        <div className="confirm-warn">
          <WarnTriangle />
          <div>{message}</div>
        </div>
      ) : (
        <p>{message}</p>
      )}
    </Modal>
  );
}

export function Field({ label, hint, children }: { label: string; hint?: ReactNode; children: ReactNode }) {
  return (
    <label className="field">
      <span className="field-label">{label}</span>
      {children}
      {hint !== undefined && <span className="field-hint">{hint}</span>}
    </label>
  );
}

export function GuideButton({ onClick, label = '사용가이드' }: { onClick: () => void; label?: string }) {
  return (
    <button type="button" className="btn-guide" onClick={onClick}>
      <span className="btn-guide-i" aria-hidden="true">
        i
      </span>
      {label}
    </button>
  );
}

export type ChipTone = 'neutral' | 'ok' | 'warn' | 'error' | 'primary' | 'info';

export function Chip({ tone = 'neutral', children }: { tone?: ChipTone; children: ReactNode }) {
  return <span className={`chip chip-${tone}`}>{children}</span>;
}
