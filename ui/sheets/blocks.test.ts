import { describe, expect, test } from 'vitest';
import {
  columnLetter,
  distTokenKey,
  localTimestamp,
  noteHighlightFormula,
  rosterListEntries,
  rosterListLabel,
  safeFileName,
  safeSheetName,
} from './blocks';
import { newWorkbook } from './excel';
import { cutPieces, snapshotJson, tokenJson } from './snapshot';

describe('names', () => {
  test('safeSheetName replaces forbidden characters, cuts to 31 and numbers taken names', async () => {
    const wb = await newWorkbook();
    expect(safeSheetName(wb, '(다) 기초자료 [3-1]: a/b\\c?*').name).toBe('(다) 기초자료 _3-1__ a_b_c__');
    const long = '가'.repeat(40);
    expect(safeSheetName(wb, long).name).toBe('가'.repeat(31));
    expect(safeSheetName(wb, long).name).toBe(`${'가'.repeat(29)}~2`);
    expect(safeSheetName(wb, long).name).toBe(`${'가'.repeat(29)}~3`);
    safeSheetName(wb, '매화');
    expect(safeSheetName(wb, '매화').name).toBe('매화~2');
    // Sheet names compare without regard to case; apostrophes may not open or close a name.
    safeSheetName(wb, 'Class');
    expect(safeSheetName(wb, 'CLASS').name).toBe('CLASS~2');
    expect(safeSheetName(wb, "'매화'").name).toBe('_매화_');
    expect(safeSheetName(wb, '').name).toBe('_');
    expect(wb.worksheets.every((ws) => ws.name.length <= 31)).toBe(true);
  });

  test('safeFileName', () => {
    expect(safeFileName(' 한빛:초등학교/"본교"<1>|*? ')).toBe('한빛_초등학교__본교__1____');
    expect(safeFileName('한빛초')).toBe('한빛초');
  });

  test('column letters', () => {
    expect([1, 26, 27, 28, 52, 53, 702, 703].map(columnLetter)).toEqual(['A', 'Z', 'AA', 'AB', 'AZ', 'BA', 'ZZ', 'AAA']);
  });

  test('note highlight formula is column-absolute and row-relative', () => {
    expect(noteHighlightFormula(11, 12, 4, 'guide')).toBe('AND($K4<>"",LEN(TRIM($L4))=0)');
    expect(noteHighlightFormula(27, 28, 4, 'specialEdu')).toBe('AND(UPPER($AA4)="Y",LEN(TRIM($AB4))=0)');
  });

  test('local timestamp', () => {
    expect(localTimestamp(new Date(2026, 0, 5, 7, 8, 9))).toBe('2026-01-05 07:08:09');
  });
});

describe('roster list and tokens', () => {
  const s = (id: number, cls: number | null, label: string | null, order: number | null, name: string, gender = 'M') => ({
    id, prevClassNo: cls, prevClassName: label, prevClassOrder: order, name, gender,
  });

  test('entries sort by class label with digit runs as numbers, then order', () => {
    const entries = rosterListEntries([
      s(1, 10, null, 2, '가'),
      s(2, 2, null, 11, '나', 'F'),
      s(3, 2, null, null, '다'),
      s(4, 7, ' 매화 ', 1, '라'),
      s(5, 2, null, 3, '마'),
    ]);
    expect(entries.map((e) => `${e.cls}-${e.order ?? ''}`)).toEqual(['2-', '2-3', '2-11', '10-2', '매화-1']);
    expect(entries[2]).toEqual({ cls: '2', order: 11, name: '나', gender: '여', id: 2 });
    expect(rosterListLabel(entries[0])).toBe('다 (2-)');
    expect(rosterListLabel({ name: '김하늘', cls: '2', order: 13 })).toBe('김하늘 (2-13)');
  });

  test('token keys drop leading zeros of a numeric class and spaces of the name', () => {
    expect(distTokenKey('03', 5, '김 하늘')).toBe('3-5|김하늘');
    expect(distTokenKey('0', 1, '가')).toBe('0-1|가');
    expect(distTokenKey('한빛1단지', null, ' 이\u3000도윤 ')).toBe('한빛1단지-|이도윤');
    expect(tokenJson([
      { cls: '1', order: 2, name: '가', gender: '남', id: 7 },
      { cls: '1', order: 3, name: '나', gender: '남' },
      { cls: '1', order: 1, name: '다', gender: '여', id: 5 },
    ])).toBe('{"1-2|가":7,"1-1|다":5}');
  });

  test('snapshot JSON lists ids in ascending numeric order, compact', () => {
    const entries = new Map([
      [100, { no: '1-2', name: '가' }],
      [9, { no: '1-1', name: '나' }],
    ]);
    expect(snapshotJson(entries)).toBe('{"9":{"no":"1-1","name":"나"},"100":{"no":"1-2","name":"가"}}');
    expect(snapshotJson(new Map())).toBe('{}');
  });

  test('pieces of at most 30,000 characters, never splitting a surrogate pair', () => {
    expect(cutPieces('x'.repeat(65_000)).map((p) => p.length)).toEqual([30_000, 30_000, 5_000]);
    expect(cutPieces('')).toEqual([]);
    const text = `${'x'.repeat(29_999)}😀yy`;
    const pieces = cutPieces(text);
    expect(pieces.map((p) => p.length)).toEqual([29_999, 4]);
    expect(pieces.join('')).toBe(text);
  });
});
