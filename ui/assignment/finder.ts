// The student finder's matching rule: part of a name, or a number label such
// as 2-13 (previous class, dash, number in that class). Shared by the search
// box and the board's marking of every match.
import type { Student } from '../api/types';

export interface FinderItem {
  student: Pick<Student, 'id' | 'name' | 'gender'>;
  /** Previous class name (else number, else "-"), a dash, the number in it (else "-"). */
  no: string;
  /** The class the student is in on the board now, or null when unplaced. */
  banName: string | null;
}

/** The text without any white space, in lower case. */
export function compactQuery(text: string): string {
  return text.replace(/\s+/g, '').toLowerCase();
}

/** The number label of a student: "2-13", "별-3", "--" parts for what is missing. */
export function numberLabel(s: Pick<Student, 'prevClassName' | 'prevClassNo' | 'prevClassOrder'>): string {
  const cls = s.prevClassName || (s.prevClassNo != null ? String(s.prevClassNo) : '-');
  return `${cls}-${s.prevClassOrder != null ? s.prevClassOrder : '-'}`;
}

const LABEL_QUERY = /^[\d가-힣a-z]+-\d*$/i;
const korean = new Intl.Collator('ko');
const plain = new Intl.Collator();

/** The matching items in display order, at most `limit` of them when a limit (not 0) is given. */
export function findStudents<T extends FinderItem>(query: string, items: readonly T[], limit?: number): T[] {
  const q = compactQuery(query);
  if (q === '') return [];
  const labelOnly = LABEL_QUERY.test(q);
  const found: { item: T; name: string }[] = [];
  for (const item of items) {
    const name = compactQuery(item.student.name);
    const byLabel = item.no.toLowerCase().startsWith(q);
    if (byLabel || (!labelOnly && name.includes(q))) found.push({ item, name });
  }
  found.sort((a, b) => {
    const pa = a.name.startsWith(q) ? 0 : 1;
    const pb = b.name.startsWith(q) ? 0 : 1;
    return pa - pb || korean.compare(a.item.student.name, b.item.student.name) || plain.compare(a.item.no, b.item.no);
  });
  const out = found.map((f) => f.item);
  return limit ? out.slice(0, limit) : out;
}
