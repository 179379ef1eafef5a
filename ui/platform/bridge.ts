// The page's only way into the desktop host. Inside the Corvilex window the
// shell exposes two script message handlers: `corvilex` for the host's named
// commands and `corvilexShell` for the shell's own facilities (dialogs, whole
// files, the window). Both answer {ok: true, value} or {ok: false, error}.
// In an ordinary browser neither exists (`isDesktop` is false).
//
// Commands travel as JSON text both ways: the arguments are sent as the text
// of their object, and the host answers with the text of its reply, parsed
// here. Text crosses the bridge at once and keeps the host's key order; an
// object graph is rebuilt key by key (slow for a whole roster) in an order of
// the engine's own.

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

/** A reply as the host sent it: the JSON text of {ok, value | error}, or (from stand-ins) that object itself. */
function readReply(raw: unknown): BridgeReply {
  return (typeof raw === 'string' ? JSON.parse(raw) : raw) as BridgeReply;
}

// A long answer crosses in pieces, so that the window paints in between: the
// host first answers '{"pieces":N,"id":K}' (never the start of a reply, which
// begins with '{"ok":'), then each {piece: K} message gets the next piece.
const PIECED = '{"pieces":';

/** The whole reply text, its pieces fetched and joined when it came in pieces. */
async function joinPieces(handler: ReplyingMessageHandler, raw: unknown): Promise<unknown> {
  if (typeof raw !== 'string' || !raw.startsWith(PIECED)) return raw;
  const { pieces, id } = JSON.parse(raw) as { pieces: number; id: number };
  const parts: string[] = [];
  for (let i = 0; i < pieces; i++) {
    const part = await handler.postMessage({ piece: id });
    if (typeof part !== 'string') throw '호스트의 답을 끝까지 받지 못했습니다. 다시 시도해 주세요';
    parts.push(part);
  }
  return parts.join('');
}

async function post(name: string, message: unknown): Promise<unknown> {
  const handler = messageHandler(name);
  if (!handler) throw 'Corvilex 창 밖에서는 호스트를 부를 수 없습니다';
  const reply = readReply(await joinPieces(handler, await handler.postMessage(message)));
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
  return post('corvilex', { command, args: JSON.stringify(args ?? {}) }) as Promise<T>;
}

/** Calls one of the shell's own facilities; rejects with the shell's error text. */
export function callShell<T = unknown>(facility: string, args?: Record<string, unknown>): Promise<T> {
  return post('corvilexShell', { facility, args: args ?? {} }) as Promise<T>;
}
