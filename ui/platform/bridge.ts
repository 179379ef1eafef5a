// The page's only way into the desktop host. Inside the Corvilex window the
// shell exposes two script message handlers: `corvilex` for the host's named
// commands and `corvilexShell` for the shell's own facilities (dialogs, whole
// files, the window). Both answer {ok: true, value} or {ok: false, error}.
// In an ordinary browser neither exists (`isDesktop` is false).

type BridgeReply = { ok: true; value: unknown } | { ok: false; error: unknown };

interface ReplyingMessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

function messageHandler(name: string): ReplyingMessageHandler | undefined {
  const webkit = (globalThis as { webkit?: { messageHandlers?: Record<string, ReplyingMessageHandler> } }).webkit;
  return webkit?.messageHandlers?.[name];
}

/** True inside the desktop window (the shell's bridge is present), false in a browser. */
export const isDesktop: boolean = messageHandler('corvilex') !== undefined;

async function post(name: string, message: unknown): Promise<unknown> {
  const handler = messageHandler(name);
  if (!handler) throw 'Corvilex 창 밖에서는 호스트를 부를 수 없습니다';
  const reply = (await handler.postMessage(message)) as BridgeReply;
  if (reply.ok) return reply.value;
  throw reply.error;
}

/**
 * Calls a named host command with one JSON object of arguments. Resolves with
 * the command's JSON result; rejects with the raw error value the host sent:
 * the {code, message} object, or a plain text for the shell's own refusals
 * (unknown command, unreadable arguments).
 */
export function invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
  return post('corvilex', { command, args: args ?? {} }) as Promise<T>;
}

/** Calls one of the shell's own facilities; rejects with the shell's error text. */
export function callShell<T = unknown>(facility: string, args?: Record<string, unknown>): Promise<T> {
  return post('corvilexShell', { facility, args: args ?? {} }) as Promise<T>;
}
