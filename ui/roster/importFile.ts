// Reads a roster workbook for the pages (step 1 upload and preview, step 2
// collection) without freezing the window: in a module worker when the web
// view gives one, else on the window's thread after a pause that lets the
// busy state paint. The answer is what `importRosterWorkbook` gives; an
// unreadable file rejects with a `WorkbookReadError` whose message names the
// fault, its technical detail going to the error log only.
import { importRosterWorkbook, WorkbookReadError, type RosterImport } from '../sheets/import';
import { recordError } from '../shell/errors';

export interface ImportRequest {
  bytes: Uint8Array;
  scopeGrade: number | null;
}

/** Asks a fresh worker to load the workbook library now; it answers 'warm'. */
export interface WarmRequest {
  warm: true;
}

export type ImportReply =
  | { ok: true; imp: RosterImport }
  | { ok: false; readError: boolean; message: string; detail: string | null };

/** The reply for a request, as the worker gives it (also used on the window's thread). */
export async function answerImport(req: ImportRequest): Promise<ImportReply> {
  try {
    return { ok: true, imp: await importRosterWorkbook(req.bytes, req.scopeGrade) };
  } catch (e) {
    if (e instanceof WorkbookReadError) return { ok: false, readError: true, message: e.message, detail: e.detail };
    return { ok: false, readError: false, message: e instanceof Error ? e.message : String(e), detail: null };
  }
}

function fromReply(reply: ImportReply): RosterImport {
  if (reply.ok) return reply.imp;
  if (reply.readError) {
    if (reply.detail) recordError(`엑셀 파일 읽기: ${reply.detail}`);
    throw new WorkbookReadError(reply.message, reply.detail);
  }
  throw new Error(reply.message);
}

const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));

async function onWindow(req: ImportRequest): Promise<RosterImport> {
  await pause(30);
  return fromReply(await answerImport(req));
}

function startWorker(): Worker | null {
  if (typeof Worker === 'undefined') return null;
  try {
    return new Worker(new URL('./importWorker.ts', import.meta.url), { type: 'module', name: 'corvilex-workbook' });
  } catch (e) {
    recordError(`엑셀 읽기 작업 스레드를 열지 못해 화면 스레드에서 읽습니다: ${String(e)}`);
    return null;
  }
}

// A worker that has loaded the workbook library waits here for the next file:
// starting one costs about a second on a school PC, most of it the library.
let idle: Worker | null = null;

function takeWorker(): Worker | null {
  if (typeof Worker === 'undefined') return null;
  const w = idle;
  idle = null;
  return w ?? startWorker();
}

function giveBack(worker: Worker): void {
  worker.onmessage = worker.onerror = worker.onmessageerror = null;
  if (idle) worker.terminate();
  else idle = worker;
}

/**
 * Starts the reading worker and has it load the workbook library, so the
 * first file chosen is read without that wait. Harmless when called again.
 */
export function prepareRosterReader(): void {
  if (idle) return;
  const worker = startWorker();
  if (!worker) return;
  const warm: WarmRequest = { warm: true };
  worker.onerror = (e) => {
    e.preventDefault();
    worker.terminate();
    if (idle === worker) idle = null;
  };
  worker.postMessage(warm);
  idle = worker;
}

/** The roster workbook read and checked, off the window's thread when possible. */
export function importRosterFile(bytes: Uint8Array, scopeGrade: number | null): Promise<RosterImport> {
  const req: ImportRequest = { bytes, scopeGrade };
  const worker = takeWorker();
  if (!worker) return onWindow(req);
  return new Promise<RosterImport>((resolve, reject) => {
    const fallBack = (why: string) => {
      worker.terminate();
      recordError(`엑셀 읽기 작업 스레드가 멈춰 화면 스레드에서 다시 읽습니다: ${why}`);
      onWindow(req).then(resolve, reject);
    };
    worker.onmessage = (e: MessageEvent<ImportReply | 'warm'>) => {
      if (e.data === 'warm') return;
      const reply = e.data;
      // A worker that hit an unexpected fault is not trusted with the next file.
      if (reply.ok || reply.readError) giveBack(worker);
      else worker.terminate();
      try {
        resolve(fromReply(reply));
      } catch (err) {
        reject(err);
      }
    };
    worker.onerror = (e) => {
      e.preventDefault();
      fallBack(e.message || '스크립트를 불러오지 못했습니다');
    };
    worker.onmessageerror = () => fallBack('결과를 넘겨받지 못했습니다');
    worker.postMessage(req);
  });
}
