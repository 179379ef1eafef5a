// The relation picker's list and choice: which students it shows in which
// order, and how clicks change the chosen ids (kept in the order chosen).
import type { Student } from '../api/types';
import { editorClassLabel } from './editor';
import { classOrderText } from './merge';

/** Every student by previous class number, then order (missing as 0); ties keep the roster's order. */
function pickerOrder(all: readonly Student[]): Student[] {
  return all
    .map((s, i) => ({ s, i }))
    .sort(
      (a, b) =>
        (a.s.prevClassNo ?? 0) - (b.s.prevClassNo ?? 0) ||
        (a.s.prevClassOrder ?? 0) - (b.s.prevClassOrder ?? 0) ||
        a.i - b.i,
    )
    .map(({ s }) => s);
}

/** The rows shown: one class (or all), then the search text in the name or the class-order text. */
export function pickerRows(all: readonly Student[], classLabel: string | null, search: string): Student[] {
  const q = search.trim();
  return pickerOrder(all).filter(
    (s) =>
      (classLabel === null || editorClassLabel(s) === classLabel) &&
      (q === '' || s.name.includes(q) || classOrderText(s).includes(q)),
  );
}

/** Chooses or drops one student; a chosen id goes to the end. */
export function toggleChosen(chosen: readonly number[], id: number): number[] {
  return chosen.includes(id) ? chosen.filter((x) => x !== id) : [...chosen, id];
}

function choosable(rows: readonly Student[], selfId: number | null): number[] {
  return rows.filter((s) => s.id !== selfId).map((s) => s.id);
}

/** The head check box: ticked when every shown student but oneself is chosen. */
export function headTicked(rows: readonly Student[], chosen: readonly number[], selfId: number | null): boolean {
  const ids = choosable(rows, selfId);
  return ids.length > 0 && ids.every((id) => chosen.includes(id));
}

/** Ticking adds every shown student (but oneself) not chosen yet; clearing removes the shown ones. */
export function setHead(rows: readonly Student[], chosen: readonly number[], selfId: number | null, tick: boolean): number[] {
  const ids = choosable(rows, selfId);
  if (!tick) return chosen.filter((id) => !ids.includes(id));
  return [...chosen, ...ids.filter((id) => !chosen.includes(id))];
}

export const pickerTitles = {
  twin: '쌍생아 대상 학생 선택',
  same: '같은반요청 대상 학생 선택',
  diff: '다른반요청 대상 학생 선택',
  group: '그룹 대상 학생 선택',
} as const;

/** Whether the choice differs from the one the picker opened with (order counts: it is what gets stored). */
export function choiceChanged(selected: readonly number[], chosen: readonly number[]): boolean {
  return selected.length !== chosen.length || selected.some((id, i) => chosen[i] !== id);
}
