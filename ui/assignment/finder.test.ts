import { describe, expect, it } from 'vitest';
import { compactQuery, findStudents, numberLabel, type FinderItem } from './finder';

const item = (id: number, name: string, no: string): FinderItem => ({ student: { id, name, gender: 'M' }, no, banName: null });

const items: FinderItem[] = [
  item(1, '김민수', '2-1'),
  item(2, '민수', '3-4'),
  item(3, '이서연', '2-10'),
  item(4, '박지우', '2-19'),
  item(5, '최2-1', '1-2'),
  item(6, '민수', '1-7'),
  item(7, 'Alex Kim', '가-3'),
  item(8, '정하준', '가-12'),
  item(9, '한도윤', '2-2'),
  item(10, '윤서', '12-1'),
];

describe('findStudents', () => {
  it.each([
    // A number label matches labels only (not the name 최2-1), by their beginning, in name order.
    ['2-1', [1, 4, 3]],
    ['2-', [1, 4, 3, 9]],
    ['가-', [8, 7]],
    // Blanks are dropped, Latin letters fold to lower case.
    ['김 민', [1]],
    ['KIM', [7]],
    ['alex k', [7]],
    // Names beginning with the query first, then Korean order, then the label.
    ['민', [6, 2, 1]],
    ['서', [10, 3]],
    ['   ', []],
    ['없는이름', []],
  ])('%j finds %j', (query, ids) => {
    expect(findStudents(query, items).map((m) => m.student.id)).toEqual(ids);
  });

  it('keeps the first matches up to the limit; 0 or none means all', () => {
    const many = Array.from({ length: 14 }, (_, i) => item(i + 1, `학생${i + 1}`, `1-${i + 1}`));
    expect(findStudents('학생', many, 10)).toHaveLength(10);
    expect(findStudents('학생', many, 0)).toHaveLength(14);
    expect(findStudents('학생', many)).toHaveLength(14);
  });
});

describe('compactQuery and numberLabel', () => {
  it('removes every blank and lowers the case', () => {
    expect(compactQuery(' Ab \t 김\u3000민 ')).toBe('ab김민');
  });
  it.each([
    [{ prevClassName: null, prevClassNo: 2, prevClassOrder: 13 }, '2-13'],
    [{ prevClassName: '별', prevClassNo: 5, prevClassOrder: null }, '별--'],
    [{ prevClassName: null, prevClassNo: null, prevClassOrder: 3 }, '--3'],
  ])('%j reads %s', (s, label) => {
    expect(numberLabel(s)).toBe(label);
  });
});
