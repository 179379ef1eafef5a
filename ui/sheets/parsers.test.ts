import { describe, expect, test } from 'vitest';
import {
  formatBirthDate,
  parseBirthDate,
  parseGender,
  parseLevel,
  parseRelationItem,
  parseRelationList,
  parseTransfer,
  parseYesNo,
  relationItemText,
  studentCellText,
} from './parsers';

describe('cell text', () => {
  test.each([
    [null, null],
    [undefined, null],
    ['3반', '3반'],
    [3, '3'],
    [0.1 + 0.2, '0.30000000000000004'],
    [98.5, '98.5'],
    [true, 'Y'],
    [false, 'N'],
    [new Date(Date.UTC(2015, 2, 7)), '2015-03-07'],
    [{ richText: [{ text: '김' }, { font: { bold: true }, text: '하늘' }] }, '김하늘'],
    [{ formula: 'A1&B1', result: '2-13' }, '2-13'],
    [{ formula: 'A1+1', result: 4 }, '4'],
    [{ sharedFormula: 'A2', result: true }, 'Y'],
    [{ formula: 'A1' }, null],
    [{ text: '김하늘', hyperlink: 'https://example.org' }, '김하늘'],
    [{ error: '#N/A' }, null],
    [{ formula: 'NA()', result: { error: '#N/A' } }, null],
  ])('studentCellText(%j) is %j', (value, text) => {
    expect(studentCellText(value)).toBe(text);
  });
});

describe('value parsers', () => {
  test.each([
    ['남', 'M'], [' M ', 'M'], ['m', 'M'], ['Male', 'M'], ['MALE', 'M'], ['남학생', 'M'],
    ['여', 'F'], ['f', 'F'], ['여자', 'F'], ['Female', 'F'],
    ['male', null], ['', null], ['남성', null],
  ])('parseGender(%j) is %s', (text, g) => {
    expect(parseGender(text)).toBe(g);
  });

  test.each([
    [' Y ', true], ['yes', true], ['O', true], ['✓', true], ['대상', true], ['유', true], ['1', true],
    ['해당 없음', false], ['N', false], ['-', false], ['×', false], ['아니요', false], ['0', false],
    ['', false], [null, false],
    ['Y?', null], ['있을까', null],
  ])('parseYesNo(%j) is %s', (text, v) => {
    expect(parseYesNo(text)).toBe(v);
  });

  test.each([
    ['', 0], ['  ', 0], ['3점', 3], ['고(3점)', 3], ['저(1점)', 1], ['0', 0],
    ['13', null], ['5', null], ['1 2', null],
    ['상', 3], ['고', 3], ['중간', 2], ['하', 1], ['저', 1], ['없음', null],
  ])('parseLevel(%j) is %s', (text, v) => {
    expect(parseLevel(text)).toBe(v);
  });

  test.each([
    ['', null], ['정원 외', '정원외'], ['정원외', '정원외'], ['전출예정(정원외 포함)', '정원외'],
    ['12월 전출', '전출예정'], ['전출예정', '전출예정'], ['전학', null],
    // The stored values the program writes into a file read back unchanged.
    ['전출', '전출'], [' 기타 ', '기타'],
  ])('parseTransfer(%j) is %s', (text, v) => {
    expect(parseTransfer(text)).toBe(v);
  });

  test.each([
    ['2015.3.7', { format: 'yyyy.mm.dd', value: '20150307' }],
    ['2015.03.07.', { format: 'yyyy.mm.dd', value: '20150307' }],
    ['2015-3-7', { format: 'yyyy.mm.dd', value: '20150307' }],
    ['15-03-07', { format: 'yy.mm.dd', value: '20150307' }],
    ['15/3/7', { format: 'yy.mm.dd', value: '20150307' }],
    ['20150307', { format: 'yyyymmdd', value: '20150307' }],
    ['150307', { format: 'yymmdd', value: '20150307' }],
    ['50307', { format: 'yymmdd', value: '20050307' }],
    ['2015.13.45', { format: 'yyyy.mm.dd', value: '20151345' }],
    ['2015년 3월 7일', null],
    ['1234567', null],
    ['', null],
  ])('parseBirthDate(%j)', (text, v) => {
    expect(parseBirthDate(text)).toEqual(v);
  });

  test('formatBirthDate', () => {
    expect(formatBirthDate('20150307')).toBe('2015.03.07');
    expect(formatBirthDate('')).toBe('');
    expect(formatBirthDate(null)).toBe('');
    expect(formatBirthDate('2015.3.7')).toBe('2015.3.7');
  });
});

describe('relations', () => {
  test.each([
    ['2-13 김하늘', '2', 13, '김하늘'],
    ['2-13김하늘', '2', 13, '김하늘'],
    ['김하늘(2-13)', '2', 13, '김하늘'],
    ['김하늘 (2-13)', '2', 13, '김하늘'],
    ['김하늘（2-13）', '2', 13, '김하늘'],
    ['2 - 13', '2', 13, null],
    ['(2-13)', '2', 13, null],
    ['김하늘', null, null, '김하늘'],
    ['한빛1단지-3', '한빛1단지', 3, null],
    ['3반-5 이도윤', '3반', 5, '이도윤'],
    ['김하늘 (메모)', null, null, '김하늘'],
  ])('parseRelationItem(%j)', (raw, cls, order, name) => {
    expect(parseRelationItem(raw)).toEqual({ raw, cls, order, name });
  });

  test('lists split on , ; line breaks · and 、 but not on a full-width semicolon', () => {
    expect(parseRelationList('2-13 김하늘, 3-1 이도윤').map((i) => i.raw)).toEqual(['2-13 김하늘', '3-1 이도윤']);
    expect(parseRelationList('1-1;1-2\n1-3·1-4、1-5,, ').map((i) => i.raw)).toEqual(['1-1', '1-2', '1-3', '1-4', '1-5']);
    expect(parseRelationList('김하늘；이도윤')).toEqual([{ raw: '김하늘；이도윤', cls: null, order: null, name: '김하늘；이도윤' }]);
    expect(parseRelationList('')).toEqual([]);
    expect(parseRelationList(null)).toEqual([]);
  });

  test('relationItemText writes "-" for a missing class or order and trims', () => {
    expect(relationItemText('2', 13, '김하늘')).toBe('2-13 김하늘');
    expect(relationItemText(null, 5, '김하늘')).toBe('--5 김하늘');
    expect(relationItemText('3', null, '')).toBe('3--');
    const back = parseRelationItem(relationItemText('한빛1단지', 3, '박승우'));
    expect(back).toMatchObject({ cls: '한빛1단지', order: 3, name: '박승우' });
  });
});
