// The merge of a re-uploaded roster with the stored students, case by case.
import { describe, expect, it } from 'vitest';
import type { Student } from '../api/types';
import type { RosterRow } from '../sheets/import';
import { classGroups, classOrderText, mergeRoster, oneCharDiffers, relationText, type MergeOptions } from './merge';

let nextId = 100;
function student(cls: number | string, order: number, name: string, extra: Partial<Student> = {}): Student {
  const label = typeof cls === 'string' ? cls : null;
  return {
    id: nextId++, schoolYear: 2027, grade: 2, prevClassNo: typeof cls === 'number' ? cls : 9, prevClassOrder: order, name,
    gender: 'M', scoreTotal: 80, birthDate: null, address: null, phone: null, prevSchool: null, engName: null,
    engLevel: null, vietLevel: null, studentNo: null, prevClassName: label, twinIds: [], sameBanIds: [], diffBanIds: [],
    guideScore: 0, guideNote: null, studyScore: 0, studyNote: null, specialEdu: false, specialNote: null,
    transferType: null, multiCulture: false, otherFlag: false, welfare: false, teacherChild: false, notes: null,
    confirmed: true, excluded: false, createdAt: '2027-01-01 09:00:00', updatedAt: '2027-01-01 09:00:00', ...extra,
  };
}

let line = 4;
function row(cls: number | string, order: number, name: string, extra: Partial<RosterRow> = {}): RosterRow {
  return {
    sourceLine: line++, curGrade: 1, prevClass: typeof cls === 'number' ? cls : 9, prevClassName: typeof cls === 'string' ? cls : null,
    prevClassOrder: order, name, gender: 'M', scoreTotal: 80, birth: null, address: null, phone: null, prevSchool: null,
    engName: null, engLevel: null, vietLevel: null, studentNo: null, multiCulture: false, specialEdu: false, welfare: false,
    teacherChild: false, scoreBlank: false,
    assign: { twin: [], sameBan: [], diffBan: [], guideScore: 0, studyScore: 0, guideNote: null, studyNote: null, specialNote: null, memo: null, transferType: null },
    ...extra,
  };
}

interface Case {
  what: string;
  stored: Student[];
  rows: RosterRow[];
  options?: MergeOptions;
  /** Per row: the stored student's index, or null for a new student. */
  links: Array<number | null>;
  removed: number[];
  asks?: Array<{ row: number; why: string | null; options: number[]; notes?: string[][] }>;
  renumbered?: Array<{ row: number; text: string; linked: boolean }>;
}

function cases(): Case[] {
  const a = [student(1, 1, '김민준'), student(1, 2, '이서연', { gender: 'F' }), student(1, 3, '박지호')];
  const renum = [student(2, 1, '가람'), student(2, 2, '나래'), student(2, 3, '다솜'), student(2, 4, '라온')];
  const twinsSameName = [
    student(3, 1, '최민수', { birthDate: '20180101' }),
    student(3, 2, '최민수', { birthDate: '20180505' }),
  ];
  return [
    { what: 'unchanged: every row links in place', stored: a, rows: [row(1, 1, '김민준'), row(1, 2, '이서연', { gender: 'F' }), row(1, 3, '박지호')], links: [0, 1, 2], removed: [] },
    {
      what: 'new and removed',
      stored: a,
      rows: [row(1, 1, '김민준'), row(1, 3, '박지호'), row(1, 4, '정하늘')],
      links: [0, 2, null],
      removed: [1],
    },
    {
      what: 'changed gender at the same place is asked',
      stored: a,
      rows: [row(1, 1, '김민준', { gender: 'F' })],
      links: [null],
      removed: [0, 1, 2],
      asks: [{ row: 0, why: null, options: [0], notes: [['성별 다름']] }],
    },
    {
      what: 'renumbered after a student left: linked by name and listed',
      stored: renum,
      rows: [row(2, 1, '가람'), row(2, 2, '다솜'), row(2, 3, '라온')],
      links: [0, 2, 3],
      removed: [1],
      renumbered: [
        { row: 1, text: '2-3 다솜 → 2-2 다솜', linked: true },
        { row: 2, text: '2-4 라온 → 2-3 라온', linked: true },
      ],
    },
    {
      what: 'a declined renumbering makes a new student and removes the old one',
      stored: renum,
      rows: [row(2, 1, '가람'), row(2, 2, '다솜'), row(2, 3, '라온')],
      options: { keepApart: new Set([2]) },
      links: [0, 2, null],
      removed: [1, 3],
      renumbered: [
        { row: 1, text: '2-3 다솜 → 2-2 다솜', linked: true },
        { row: 2, text: '2-4 라온 → 2-3 라온', linked: false },
      ],
    },
    {
      what: 'one character different at the same place is asked, and answered keeps the id',
      stored: a,
      rows: [row(1, 1, '김민쥰'), row(1, 2, '이서연', { gender: 'F' }), row(1, 3, '박지호')],
      links: [null, 1, 2],
      removed: [0],
      asks: [{ row: 0, why: '이름 한 글자 다름', options: [0] }],
    },
    {
      what: 'the same, answered',
      stored: a,
      rows: [row(1, 1, '김민쥰'), row(1, 2, '이서연', { gender: 'F' }), row(1, 3, '박지호')],
      options: { linkAsks: true },
      links: [0, 1, 2],
      removed: [],
      asks: [{ row: 0, why: '이름 한 글자 다름', options: [0] }],
    },
    {
      what: 'one character different elsewhere in the class',
      stored: [student(4, 1, '한지민'), student(4, 2, '오세훈')],
      rows: [row(4, 1, '한지민'), row(4, 7, '오세흔')],
      links: [0, null],
      removed: [1],
      asks: [{ row: 1, why: '이름 한 글자 다름', options: [1] }],
    },
    {
      what: 'an original place now holding a one-character-different name',
      stored: [student(5, 2, '강다운')],
      rows: [row(5, 2, '강다온'), row(5, 3, '강다운')],
      links: [null, null],
      removed: [0],
      asks: [
        { row: 1, why: '원래 자리에 이름이 한 글자 다른 학생이 있음', options: [0] },
        { row: 0, why: '이름 한 글자 다름', options: [0] },
      ],
    },
    {
      what: 'duplicates: same names, one left; the remaining row links only on its birth',
      stored: twinsSameName,
      rows: [row(3, 1, '최민수', { birth: '20180505' })],
      links: [1],
      removed: [0],
      renumbered: [{ row: 0, text: '3-2 최민수 → 3-1 최민수', linked: true }],
    },
    {
      what: 'duplicates without evidence are asked with the many-same-names reason',
      stored: twinsSameName,
      rows: [row(3, 5, '최민수')],
      links: [null],
      removed: [0, 1],
      asks: [{ row: 0, why: '같은 반에 같은 이름이 여럿', options: [0, 1] }],
    },
    {
      what: 'class moved, found by the school number',
      stored: [student(6, 4, '윤서준', { studentNo: 'S-77' })],
      rows: [row(7, 2, '윤서준', { studentNo: 'S-77' })],
      links: [null],
      removed: [0],
      asks: [{ row: 0, why: '반이 바뀜', options: [0], notes: [['학번 같음']] }],
    },
    {
      what: 'a class-derived number that changed with the class does not count as different',
      stored: [student(3, 12, '문가온', { studentNo: '30312' })],
      rows: [row(3, 12, '문가온', { studentNo: '30507' }), row(5, 7, '문가은')],
      links: [null, null],
      removed: [0],
      asks: [{ row: 0, why: null, options: [0], notes: [['학번 다름']] }],
    },
  ];
}

describe('mergeRoster', () => {
  it.each(cases().map((c) => [c.what, c] as const))('%s', (_what, c) => {
    const m = mergeRoster(c.stored, c.rows, c.options);
    expect(m.pairs.map((p) => (p.old ? c.stored.indexOf(p.old) : null))).toEqual(c.links);
    expect(m.removed.map((s) => c.stored.indexOf(s))).toEqual(c.removed);
    expect(
      m.asks.map((a) => ({ row: a.row, why: a.why, options: a.options.map((o) => c.stored.findIndex((s) => s.id === o.id)) })),
    ).toEqual((c.asks ?? []).map(({ row, why, options }) => ({ row, why, options })));
    for (const [i, want] of (c.asks ?? []).entries()) {
      if (want.notes) expect(m.asks[i].options.map((o) => o.notes)).toEqual(want.notes);
    }
    expect(m.renumberedRows).toEqual(c.renumbered ?? []);
  });

  it('answers asks from a map, first answer winning when two pick one student', () => {
    const stored = [student(8, 1, '서하준'), student(8, 2, '서하진')];
    const rows = [row(8, 1, '서하쥰'), row(8, 2, '서하짐')];
    const base = mergeRoster(stored, rows);
    expect(base.asks.map((a) => a.why)).toEqual(['이름 한 글자 다름', '이름 한 글자 다름']);
    const m = mergeRoster(stored, rows, { linkAsks: new Map([[0, stored[1].id], [1, stored[1].id]]) });
    // Row 0 was offered only the student at its own place: an answer outside the options is ignored.
    expect(m.pairs.map((p) => p.old?.id ?? null)).toEqual([null, stored[1].id]);
    expect(base.asks[0].rowText).toBe('8-1 서하쥰');
    expect(base.asks[0].options[0].text).toBe('8-1 서하준');
  });

  it('names classes and relations the way messages show them', () => {
    const s = [student('한빛1단지', 4, '가람'), student(3, 12, '나래'), student(1, 2, '다솜')];
    expect(s.map(classOrderText)).toEqual(['한빛1단지-4', '3-12', '1-2']);
    expect(relationText([s[1].id, 999, s[0].id], s)).toBe('3-12 나래, 한빛1단지-4 가람');
    expect(classGroups(s).map((g) => g.label)).toEqual(['1', '3', '한빛1단지']);
    expect([oneCharDiffers('김민준', '김민쥰'), oneCharDiffers('김민준', '김 민준'), oneCharDiffers('김', '이'), oneCharDiffers('김민준', '김준')]).toEqual([
      true, true, false, false,
    ]);
  });
});
