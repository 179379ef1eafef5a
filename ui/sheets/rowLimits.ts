// Cells longer than the host keeps: the import refuses them row by row with
// the column's header, so a preview never promises what the upload cannot
// store. The limits are the host's own (api/studentLimits).
import { overLimit, studentTextLimits, textTooLongMessage } from '../api/studentLimits';
import { rosterColumn, singleLineHeader, type RosterKey } from './schema';

/** The sheet columns whose text a student keeps as it is, and the field each goes to. */
const LIMITED_CELLS: ReadonlyArray<[RosterKey, (typeof studentTextLimits)[number]['key']]> = [
  ['prevClass', 'prevClassName'],
  ['name', 'name'],
  ['address', 'address'],
  ['phone', 'phone'],
  ['prevSchool', 'prevSchool'],
  ['studentNo', 'studentNo'],
  ['engName', 'engName'],
  ['engLevel', 'engLevel'],
  ['vietLevel', 'vietLevel'],
  ['guideNote', 'guideNote'],
  ['studyNote', 'studyNote'],
  ['specialNote', 'specialNote'],
  ['memo', 'notes'],
];

const maxOf = new Map(studentTextLimits.map((l) => [l.key, l.max]));

/** "<header> 칸이 너무 깁니다 (<n>자) — <max>자 이내로 줄여 주세요" for each cell of a row over its limit. */
export function overlongCells(cell: (k: RosterKey) => string, has: (k: RosterKey) => boolean): string[] {
  const out: string[] = [];
  for (const [key, field] of LIMITED_CELLS) {
    if (!has(key)) continue;
    const max = maxOf.get(field) as number;
    const n = overLimit(cell(key), max);
    if (n !== null) out.push(textTooLongMessage(singleLineHeader(rosterColumn(key).header), n, max));
  }
  return out;
}
