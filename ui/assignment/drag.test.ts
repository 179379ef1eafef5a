import { describe, expect, it } from 'vitest';
import { DRAG_TYPE, draggedId, swapDropId } from './drag';

const carrying = (entries: Record<string, string>) => ({ getData: (type: string) => entries[type] ?? '' });

describe('drops of student cards', () => {
  it.each([
    ['its own type', { [DRAG_TYPE]: '12', 'text/plain': '12' }, 12],
    ['plain text only (a drag from elsewhere that carries an id)', { 'text/plain': '7' }, 7],
    ['nothing', {}, null],
    ['a text that is no id', { 'text/plain': '김하나' }, null],
    ['zero', { [DRAG_TYPE]: '0' }, null],
    ['a fraction', { [DRAG_TYPE]: '1.5' }, null],
  ])('a column reads the student from %s', (_, entries, id) => {
    expect(draggedId(carrying(entries))).toBe(id);
  });

  it.each([
    ['the selected student\'s card swaps', { [DRAG_TYPE]: '5' }, 5, 5],
    ['another card does not', { [DRAG_TYPE]: '6' }, 5, null],
    ['nothing selected', { [DRAG_TYPE]: '5' }, null, null],
    ['plain text is not a card of the board', { 'text/plain': '5' }, 5, null],
  ])('on a suggested card: %s', (_, entries, selected, id) => {
    expect(swapDropId(carrying(entries), selected)).toBe(id);
  });
});
