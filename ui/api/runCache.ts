// What the cache holds once a run is saved, worked out from the request and
// the saved summary alone: the host stores the request's texts and ids as
// they are, and lists a scope's runs newest first.
import type { RunDetail, RunSaveRequest, RunSummary } from './records';

/** The detail `runs_get` answers for the run just saved. */
export function savedRunDetail(req: RunSaveRequest, saved: RunSummary): RunDetail {
  return {
    summary: saved,
    algoVersion: req.algoVersion,
    configJson: req.configJson,
    resultJson: req.resultJson,
    studentIds: [...req.studentIds],
  };
}

/** The scope's run list with the run just saved on top. */
export function runsAfterSave(list: readonly RunSummary[], saved: RunSummary): RunSummary[] {
  return [saved, ...list.filter((r) => r.id !== saved.id)];
}

/** The run list with one run replaced by its changed summary. */
export function runsWithSummary(list: readonly RunSummary[], changed: RunSummary): RunSummary[] {
  return list.map((r) => (r.id === changed.id ? changed : r));
}
