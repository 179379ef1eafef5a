// Small decisions of the stale-result banner.
import type { Student } from '../api/types';
import type { StaleInfo } from './current';

const NAMES_SHOWN = 6;

/** The first six names joined by ", ", then " 외 <n>" for the rest. */
export function staleNames(students: readonly Pick<Student, 'name'>[]): string {
  const names = students
    .slice(0, NAMES_SHOWN)
    .map((s) => s.name)
    .join(', ');
  return students.length > NAMES_SHOWN ? `${names} 외 ${students.length - NAMES_SHOWN}` : names;
}

/** Only students added to the roster, nothing else changed: they can be placed by hand in step 6. */
export function onlyAdded(stale: StaleInfo): boolean {
  return stale.added.length > 0 && stale.changed.length === 0 && stale.removed === 0 && !stale.groups && !stale.config;
}
