// Runs the assignment engine for the run page without freezing the window:
// in a module worker when the web view gives one, else on the window's
// thread after a pause that lets the busy state paint.
//
// The worker is started ahead, when the run page opens (`prepareEngine`), and
// kept for the next run: a press then neither waits for the worker's script
// to load nor runs the engine's code cold again.
import type { BanGroup, Student } from '../api/types';
import type { BanConfig } from '../engine/config';
import type { RunOutcome } from '../engine/result';
import { recordError } from '../shell/errors';

export interface EngineRequest {
  students: readonly Student[];
  groups: readonly BanGroup[];
  config: BanConfig;
}

/** When the worker's engine started and ended, in milliseconds since the epoch (the two threads' clocks differ). */
interface ComputeSpan {
  start: number;
  end: number;
}

export type EngineReply = { ok: true; outcome: RunOutcome; computed?: ComputeSpan } | { ok: false; message: string };

/** Marks the engine's own span on the window's timeline, for the run benchmark. */
function markCompute(span: ComputeSpan | undefined): void {
  if (!span || typeof performance.measure !== 'function') return;
  try {
    performance.measure('run:engine', { start: span.start - performance.timeOrigin, end: span.end - performance.timeOrigin });
  } catch {
    // A timeline without measures only loses the figure.
  }
}

const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));

async function runOnWindow(req: EngineRequest): Promise<RunOutcome> {
  // The engine itself lives in the worker's chunk; this rare path loads it on demand.
  const [{ runAssignment }] = await Promise.all([import('../engine/run'), pause(30)]);
  return runAssignment(req.students, req.groups, req.config);
}

/** The started worker, idle between runs; null before the first start and after a failure. */
let kept: Worker | null = null;

/** While idle, a worker that fails (its script did not load) is dropped; the next run starts another. */
function watchIdle(worker: Worker): void {
  worker.onmessage = null;
  worker.onmessageerror = null;
  worker.onerror = (e) => {
    e.preventDefault();
    if (kept === worker) kept = null;
    worker.terminate();
  };
}

function startWorker(): Worker | null {
  if (typeof Worker === 'undefined') return null;
  try {
    const worker = new Worker(new URL('./engineWorker.ts', import.meta.url), { type: 'module', name: 'corvilex-engine' });
    watchIdle(worker);
    return worker;
  } catch (e) {
    recordError(`계산 작업 스레드를 열지 못해 화면 스레드에서 계산합니다: ${String(e)}`);
    return null;
  }
}

/** Starts the engine's worker ahead of a run, so that its script is loaded by the time of the press. */
export function prepareEngine(): void {
  kept ??= startWorker();
}

/** The outcome for the case; an engine error rejects with the engine's message. One run at a time. */
export function runEngine(req: EngineRequest): Promise<RunOutcome> {
  const worker = kept ?? startWorker();
  // A run in progress holds the worker: were a second run to come, it gets a worker of its own.
  kept = null;
  if (!worker) return runOnWindow(req);
  return new Promise<RunOutcome>((resolve, reject) => {
    const fallBack = (why: string) => {
      watchIdle(worker);
      worker.terminate();
      recordError(`계산 작업 스레드가 멈춰 화면 스레드에서 다시 계산합니다: ${why}`);
      runOnWindow(req).then(resolve, reject);
    };
    worker.onmessage = (e: MessageEvent<EngineReply>) => {
      performance.mark('run:reply');
      // The worker answered and is free again: keep it for the next run.
      watchIdle(worker);
      if (kept === null) kept = worker;
      else worker.terminate();
      if (e.data.ok) {
        markCompute(e.data.computed);
        resolve(e.data.outcome);
      } else reject(new Error(e.data.message));
    };
    worker.onerror = (e) => {
      e.preventDefault();
      fallBack(e.message || '스크립트를 불러오지 못했습니다');
    };
    worker.onmessageerror = () => fallBack('결과를 넘겨받지 못했습니다');
    performance.mark('run:post');
    worker.postMessage(req);
    performance.mark('run:posted');
  });
}
