// What a dragged student card carries and what a drop reads from it.

/** Drag data type of a student card; the data is the student id as text. */
export const DRAG_TYPE = 'application/x-corvilex-student';

type DropData = Pick<DataTransfer, 'getData'>;

/** The student a drop brings (its own type, else plain text), or null. */
export function draggedId(data: DropData): number | null {
  const id = Number(data.getData(DRAG_TYPE) || data.getData('text/plain'));
  return Number.isInteger(id) && id > 0 ? id : null;
}

/**
 * A drop on a suggested card swaps only when it brings the selected student's
 * card: that student's id, else null.
 */
export function swapDropId(data: DropData, selectedId: number | null): number | null {
  const text = data.getData(DRAG_TYPE);
  return selectedId !== null && text !== '' && Number(text) === selectedId ? selectedId : null;
}
