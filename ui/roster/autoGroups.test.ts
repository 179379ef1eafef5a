// Automatic groups are written only where they differ from what is stored.
import { describe, expect, it } from 'vitest';
import type { BanGroup, BanGroupUpsert, Student } from '../api/types';
import { makeGroup, makeStudent } from '../engine/testing/roster';
import { autoGroupDescription, syncAutoGroups } from './autoGroups';
import type { RosterClient } from './client';

function fakeClient(students: Student[], groups: BanGroup[]) {
  const calls: string[] = [];
  const client = {
    studentsList: async () => students,
    groupsList: async () => groups,
    groupsCreate: async (_y: number, _g: number, g: BanGroupUpsert) => (calls.push(`create ${g.groupCode}`), makeGroup(99, g.groupCode, g.memberIds)),
    groupsUpdate: async (id: number, g: BanGroupUpsert) => (calls.push(`update ${id} ${g.memberIds.join(',')}`), makeGroup(id, g.groupCode, g.memberIds)),
    groupsDelete: async (id: number) => void calls.push(`delete ${id}`),
  } as unknown as RosterClient;
  return { client, calls };
}

describe('syncAutoGroups', () => {
  const students = [
    makeStudent({ id: 1, welfare: true }),
    makeStudent({ id: 2, welfare: true }),
    makeStudent({ id: 3, multiCulture: true }),
    makeStudent({ id: 4, multiCulture: true }),
  ];
  it('leaves a group alone that already says the same and rewrites one that does not', async () => {
    const { client, calls } = fakeClient(students, [
      makeGroup(10, '다문화 학생 그룹', [3, 4], { description: autoGroupDescription }),
      makeGroup(11, '교육복지대상 학생 그룹', [1], { description: autoGroupDescription }),
      makeGroup(12, '특수교육대상 학생 그룹', [7, 8], { description: autoGroupDescription }),
    ]);
    await syncAutoGroups(client, 2027, 3);
    expect(calls).toEqual(['delete 12', 'update 11 1,2']);
  });
});
