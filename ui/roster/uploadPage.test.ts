import { describe, expect, it } from 'vitest';
import type { RosterImport } from '../sheets/import';
import {
  canUpload,
  columnCountText,
  countPillText,
  destroyPhrase,
  downloadColumns,
  formatUploadTime,
  importSummaryText,
  initialTemplateColumns,
  neisOnly,
  rankOfScore,
  readTemplateChoice,
  removedListText,
  rosterRowTexts,
  shownOptionalColumns,
  selectableKeys,
  takenElsewhere,
} from './uploadPage';

describe('stored template choice', () => {
  it.each([
    ['{"columns":["birth","nope","phone","birth"],"scoreMode":"순위"}', { columns: ['birth', 'phone'], scoreMode: '순위' }],
    ['{"columns":["address"],"scoreMode":"아무거나"}', { columns: ['address'], scoreMode: '성적' }],
    ['{"columns":"birth","scoreMode":"없음"}', { columns: [], scoreMode: '없음' }],
    ['{"scoreMode":null}', { columns: [], scoreMode: '성적' }],
    ['not json', null],
    ['[1,2]', null],
    ['null', null],
  ])('%s', (text, expected) => {
    expect(readTemplateChoice(text)).toEqual(expected);
  });

  it('reads nothing stored as absent', () => {
    expect(readTemplateChoice(undefined)).toBeNull();
  });
});

describe('template columns', () => {
  it('offers the international columns only to a school named with 국제', () => {
    expect(selectableKeys('한빛초등학교')).toEqual(['curGrade', 'birth', 'address', 'phone', 'prevSchool', 'studentNo']);
    expect(selectableKeys('서울국제학교')).toEqual([
      'curGrade', 'birth', 'address', 'phone', 'prevSchool', 'studentNo', 'engName', 'engLevel', 'vietLevel',
    ]);
  });

  it('starts from the saved columns without assignment or foreign international keys, else the defaults', () => {
    const saved = { columns: ['prevClass', 'prevOrder', 'name', 'gender', 'twin', 'engName', 'address'] as never, scoreMode: '성적' as const };
    expect(initialTemplateColumns(saved, '한빛초')).toEqual(['prevClass', 'prevOrder', 'name', 'gender', 'address']);
    expect(initialTemplateColumns(saved, '국제학교')).toEqual(['prevClass', 'prevOrder', 'name', 'gender', 'engName', 'address']);
    expect(initialTemplateColumns(null, '한빛초')).toEqual(['curGrade', 'prevClass', 'prevOrder', 'name', 'gender', 'score', 'birth', 'phone']);
  });

  it('"나이스 명단만" keeps the required columns and selects its five keys', () => {
    expect(neisOnly(['prevClass', 'prevOrder', 'name', 'gender', 'score', 'prevSchool', 'engName', 'memo'])).toEqual([
      'prevClass', 'prevOrder', 'name', 'gender', 'score', 'curGrade', 'birth', 'studentNo', 'address', 'phone',
    ]);
  });

  it.each([
    ['성적', ['prevClass', 'prevOrder', 'name', 'gender', 'birth'], '필수 4 + 선택 2 = 6개 컬럼', true],
    ['순위', ['prevClass', 'prevOrder', 'name', 'gender', 'score', 'birth'], '필수 4 + 선택 2 = 6개 컬럼', true],
    ['없음', ['prevClass', 'prevOrder', 'name', 'gender', 'score', 'birth'], '필수 4 + 선택 1 = 5개 컬럼', false],
  ] as const)('mode %s: count line and score column', (mode, keys, text, hasScore) => {
    expect(columnCountText(keys, mode)).toBe(text);
    expect(downloadColumns(keys, mode).includes('score')).toBe(hasScore);
  });
});

describe('page texts', () => {
  it('count pill with and without an upload time; boys are M, everyone else a girl', () => {
    const students = [{ gender: 'M' }, { gender: 'F' }, { gender: 'X' }];
    expect(countPillText(students, 2, '없음', null)).toBe('3명 · 2개 반 · 남 1 여 2 · 없음');
    expect(countPillText(students, 2, '성적', '2026-03-02T01:05:00Z')).toBe(
      `3명 · 2개 반 · 남 1 여 2 · 성적 · 업로드 ${formatUploadTime('2026-03-02T01:05:00Z')}`,
    );
    expect(formatUploadTime('어제')).toBe('어제');
  });

  it.each([
    [98, 1],
    [100, 0],
    [null, 0],
    [0, 50],
    [97, 2],
  ])('score %s shows as rank %s', (score, rank) => {
    expect(rankOfScore(score)).toBe(rank);
  });

  const imp = (scoreMode: '성적' | '순위' | '없음'): RosterImport => ({
    kind: 'upload', classHint: null, newGrade: 3, scoreMode, columns: ['prevClass', 'prevOrder', 'name', 'gender'],
    unknownHeaders: [], rows: [{} as never, {} as never], errors: [], warnings: [], distSnapshot: null, distAt: null, distTokens: null,
  });

  it.each([
    ['없음', '성적', true, '2명 · 새학년 3 · 성적 칸 없음 — 지금 성적 그대로 · 인식한 항목 4개'],
    ['없음', '없음', true, '2명 · 새학년 3 · 성적 없음 · 인식한 항목 4개'],
    ['없음', '성적', false, '2명 · 새학년 3 · 성적 없음 · 인식한 항목 4개'],
    ['순위', '성적', true, '2명 · 새학년 3 · 순위 모드 · 인식한 항목 4개'],
  ] as const)('file mode %s over stored %s (students %s)', (fileMode, stored, has, text) => {
    expect(importSummaryText(imp(fileMode), stored, has)).toBe(text);
  });

  it('lists eight removed students and counts the rest', () => {
    const removed = Array.from({ length: 10 }, (_, i) => ({ prevClassNo: 1, prevClassName: null, prevClassOrder: i + 1, name: `학생${i + 1}` }));
    const text = removedListText(removed as never);
    expect(text.split(' · ')).toHaveLength(8);
    expect(text.startsWith('1-1 학생1 · 1-2 학생2')).toBe(true);
    expect(text.endsWith('1-8 학생8 외 2명')).toBe(true);
  });

  it.each([
    ['성적', ['김하나', '남', '2', '3', '7', '81.5', '2018.03.09', '']],
    ['순위', ['김하나', '남', '2', '3', '7', '9', '2018.03.09', '']],
    ['없음', ['김하나', '남', '2', '3', '7', '2018.03.09', '']],
  ] as const)('a stored student\'s row in mode %s', (mode, texts) => {
    const s = { name: '김하나', gender: 'M', grade: 3, prevClassNo: 3, prevClassName: null, prevClassOrder: 7, scoreTotal: 81.5, birthDate: '20180309', studentNo: null };
    const other = { ...s, grade: 1, gender: 'F', prevClassNo: null, prevClassName: '가', prevClassOrder: null, scoreTotal: null, birthDate: null, studentNo: '1001' };
    const optional = shownOptionalColumns([s, other] as never);
    expect(optional.map((c) => c.key)).toEqual(['birthDate', 'studentNo']);
    expect(rosterRowTexts(s as never, mode, optional)).toEqual(texts);
    expect(rosterRowTexts(other as never, mode, optional).slice(0, 5)).toEqual(['김하나', '여', '신입생', '가', '']);
  });

  it('destruction phrase', () => {
    expect(destroyPhrase(2027, 3)).toBe('2027 3학년 파기');
  });
});

describe('upload gate', () => {
  const ok = { kind: 'upload', errors: [] } as unknown as RosterImport;
  it.each([
    [{ working: false, imp: ok, uploaded: false, deletions: 0, acknowledged: false }, true],
    [{ working: false, imp: ok, uploaded: false, deletions: 2, acknowledged: false }, false],
    [{ working: false, imp: ok, uploaded: false, deletions: 2, acknowledged: true }, true],
    [{ working: true, imp: ok, uploaded: false, deletions: 0, acknowledged: false }, false],
    [{ working: false, imp: ok, uploaded: true, deletions: 0, acknowledged: false }, false],
    [{ working: false, imp: null, uploaded: false, deletions: 0, acknowledged: false }, false],
    [{ working: false, imp: { ...ok, errors: ['1행: …'] }, uploaded: false, deletions: 0, acknowledged: false }, false],
    [{ working: false, imp: { ...ok, kind: 'teacher' }, uploaded: false, deletions: 0, acknowledged: false }, false],
  ])('%o → %s', (gate, expected) => {
    expect(canUpload(gate as never)).toBe(expected);
  });

  it('an option chosen in one question is taken for the others', () => {
    const answers = new Map([[0, 11], [3, 12]]);
    expect([...takenElsewhere(answers, 0)]).toEqual([12]);
    expect([...takenElsewhere(answers, 5)].sort()).toEqual([11, 12]);
  });
});
