// The distribution snapshot: a very hidden sheet recording what a homeroom
// file said when it was handed out, and the ids of the whole grade.
import { distTokenKey, type RosterListEntry } from './blocks';
import { studentCellText } from './parsers';
import type { Workbook, Worksheet } from './excel';

export const DIST_SHEET_NAME = '_corvilex';
export const DIST_MARKER = 'corvilex-dist-v1';
/** Longest text written into one snapshot cell (a cell holds at most 32,767). */
const DIST_PIECE_LENGTH = 30_000;

/** What the file said about one student when it was handed out. */
export interface DistSnapshotEntry {
  no: string;
  name: string;
  address?: string | null;
  phone?: string | null;
  multiCulture?: boolean;
  welfare?: boolean;
  teacherChild?: boolean;
  twin?: string[];
  same?: string[];
  diff?: string[];
  guide?: number;
  guideNote?: string | null;
  study?: number;
  studyNote?: string | null;
  specialEdu?: boolean;
  specialNote?: string | null;
  transfer?: string | null;
  memo?: string | null;
}

/**
 * A text cut into pieces of at most `size` UTF-16 units, never between the
 * two halves of a surrogate pair.
 */
export function cutPieces(text: string, size = DIST_PIECE_LENGTH): string[] {
  const pieces: string[] = [];
  let at = 0;
  while (at < text.length) {
    let end = Math.min(at + size, text.length);
    const last = text.charCodeAt(end - 1);
    if (end < text.length && last >= 0xd800 && last <= 0xdbff) end -= 1;
    pieces.push(text.slice(at, end));
    at = end;
  }
  return pieces;
}

/** Snapshot JSON: ids as keys in ascending numeric order, compact. */
export function snapshotJson(entries: ReadonlyMap<number, DistSnapshotEntry>): string {
  const ids = [...entries.keys()].sort((a, b) => a - b);
  return `{${ids.map((id) => `${JSON.stringify(String(id))}:${JSON.stringify(entries.get(id))}`).join(',')}}`;
}

/** Token JSON: the token key of every roster entry with an id, in roster order. */
export function tokenJson(roster: readonly RosterListEntry[]): string {
  // A repeated key keeps its first place and takes the last id, as in an object.
  const tokens = new Map<string, number>();
  for (const e of roster) {
    if (e.id === undefined || e.id === null) continue;
    tokens.set(distTokenKey(e.cls, e.order, e.name), e.id);
  }
  return `{${[...tokens].map(([k, id]) => `${JSON.stringify(k)}:${id}`).join(',')}}`;
}

/** Adds the very hidden snapshot sheet. */
export function writeDistSnapshotSheet(
  wb: Workbook,
  entries: ReadonlyMap<number, DistSnapshotEntry>,
  roster: readonly RosterListEntry[],
  writtenAt: string,
): Worksheet {
  const sheet = wb.addWorksheet(DIST_SHEET_NAME, { state: 'veryHidden' });
  sheet.getCell('A1').value = DIST_MARKER;
  sheet.getCell('B1').value = writtenAt;
  cutPieces(snapshotJson(entries)).forEach((piece, i) => {
    sheet.getCell(i + 2, 1).value = piece;
  });
  cutPieces(tokenJson(roster)).forEach((piece, i) => {
    sheet.getCell(i + 2, 2).value = piece;
  });
  return sheet;
}

/** The texts of one column from row 2 to the last row, joined (a missing cell is empty). */
export function joinSnapshotColumn(sheet: Worksheet, column: number): string {
  let text = '';
  for (let r = 2; r <= sheet.rowCount; r++) text += studentCellText(sheet.getCell(r, column).value) ?? '';
  return text;
}
