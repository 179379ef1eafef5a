// Slot for the shared stale-result banner of the result pages, which the run
// page brings; until it is in place this shows nothing.
import type { StaleInfo } from '../current';

export function StaleBannerSlot(_props: { stale: StaleInfo; caseCode: string; runAt: string }) {
  return null;
}
