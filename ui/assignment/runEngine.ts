// Runs the assignment engine for the run page without freezing the window:
// in a module worker when the web view gives one, else on the window's
// thread after a pause that lets the busy state paint.
import type { BanGroup, Student } from '../api/types';
import type { BanConfig } from '../engine/config';
import type { RunOutcome } from '../engine/result';
import { recordError } from '../shell/errors';

export interface EngineRequest {
  students: readonly Student[];
  groups: readonly BanGroup[];
  config: BanConfig;
}

export type EngineReply = { ok: true; outcome: RunOutcome } | { ok: false; message: string };

const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));

async function runOnWindow(req: EngineRequest): Promise<RunOutcome> {
  // The engine itself lives in the worker's chunk; this rare path loads it on demand.
  const [{ runAssignment }] = await Promise.all([import('../engine/run'), pause(30)]);
  return runAssignment(req.students, req.groups, req.config);
}

function startWorker(): Worker | null {
  if (typeof Worker === 'undefined') return null;
  try {
    return new Worker(new URL('./engineWorker.ts', import.meta.url), { type: 'module', name: 'corvilex-engine' });
  } catch (e) {
    recordError(`계산 작업 스레드를 열지 못해 화면 스레드에서 계산합니다: ${String(e)}`);
    return null;
  }
}

/** The engine's outcome for the case; an engine error rejects with the engine's message. */
export function runEngine(req: EngineRequest): Promise<RunOutcome> {
  const worker = startWorker();
  if (!worker) return runOnWindow(req);
  return new Promise<RunOutcome>((resolve, reject) => {
    const fallBack = (why: string) => {
      worker.terminate();
      recordError(`계산 작업 스레드가 멈춰 화면 스레드에서 다시 계산합니다: ${why}`);
      runOnWindow(req).then(resolve, reject);
    };
    worker.onmessage = (e: MessageEvent<EngineReply>) => {
      worker.terminate();
      if (e.data.ok) resolve(e.data.outcome);
      else reject(new Error(e.data.message));
    };
    worker.onerror = (e) => {
      e.preventDefault();
      fallBack(e.message || '스크립트를 불러오지 못했습니다');
    };
    worker.onmessageerror = () => fallBack('결과를 넘겨받지 못했습니다');
    worker.postMessage(req);
  });
}
