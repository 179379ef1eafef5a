import { describe, expect, it } from 'vitest';
import { defaultCaseConfig } from '../engine/config';
import { buildRunSaveRequest } from '../engine/result';
import { runAssignment } from '../engine/run';
import { generateRoster } from '../engine/testing/roster';
import type { EngineReply, EngineRequest } from './runEngine';

// The worker's scope as the module sees it: one for the module's life.
let reply: EngineReply | null = null;
const workerScope: { onmessage: ((e: { data: EngineRequest }) => void) | null; postMessage: (r: EngineReply) => void } = {
  onmessage: null,
  postMessage: (r) => {
    reply = structuredClone(r);
  },
};
(globalThis as unknown as { self: unknown }).self = workerScope;

async function askWorker(req: EngineRequest): Promise<EngineReply> {
  reply = null;
  await import('./engineWorker');
  workerScope.onmessage!({ data: structuredClone(req) });
  return reply!;
}

const save = (outcome: Parameters<typeof buildRunSaveRequest>[0]['run']) =>
  buildRunSaveRequest({ schoolYear: 2027, grade: 3, schoolName: '한빛초', label: 'CASE A 자동배정', note: null, run: outcome });

describe('engine worker', () => {
  const { students, groups } = generateRoster({ size: 120, seed: 3 });

  it.each(['AUTO', 'HYBRID'])('saves exactly what the engine gives on the window thread (%s)', async (engine) => {
    const config = { ...defaultCaseConfig('A', 5), criterion: 'GRADE', distributeType: engine };
    const reply = await askWorker({ students, groups, config });
    expect(reply.ok).toBe(true);
    const here = runAssignment(students, groups, config);
    const there = (reply as { outcome: typeof here }).outcome;
    // The engine's own time differs from run to run; everything stored besides it is the same.
    there.result.durationMillis = here.result.durationMillis;
    expect(save(there)).toEqual(save(here));
  });

  it('answers an engine refusal with its message', async () => {
    const reply = await askWorker({ students, groups, config: defaultCaseConfig('A', 0) });
    expect(reply).toEqual({ ok: false, message: '배정 학급수는 1~30 사이의 정수여야 합니다' });
  });
});
