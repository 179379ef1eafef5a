// A run's save sets the cache instead of reading back what it stored: the
// run list and the new run's detail worked out on the page must be what the
// back end then answers, and hold exactly what the engine computed.
import { describe, expect, it } from 'vitest';
import { runsAfterSave, runsWithSummary, savedRunDetail } from '../api/runCache';
import { createPreviewApi } from '../api/preview/backend';
import { defaultCaseConfig } from '../engine/config';
import { buildRunSaveRequest, readStudentToBan } from '../engine/result';
import { runAssignment } from '../engine/run';
import { generateRoster } from '../engine/testing/roster';

describe('cache after a run is saved', () => {
  it.each(['AUTO', 'HYBRID'])('matches what the back end lists and answers (%s)', async (engine) => {
    const api = createPreviewApi({ storage: null, now: () => new Date(2026, 11, 18, 9, 0, 0) });
    await api.authSetupPassword('Gyomu!2027', null);
    const { students, groups } = generateRoster({ size: 80, seed: 5 });
    const config = { ...defaultCaseConfig('A', 4), criterion: 'GRADE', distributeType: engine };
    const outcome = runAssignment(students, groups, config);
    const req = buildRunSaveRequest({ schoolYear: 2027, grade: 2, schoolName: '한빛초', label: 'CASE A 자동배정', note: null, run: outcome });

    const first = await api.runsSave(req);
    let list = runsAfterSave(await api.runsList(2027, 2), first);
    expect(list).toEqual(await api.runsList(2027, 2));

    const saved = await api.runsSave(req);
    list = runsWithSummary(runsAfterSave(list, saved), await api.runsArchive(first.id));
    expect(list).toEqual(await api.runsList(2027, 2));
    expect(list.map((r) => [r.id, r.status])).toEqual([
      [saved.id, 'DRAFT'],
      [first.id, 'ARCHIVED'],
    ]);

    const detail = savedRunDetail(req, saved);
    expect(detail).toEqual(await api.runsGet(saved.id));
    expect(readStudentToBan(detail.resultJson)).toEqual(outcome.mapping);
  });
});
