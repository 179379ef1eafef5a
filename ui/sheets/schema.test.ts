import { describe, expect, test } from 'vitest';
import {
  assignmentKeys,
  columnCaption,
  columnHeaderText,
  defaultKeys,
  headerDictionary,
  isAuxiliaryHeaderText,
  isSubHeaderText,
  lookupHeader,
  matchHeader,
  normalizeHeader,
  rankToScore,
  requiredKeys,
  rosterColumn,
  rosterColumns,
  selectRosterColumns,
} from './schema';

describe('roster schema', () => {
  test('28 columns in schema order with the derived key sets', () => {
    expect(rosterColumns).toHaveLength(28);
    expect(rosterColumns[0].key).toBe('curGrade');
    expect(rosterColumns[27].key).toBe('memo');
    expect(requiredKeys).toEqual(['prevClass', 'prevOrder', 'name', 'gender']);
    expect(defaultKeys).toEqual(['curGrade', 'prevClass', 'prevOrder', 'name', 'gender', 'score', 'birth', 'phone']);
    expect(assignmentKeys).toHaveLength(14);
    expect(assignmentKeys[0]).toBe('multiCulture');
    expect(assignmentKeys[13]).toBe('memo');
  });

  test('header dictionary: 124 entries, every text claimed once', () => {
    expect(headerDictionary).toHaveLength(124);
    const texts = headerDictionary.map(([t]) => t);
    expect(new Set(texts).size).toBe(124);
    // Claimed in schema order: the header first, then the group forms, numbered forms, aliases.
    expect(headerDictionary[0]).toEqual(['현재학년', 'curGrade']);
    expect(texts).toContain('균등1생활지도점수');
    expect(texts).toContain('다른반요청5');
  });

  test.each([
    // [header text in the sheet, key]
    ['현재 반', 'prevClass'],
    ['*현재 반', 'prevClass'],
    ['* 성명', 'name'],
    ['균등3 (특수교육 대상)', 'specialEdu'],
    ['균등3 특수교육 대상 (Y)', 'specialEdu'],
    ['균등1 생활지도 (고 3점 · 중 2점 · 저 1점) 참고사항', 'guideNote'],
    ['균등1 생활지도 점수', 'guide'],
    ['전출예정(정원외 포함)', 'transfer'],
    ['석차', 'score'],
    ['순위', 'score'],
    ['쌍생아 2', 'twin'],
    ['다른반 요청 5', 'diffBan'],
    ['학번(나이스)', 'studentNo'],
    ['영문이름', 'engName'],
  ])('lookupHeader(%j) is %s', (text, key) => {
    expect(lookupHeader(text)).toBe(key);
  });

  test.each([
    // Prefix matching takes the first entry of at least three characters, not the longest.
    ['균등1 생활지도 참고', 'guide'],
    ['생년월일(8자리)', 'birth'],
    ['비고 (결과보고서에 인쇄) 추가', 'memo'],
    ['다문화가정', 'multiCulture'],
    // Two-character entries never match by prefix.
    ['성별(M/F)', null],
    ['이름(한글)', null],
    ['반 이름', null],
    ['', null],
    ['   ', null],
  ])('matchHeader(%j) is %s', (text, key) => {
    expect(matchHeader(text)).toBe(key);
  });

  test('normalizeHeader drops whitespace, stars, brackets and colons, then lower-cases', () => {
    expect(normalizeHeader(' *현재 반 ')).toBe(normalizeHeader('현재 반'));
    expect(normalizeHeader('[Name]： A\tB')).toBe('nameab');
    expect(normalizeHeader('성적(총점):')).toBe('성적총점');
  });

  test('sub-header texts and auxiliary headers', () => {
    expect(isSubHeaderText('대상 (Y)')).toBe(true);
    expect(isSubHeaderText('점수')).toBe(true);
    expect(isSubHeaderText(' 참고사항 ')).toBe(true);
    expect(isSubHeaderText('3')).toBe(true);
    expect(isSubHeaderText('12')).toBe(true);
    expect(isSubHeaderText('123')).toBe(false);
    expect(isSubHeaderText('성명')).toBe(false);
    expect(isAuxiliaryHeaderText('상대학생반▼')).toBe(true);
    expect(isAuxiliaryHeaderText('지목할 반 ▼')).toBe(true);
    expect(isAuxiliaryHeaderText('지목할 반')).toBe(false);
  });

  test('header texts and captions by score mode', () => {
    const score = rosterColumn('score');
    expect(columnHeaderText(score, '순위')).toBe('순위');
    expect(columnHeaderText(score, '성적')).toBe('성적');
    expect(columnHeaderText(score, '없음')).toBe('성적');
    expect(columnHeaderText(rosterColumn('name'), '성적')).toBe('*성명');
    expect(columnHeaderText(rosterColumn('birth'), '성적')).toBe('생년월일');
    expect(columnCaption(rosterColumn('guideNote'), '성적')).toBe('균등1 생활지도 (고 3점 · 중 2점 · 저 1점)');
    expect(columnCaption(rosterColumn('gender'), '성적')).toBe('*성별');
  });

  test('selectRosterColumns adds the required columns and note partners, in schema order', () => {
    expect(selectRosterColumns(['study']).map((c) => c.key)).toEqual(['prevClass', 'prevOrder', 'name', 'gender', 'study', 'studyNote']);
    expect(selectRosterColumns(['specialEdu', 'guide', 'curGrade']).map((c) => c.key)).toEqual([
      'curGrade', 'prevClass', 'prevOrder', 'name', 'gender', 'specialEdu', 'guide', 'guideNote', 'specialNote',
    ]);
    expect(selectRosterColumns([]).map((c) => c.key)).toEqual(requiredKeys);
  });

  test('rank to score', () => {
    expect(rankToScore(1)).toBe(98);
    expect(rankToScore(50)).toBe(0);
    expect(rankToScore(60)).toBe(-20);
  });
});
