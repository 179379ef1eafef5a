import { describe, expect, test } from 'vitest';
import { defaultCaseConfig } from '../engine/config';
import { noticeDefaults, type NoticeTexts } from './current';
import {
  fitNotice,
  isTwoLineNotice,
  noticeLineEstimate,
  noticeNameList,
  noticeText,
  unplacedNoticeStudents,
  type NoticeInput,
  type NoticeStudent,
} from './noticeText';

const pupil = (id: number, over: Partial<NoticeStudent> = {}): NoticeStudent => ({
  id, name: `학생${id}`, prevClass: 2, prevClassName: null, prevClassOrder: id, excluded: false, ...over,
});

const short: NoticeTexts = {
  content1: '슬로건', content2: '통지표', content3: '학부모님께',
  content4: '첫째 문단', content5: '둘째 문단', content6: '셋째 문단', content8: '⇨ 홈페이지 참고',
};

function input(over: Partial<NoticeInput> = {}): NoticeInput {
  return {
    records: [pupil(1), pupil(2)],
    schoolName: '한빛초등학교',
    schoolYear: 2027,
    grade: 3,
    content: short,
    caseA: { config: defaultCaseConfig('A', 4), mapping: { 1: 2, 2: 4 } },
    caseB: null,
    ...over,
  };
}

const numberedB = (classCount: number, mapping: Record<string, number>) => ({
  config: { ...defaultCaseConfig('B', classCount), classNameType: 'NUMBER' },
  mapping,
});

describe('noticeText', () => {
  const oneLine = [
    '2026학년도 2학기',
    '슬로건',
    '통지표',
    '제 2학년  2반  1번',
    '이 름   학생1',
    '학부모님께',
    '  첫째 문단',
    '  둘째 문단',
    '  셋째 문단',
    '귀댁의 자녀는 4개 반 배정 시 2027학년도 ( 3 )학년 ( 나 )반으로 배정되었습니다.',
    '한빛초등학교',
  ];

  test('one line: no case B, or case B with the same class count', () => {
    expect(noticeText(input(), pupil(1))).toEqual(oneLine);
    const sameCount = input({ caseB: numberedB(4, { 1: 1 }) });
    expect(isTwoLineNotice(sameCount)).toBe(false);
    expect(noticeText(sameCount, pupil(1))).toEqual(oneLine);
  });

  test('two lines: case B with another class count, then the note under them', () => {
    const two = input({ caseB: numberedB(5, { 1: 5 }) });
    expect(isTwoLineNotice(two)).toBe(true);
    expect(noticeText(two, pupil(1)).slice(9)).toEqual([
      '귀댁의 자녀는 4개 반 배정 시 2027학년도 ( 3 )학년 ( 나 )반으로 배정되었습니다.',
      '귀댁의 자녀는 5개 반 배정 시 2027학년도 ( 3 )학년 ( 5 )반으로 배정되었습니다.',
      '⇨ 홈페이지 참고',
      '한빛초등학교',
    ]);
    // Without a note the school name follows the second line; a student missing
    // from a case is printed as unplaced there.
    const noNote = input({ caseB: numberedB(5, {}), content: { ...short, content8: '  ' } });
    expect(noticeText(noNote, pupil(1)).slice(9)).toEqual([
      '귀댁의 자녀는 4개 반 배정 시 2027학년도 ( 3 )학년 ( 나 )반으로 배정되었습니다.',
      '귀댁의 자녀는 5개 반 배정 시 2027학년도 ( 3 )학년 ( 미배정 )반으로 배정되었습니다.',
      '한빛초등학교',
    ]);
  });

  test('class line: the class name before the number, an empty order when missing', () => {
    const s = pupil(9, { prevClassName: '매화/', prevClassOrder: null });
    expect(noticeText(input(), s)[3]).toBe('제 2학년  매화/반  번');
    expect(noticeText(input(), pupil(9, { prevClass: null }))[3]).toBe('제 2학년  반  9번');
  });
});

describe('unplaced students', () => {
  const records = [
    pupil(1),
    pupil(2),
    pupil(3, { excluded: true }),
    pupil(4, { prevClass: null }),
    pupil(5),
  ];
  const caseA = { config: defaultCaseConfig('A', 4), mapping: { 1: 1, 4: 2 } };
  // 3 is excluded and 4 has no previous class: neither is ever named.
  test.each([
    { name: 'case A only', caseB: null, expected: [2, 5] },
    { name: 'case B with the same count is not looked at', caseB: numberedB(4, {}), expected: [2, 5] },
    { name: 'two lines: missing from either case', caseB: numberedB(5, { 5: 2 }), expected: [1, 2, 5] },
  ])('$name', ({ caseB, expected }) => {
    expect(unplacedNoticeStudents({ caseA, caseB, records }).map((s) => s.id)).toEqual(expected);
  });

  test('names: six, then the number of the others', () => {
    expect(noticeNameList(['가', '나'])).toBe('가, 나');
    expect(noticeNameList(['1', '2', '3', '4', '5', '6', '7', '8'])).toBe('1, 2, 3, 4, 5, 6 외 2명');
  });
});

describe('line estimate', () => {
  test.each([
    ['', 1],
    ['a'.repeat(74), 1],
    ['a'.repeat(75), 2],
    ['가'.repeat(37), 1],
    ['가'.repeat(38), 2],
    ['ｱ'.repeat(38), 1], // half-width katakana is narrow
    ['Ａ'.repeat(38), 2], // full-width Latin is wide
    ['가나\n다라', 2],
    ['가나\r\n\r\n다라', 3],
    ['a'.repeat(80) + '\n' + 'b', 3],
    ['\n', 2],
  ])('%j → %i lines', (text, lines) => {
    expect(noticeLineEstimate(text)).toBe(lines);
  });
});

describe('page fitting', () => {
  const assignmentLine = '귀댁의 자녀는 4개 반 배정 시 2027학년도 ( 3 )학년 ( 나 )반으로 배정되었습니다.'; // 78 columns: 2 lines, 56 pt
  const lines = (c4: string, c5: string, c6: string) => [
    '2026학년도 2학기', '슬로건', '통지표', '제 2학년  2반  1번', '이 름   학생1', '학부모님께',
    `  ${c4}`, `  ${c5}`, `  ${c6}`, assignmentLine, '한빛초등학교',
  ];
  // Fixed rows 20+32+46+28+28+28+32 = 214, the assignment line 56, so L = 270 + the three paragraphs.
  test.each([
    { name: 'short wording', c4: '짧다', c5: '짧다', c6: '짧다', L: 354, banner: true, gaps: [46, 61, 41, 71, 56] },
    // 302 columns → 5 lines (104), 202 → 3 lines (66): 28 + 104 + 66 + 270 = 468
    { name: 'medium wording', c4: '가'.repeat(150), c5: '가'.repeat(100), c6: '짧다', L: 468, banner: true, gaps: [27, 36, 24, 42, 33] },
    // a typed line break starts a new line: "짧다\n짧다" takes two (47)
    { name: 'line break', c4: '짧다\n짧다', c5: '짧다', c6: '짧다', L: 373, banner: true, gaps: [43, 57, 38, 66, 52] },
    // 602 → 9 lines (180), 302 → 5 (104), 242 → 4 (85): 639, so the banner no longer fits
    { name: 'long wording', c4: '가'.repeat(300), c5: '가'.repeat(150), c6: '가'.repeat(120), L: 639, banner: false, gaps: [23, 31, 21, 36, 29] },
    // 180 + 180 + 123 + 270 = 753: gaps at the minimum unit of 8
    { name: 'too long', c4: '가'.repeat(300), c5: '가'.repeat(300), c6: '가'.repeat(200), L: 753, banner: false, gaps: [7, 10, 6, 11, 9] },
  ])('$name', ({ c4, c5, c6, L, banner, gaps }) => {
    const fit = fitNotice(lines(c4, c5, c6));
    expect(fit.textHeight).toBe(L);
    expect(fit.gapWeight).toBeCloseTo(5.4);
    expect(fit.bannerFits).toBe(banner);
    expect(fit.rows.filter((r) => r.kind === 'gap').map((r) => r.height)).toEqual(gaps);
    const kinds = fit.rows.map((r) => (r.kind === 'text' ? 't' : r.kind === 'gap' ? 'g' : 'b')).join('');
    expect(kinds).toBe('tgttgttgttttgtgt' + (banner ? 'b' : ''));
    const total = fit.rows.reduce((s, r) => s + r.height, 0);
    if (banner || L + 8 * 5.4 <= 779) expect(Math.abs(total - 779)).toBeLessThanOrEqual(2);
  });

  test('row styles follow the line: the assignment line filled, the note bold and centred', () => {
    const two = input({ caseB: numberedB(5, { 1: 5 }) });
    const rows = fitNotice(noticeText(two, pupil(1))).rows.filter((r) => r.kind === 'text');
    const styleOf = (text: string) => rows.find((r) => r.text === text)!;
    expect(rows.filter((r) => r.style.fill === 'FFFFFF99').map((r) => r.text.slice(0, 12))).toEqual([
      '귀댁의 자녀는 4개 반', '귀댁의 자녀는 5개 반',
    ]);
    expect(styleOf('⇨ 홈페이지 참고').style).toEqual({ bold: true, size: 11.5, horizontal: 'center', vertical: 'middle', wrap: true });
    expect(styleOf('⇨ 홈페이지 참고').height).toBe(28);
    expect(styleOf('  첫째 문단').style).toEqual({ bold: false, size: 11.5, horizontal: 'left', vertical: 'top', wrap: true });
    expect(styleOf('한빛초등학교')).toMatchObject({ style: { bold: true, size: 14 }, height: 32 });
    expect(rows[0]).toMatchObject({ style: { bold: true, size: 11, horizontal: 'left', vertical: 'middle' }, height: 20 });
  });

  test('the default wording fits with the banner', () => {
    const fit = fitNotice(noticeText(input({ content: noticeDefaults }), pupil(1)));
    expect(fit.bannerFits).toBe(true);
  });
});
