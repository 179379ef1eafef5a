// Runs one case off the window's thread, so that the window keeps painting
// while the engine works. Answers exactly what `runAssignment` returns.
import { runAssignment } from '../engine/run';
import type { EngineReply, EngineRequest } from './runEngine';

interface WorkerScope {
  onmessage: ((e: MessageEvent<EngineRequest>) => void) | null;
  postMessage(reply: EngineReply): void;
}

const scope = self as unknown as WorkerScope;

scope.onmessage = (e) => {
  const { students, groups, config } = e.data;
  let reply: EngineReply;
  try {
    const start = performance.timeOrigin + performance.now();
    const outcome = runAssignment(students, groups, config);
    reply = { ok: true, outcome, computed: { start, end: performance.timeOrigin + performance.now() } };
  } catch (err) {
    reply = { ok: false, message: err instanceof Error ? err.message : String(err) };
  }
  scope.postMessage(reply);
};
