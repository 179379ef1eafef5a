// The current result of a case on the working scope, loaded through the
// shared queries. While a newer run's detail is still loading, the previous
// result of the same case and scope stays on screen instead of a blank.
import { useRef } from 'react';
import { useBanConfigs, useRun, useRuns } from '../api/queries';
import type { CaseCode, RunSummary } from '../api/records';
import { currentResultOf, currentRun, type CurrentResult } from './current';

interface CurrentResultState {
  result: CurrentResult | null;
  isLoading: boolean;
  ready: boolean;
  runs: RunSummary[];
}

const sameSeries = (a: RunSummary, b: RunSummary) =>
  a.caseCode === b.caseCode && a.schoolYear === b.schoolYear && a.grade === b.grade;

export function useCurrentResult(caseCode: CaseCode | null): CurrentResultState {
  const runsQuery = useRuns();
  const entries = useBanConfigs().data;
  const runs = runsQuery.data ?? [];
  const run = caseCode ? currentRun(runs, caseCode) : null;
  const detailQuery = useRun(run?.id ?? null);
  const remembered = useRef<CurrentResult | null>(null);

  const saved = caseCode ? ((entries ?? []).find((e) => e.caseCode === caseCode)?.configJson ?? null) : null;
  let result = caseCode ? currentResultOf(run, detailQuery.data, caseCode, saved) : null;
  if (result) remembered.current = result;
  else if (run && detailQuery.isFetching && remembered.current && sameSeries(remembered.current.summary, run)) {
    result = remembered.current;
  }

  const isLoading = runsQuery.isLoading || (run !== null && detailQuery.isLoading && result === null);
  const ready = !runsQuery.isLoading && runsQuery.data !== undefined && (run === null || result !== null);
  return { result, isLoading, ready, runs };
}
