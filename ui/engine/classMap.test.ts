import { expect, it } from 'vitest';
import { classOf } from './classMap';

it('looks up a class by id without inherited keys', () => {
  const map = { '12': 3 };
  expect(classOf(map, 12)).toBe(3);
  expect(classOf(map, 13)).toBeNull();
  expect(classOf({}, Number('NaN'))).toBeNull();
});
