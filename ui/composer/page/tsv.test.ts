import { describe, expect, it } from 'vitest';
import { parseCheckInput, parseNameList, parseTsv, tsvCell } from './tsv';

describe('parseTsv', () => {
  it.each([
    ['plain cells and rows', 'a\tb\nc\td', [['a', 'b'], ['c', 'd']]],
    ['CR LF and CR become LF', 'a\tb\r\nc\rd', [['a', 'b'], ['c'], ['d']]],
    ['a quoted cell keeps its line break and tab; doubled quotes become one', '7\t"줄 하나\n줄 ""둘""\t셋"\tx', [['7', '줄 하나\n줄 "둘"\t셋', 'x']]],
    ['doubled quotes inside a quoted cell', '"그가 ""좋아""라고 함"\t1', [['그가 "좋아"라고 함', '1']]],
    ['a quote not at the start of a cell is plain text', 'a"b\tc', [['a"b', 'c']]],
    ['cells are trimmed, empty rows dropped, the last row closed', ' a \t b \n\t\n\nc', [['a', 'b'], ['c']]],
    ['an unterminated quote runs to the end', '"a\tb\nc', [['a\tb\nc']]],
  ])('%s', (_name, text, rows) => {
    expect(parseTsv(text)).toEqual(rows);
  });
});

describe('parseCheckInput', () => {
  it('takes text without a TAB as one comment', () => {
    expect(parseCheckInput('  수업에 집중함.\n친구를 도움.  ')).toEqual({
      mode: 'single',
      rows: [{ key: '1', no: null, name: '', text: '수업에 집중함.\n친구를 도움.' }],
    });
    expect(parseCheckInput('  \n ')).toEqual({ mode: 'single', rows: [] });
  });

  it('skips a header row and reads number, name and text', () => {
    const parsed = parseCheckInput('번호\t이름\t문장\n7\t김하늘\t밝게 웃음.\n8\t이도윤\t조용함.\t덧붙임.');
    expect(parsed.mode).toBe('table');
    expect(parsed.rows).toEqual([
      { key: '1', no: 7, name: '김하늘', text: '밝게 웃음.' },
      { key: '2', no: 8, name: '이도윤', text: '조용함. 덧붙임.' },
    ]);
  });

  it('keeps a first row that holds a real number and name', () => {
    expect(parseCheckInput('1\t김하늘\t밝게 웃음.').rows).toEqual([{ key: '1', no: 1, name: '김하늘', text: '밝게 웃음.' }]);
  });

  it('accepts the header spellings with or without blanks around 및', () => {
    expect(parseCheckInput('번호\t성명\t행동특성및종합의견\n1\t가\t나').rows).toHaveLength(1);
    expect(parseCheckInput('\t이름\t행동특성 및  종합의견\n1\t가\t나').rows).toHaveLength(1);
  });

  it.each([
    ['three cells starting with a number', '7\t김하늘\t문장', { no: 7, name: '김하늘', text: '문장' }],
    ['three or more cells without a number: name, then every non-empty cell', '김하늘\t하나\t\t둘', { no: null, name: '김하늘', text: '하나 둘' }],
    ['a four-digit first cell is not a class number', '1234\t김하늘\t문장', { no: null, name: '1234', text: '김하늘 문장' }],
    ['two cells, a name and a text', '김하늘\t문장', { no: null, name: '김하늘', text: '문장' }],
    ['two cells, a number and a text', '12\t문장', { no: 12, name: '', text: '문장' }],
    ['one cell (a TAB elsewhere in the paste)', '문장 하나\n\t', { no: null, name: '', text: '문장 하나' }],
  ])('%s', (_name, text, row) => {
    expect(parseCheckInput(text).rows[0]).toEqual({ key: '1', ...row });
  });

  it('numbers the kept rows from 1 after the header', () => {
    expect(parseCheckInput('이름\t내용\n가\t나\n다\t라').rows.map((r) => r.key)).toEqual(['1', '2']);
  });
});

describe('tsvCell', () => {
  it.each([
    ['평범한 문장.', '평범한 문장.'],
    ['탭\t있음', '"탭\t있음"'],
    ['줄\n바꿈', '"줄\n바꿈"'],
    ['따옴표 "하나"', '"따옴표 ""하나"""'],
    ['=HYPERLINK("http://x","y")', `"'=HYPERLINK(""http://x"",""y"")"`],
    ['+1', "'+1"],
    ['-친구와 다툼', "'-친구와 다툼"],
    ['@SUM(A1)', "'@SUM(A1)"],
    ['수학 = 재미', '수학 = 재미'],
  ])('%j → %j', (value, cell) => {
    expect(tsvCell(value)).toBe(cell);
  });
});

describe('parseNameList', () => {
  it.each([
    ['7번 김하늘', [{ no: 7, name: '김하늘' }]],
    ['7. 김하늘', [{ no: 7, name: '김하늘' }]],
    ['7\t김하늘', [{ no: 7, name: '김하늘' }]],
    ['7,김하늘', [{ no: 7, name: '김하늘' }]],
    ['7\t김하늘\t여', [{ no: 7, name: '김하늘' }]],
    ['김하늘\t여', [{ no: null, name: '김하늘' }]],
    ['이름', []],
    ['번호\t이름\n1\t가나', [{ no: 1, name: '가나' }]],
    ['\r\n  \r\n박\r\n', [{ no: null, name: '박' }]],
    ['1234 김', [{ no: null, name: '1234 김' }]],
    ['7번', []],
  ])('%j', (text, entries) => {
    expect(parseNameList(text)).toEqual(entries);
  });
});
