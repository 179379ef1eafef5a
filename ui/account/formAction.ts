// The busy flag and error line of a form whose submit calls the host.
import { useState } from 'react';
import { errorText } from '../shell/errors';

export function useFormAction() {
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  /** Runs `action` with the form busy; a failure shows on the error line, then `onError` runs. */
  const run = async (action: () => Promise<void>, onError?: () => void) => {
    setBusy(true);
    try {
      await action();
    } catch (err) {
      setError(errorText(err));
      onError?.();
    } finally {
      setBusy(false);
    }
  };

  return { error, setError, busy, run };
}
