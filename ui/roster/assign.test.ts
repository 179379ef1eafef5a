// Relation references and the row-to-student match of returned files.
import { describe, expect, it } from 'vitest';
import type { Student, StudentUpsert } from '../api/types';
import { parseRelationList } from '../sheets';
import type { RosterImport, RosterRow } from '../sheets/import';
import { applyAssignInputs, distributionMatcher, resolveRelationRefs } from './assign';
import type { RosterClient } from './client';

let nextId = 1;
function student(cls: number, order: number, name: string, extra: Partial<Student> = {}): Student {
  return {
    id: nextId++, schoolYear: 2027, grade: 2, prevClassNo: cls, prevClassOrder: order, name, gender: 'F', scoreTotal: 80,
    birthDate: null, address: null, phone: null, prevSchool: null, engName: null, engLevel: null, vietLevel: null,
    studentNo: null, prevClassName: null, twinIds: [], sameBanIds: [], diffBanIds: [], guideScore: 0, guideNote: null,
    studyScore: 0, studyNote: null, specialEdu: false, specialNote: null, transferType: null, multiCulture: false,
    otherFlag: false, welfare: false, teacherChild: false, notes: null, confirmed: false, excluded: false,
    createdAt: '2027-01-01 09:00:00', updatedAt: '2027-01-01 09:00:00', ...extra,
  };
}

const roster = [student(3, 5, '김하늘'), student(3, 6, '이도윤'), student(3, 7, '김하늘'), student(4, 1, '박서준'), student(1, 1, '최유나')];
const [haneul, doyun, haneul2, seojun, yuna] = roster;
const scope = { schoolYear: 2027, grade: 2 };

describe('resolveRelationRefs', () => {
  it('resolves class-order, zero-padded classes, names, and reports the rest', () => {
    const cases: Array<[string, number | null, Partial<ReturnType<typeof resolveRelationRefs>>]> = [
      ['3-6', null, { ids: [doyun.id] }],
      ['03-6 이도윤', null, { ids: [doyun.id] }],
      ['박서준, 4-1', null, { ids: [seojun.id] }],
      ['김하늘', null, { ambiguous: ['김하늘 (3-5 / 3-7 중 누구?)'] }],
      ['3-6 김하늘', null, { ambiguous: ['3-6 김하늘 (지금 3-6 은 이도윤, 같은 반 3-5 김하늘 / 3-7 김하늘 — 누구?)'] }],
      ['없는이', null, { unresolved: ['없는이'] }],
      ['3-5', haneul.id, {}],
    ];
    for (const [cell, own, want] of cases) {
      expect(resolveRelationRefs(parseRelationList(cell), roster, own, { byToken: null, scope }), cell).toEqual({
        ids: [], unresolved: [], ambiguous: [], ...want,
      });
    }
  });

  it('follows the tokens of a returned file, only to students of the working year and grade', () => {
    const elsewhere = student(3, 5, '정민호', { schoolYear: 2026 });
    const tokens = { '3-5|김하늘': haneul.id, '3-7|김하늘': haneul2.id, '1-1|최유나': elsewhere.id };
    const all = [...roster, elsewhere];
    expect(resolveRelationRefs(parseRelationList('김하늘 (03-7)'), all, null, { byToken: tokens, scope }).ids).toEqual([haneul2.id]);
    expect(resolveRelationRefs(parseRelationList('김하늘'), all, null, { byToken: tokens, scope }).ambiguous).toEqual([
      '김하늘 (3-5 / 3-7 중 누구?)',
    ]);
    // A token pointing at a student of another year names nobody.
    expect(resolveRelationRefs(parseRelationList('최유나 (1-1)'), all, null, { byToken: tokens, scope })).toEqual({
      ids: [], unresolved: ['최유나 (1-1)'], ambiguous: [],
    });
    expect(yuna.id).not.toBe(elsewhere.id);
  });
});

function row(cls: number, order: number, name: string): RosterRow {
  return {
    sourceLine: 4, curGrade: 1, prevClass: cls, prevClassName: null, prevClassOrder: order, name, gender: 'F', scoreTotal: 100,
    birth: null, address: null, phone: null, prevSchool: null, engName: null, engLevel: null, vietLevel: null, studentNo: null,
    multiCulture: false, specialEdu: false, welfare: false, teacherChild: false, scoreBlank: false,
    assign: { twin: [], sameBan: [], diffBan: [], guideScore: 0, studyScore: 0, guideNote: null, studyNote: null, specialNote: null, memo: null, transferType: null },
  };
}

describe('distributionMatcher', () => {
  it('matches rows through the snapshot and says why a row has no student', () => {
    const late = student(3, 8, '한결', { createdAt: '2027-02-02 10:00:00' });
    const all = [...roster, late];
    const snap = {
      [haneul.id]: { no: '3-5', name: '김하늘' },
      [doyun.id]: { no: '3-6', name: '이도운' },
      [late.id]: { no: '3-8', name: '한결' },
      999: { no: '3-9', name: '떠난이' },
      [seojun.id]: { no: '3-10', name: '다른이' },
    };
    const match = distributionMatcher(all, { distSnapshot: snap, distAt: '2027-02-01 09:00:00', rows: [] }, scope);
    expect(match(row(3, 5, '김 하늘'))).toEqual({ student: haneul, why: null });
    expect(match(row(3, 6, '이도운'))).toEqual({ student: doyun, why: null });
    expect(match(row(3, 1, '누구'))).toEqual({ student: null, why: '배부한 파일에 없던 줄' });
    expect(match(row(3, 9, '떠난이'))).toEqual({ student: null, why: '배부한 뒤 명단에서 빠진 학생' });
    expect(match(row(3, 8, '한결')).why).toBe('배부한 뒤에 새로 넣은 학생(3-8 한결)과 번호가 겹침 — 담임 파일을 새로 배부하세요');
    expect(match(row(3, 10, '다른이')).why).toBe('배부할 때 학생(3-10 다른이)과 지금 학생(4-1 박서준)이 다름 — 담임 파일을 새로 배부하세요');
  });

  it('matches rows without a snapshot by place and name', () => {
    const rows = [row(3, 9, '이도윤'), row(3, 5, '박서준')];
    const match = distributionMatcher(roster, { distSnapshot: null, distAt: null, rows }, scope);
    expect(match(row(3, 7, '김하늘')).student).toBe(haneul2);
    expect(match(rows[0]).student).toBe(doyun);
    expect(match(rows[1]).why).toBe('지금 그 번호는 김하늘 — 명단이 바뀐 뒤라면 담임 파일을 새로 배부하세요');
  });
});

describe('applyAssignInputs', () => {
  // An in-memory host: lists, updates and confirms the students it holds.
  function host(list: Student[]) {
    const db = new Map(list.map((s) => [s.id, s]));
    const calls: string[] = [];
    const client = {
      studentsList: async () => [...db.values()],
      studentsUpdate: async (id: number, rec: StudentUpsert) => {
        calls.push(`update ${id}`);
        const next = { ...db.get(id)!, ...rec };
        db.set(id, next);
        return next;
      },
      studentsSetConfirmed: async (ids: number[], on: boolean) => {
        calls.push(`confirm ${ids.join(',')}`);
        for (const id of ids) db.set(id, { ...db.get(id)!, confirmed: on });
        return ids.length;
      },
    } as unknown as RosterClient;
    return { client, calls, db };
  }
  const fileRow = (line: number, order: number, name: string, twin: string, same: string): RosterRow => ({
    ...row(1, order, name),
    sourceLine: line,
    assign: { ...row(1, order, name).assign, twin: parseRelationList(twin), sameBan: parseRelationList(same) },
  });

  it('writes nothing a second time: settled twins, confirmed students and clean rows stay untouched', async () => {
    const a = student(1, 1, '가람', { id: 101, twinIds: [102], diffBanIds: [102], confirmed: true });
    const b = student(1, 2, '나래', { id: 102, twinIds: [101] });
    const c = student(1, 3, '다솜', { id: 103, confirmed: true });
    const { client, calls, db } = host([a, b, c]);
    const imp = {
      kind: 'teacher', classHint: '1', newGrade: 2, scoreMode: '없음', columns: ['prevClass', 'prevOrder', 'name', 'gender', 'twin', 'sameBan'],
      unknownHeaders: [], errors: [], warnings: [], distSnapshot: null, distAt: null, distTokens: null,
      rows: [fileRow(4, 1, '가람', '1-2 나래', ''), fileRow(5, 2, '나래', '1-1 가람', ''), fileRow(6, 3, '다솜', '', '없는 사람')],
    } as RosterImport;
    const summary = await applyAssignInputs(client, [a, b, c], imp, { overwriteBlank: true, confirm: true, scope });
    // Only 다솜 changes (a reference it could not resolve unconfirms it); only 나래 is newly confirmed.
    expect(calls).toEqual(['update 103', 'confirm 102']);
    expect(summary.unresolved).toEqual(['6행 다솜: 같은반요청 "없는 사람" 를 찾지 못해 이 칸은 반영하지 않았고 확정하지 않았습니다']);
    expect([db.get(101)!.diffBanIds, db.get(102)!.diffBanIds, db.get(102)!.sameBanIds]).toEqual([[102], [], []]);
    calls.length = 0;
    await applyAssignInputs(client, [...db.values()], imp, { overwriteBlank: true, confirm: true, scope });
    expect(calls).toEqual([]);
  });
});
