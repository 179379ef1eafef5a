// The address parameters of the adjustment page, "/step6?pick=<id>&case=<c>":
// read once, then removed from the address (replacing the history entry).
import { useEffect, useState } from 'react';
import { useSearchParams } from 'react-router-dom';
import type { CaseCode } from '../../api/records';

/** The address's case and pick, read once and then removed from the address. */
export function useAddressPick() {
  const [params, setParams] = useSearchParams();
  const [caseCode, setCaseCode] = useState<CaseCode>(() => (params.get('case') === 'B' ? 'B' : 'A'));
  const [pendingPick, setPendingPick] = useState<number | null>(null);
  useEffect(() => {
    if (!params.has('case') && !params.has('pick')) return;
    const pick = Number(params.get('pick'));
    if (params.has('case')) setCaseCode(params.get('case') === 'B' ? 'B' : 'A');
    if (Number.isInteger(pick) && pick > 0) setPendingPick(pick);
    setParams({}, { replace: true });
  }, [params, setParams]);
  return { caseCode, setCaseCode, pendingPick, setPendingPick };
}
