// The desktop window: its close request, which the page may prevent, and destroy.
import { callShell } from './bridge';

interface CloseRequestedEvent {
  /** Keeps the window open; the page then decides (and may call destroyWindow). */
  preventDefault(): void;
  readonly defaultPrevented: boolean;
}

type CloseRequestedHandler = (event: CloseRequestedEvent) => void | Promise<void>;

const handlers = new Set<CloseRequestedHandler>();

// The shell asks this function (if the page set it) whenever the user closes
// the window; a true answer keeps the window open.
function install(): void {
  (window as unknown as { __corvilexCloseRequested?: () => Promise<boolean> }).__corvilexCloseRequested =
    async () => {
      let prevented = false;
      const event: CloseRequestedEvent = {
        preventDefault: () => {
          prevented = true;
        },
        get defaultPrevented() {
          return prevented;
        },
      };
      for (const handler of [...handlers]) await handler(event);
      return prevented;
    };
}

/** Subscribes to the window's close request; resolves with the unsubscribe function. */
export async function onCloseRequested(handler: CloseRequestedHandler): Promise<() => void> {
  handlers.add(handler);
  install();
  return () => {
    handlers.delete(handler);
  };
}

/** Closes the window at once (no close request), which ends the program. */
export async function destroyWindow(): Promise<void> {
  await callShell('window_destroy');
}
