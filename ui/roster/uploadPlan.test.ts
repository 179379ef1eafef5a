// An upload worked out in memory and written as one plan ends exactly where
// the same routines end when they send their commands one by one: two preview
// back ends, the same files, the same stored roster and groups afterwards.
import { describe, expect, it } from 'vitest';
import type { CorvilexApi } from '../api/contract';
import { createPreviewApi } from '../api/preview/backend';
import type { Student } from '../api/types';
import { newWorkbook, workbookBytes } from '../sheets/excel';
import { importRosterWorkbook } from '../sheets/import';
import { applyRosterUpload, planRosterUpload, runUploadRoutines } from './upload';
import { FIRST_REF } from './uploadPlan';

const YEAR = 2027;
const GRADE = 2;
type Cells = Array<string | number | null>;

async function rosterFile(header: Cells, rows: Cells[]) {
  const wb = await newWorkbook();
  const ws = wb.addWorksheet('명단');
  ws.addRow(['진급학년', GRADE]);
  ws.addRow(header);
  for (const r of rows) ws.addRow(r);
  return importRosterWorkbook(await workbookBytes(wb), GRADE);
}

async function backEnd(): Promise<CorvilexApi> {
  const api = createPreviewApi({ storage: null, now: () => new Date(2026, 11, 18, 9, 0, 0) });
  await api.authSetupPassword('Gyomu!2027', null);
  // The first-run password set: the administrator is signed in.
  return api;
}

/** The roster and groups with ids replaced by names, times left out. */
async function picture(api: CorvilexApi) {
  const students = await api.studentsList(YEAR, GRADE);
  const name = new Map(students.map((s) => [s.id, s.name]));
  const names = (ids: number[]) => ids.map((id) => name.get(id) ?? `?${id}`);
  const groups = await api.groupsList(YEAR, GRADE);
  const kv = await api.kvList(`ui.scoreMode.${YEAR}.${GRADE}`);
  return {
    students: students.map((s: Student) => {
      const { id: _id, createdAt: _c, updatedAt: _u, ...rest } = s;
      return { ...rest, twinIds: names(s.twinIds), sameBanIds: names(s.sameBanIds), diffBanIds: names(s.diffBanIds) };
    }),
    groups: groups.map((g) => [g.groupCode, g.description, names(g.memberIds)]),
    kv,
  };
}

const header: Cells = ['반', '번호', '성명', '성별', '성적', '다문화', '영어반 레벨', '쌍생아', '같은반 요청', '다른반 요청', '비고'];
const first: Cells[] = [
  [1, 1, '가람', '남', 90, null, null, '1-2', null, null, null],
  [1, 2, '나래', '여', 85, null, null, '1-1', '1-1', null, '축구부'],
  [1, 3, '다솜', '여', 70, 'Y', null, null, null, '2-4', null],
  [1, 4, '라온', '남', 60, 'Y', 'A', null, null, null, null],
  [2, 1, '바다', '여', 95, null, 'A', null, null, null, null],
  [2, 2, '사랑', '여', 50, 'Y', null, '2-3', null, null, null],
  [2, 3, '아라', '남', 65, null, null, '2-2', null, null, null],
  [2, 4, '자두', '남', 80, null, null, null, '1-4', null, null],
];
// 다솜 left, 라온 moved up, 하늘 is new and a twin of 자두, 사랑 lost her level.
const second: Cells[] = [
  [1, 1, '가람', '남', 90, null, null, '1-2', null, null, null],
  [1, 2, '나래', '여', 85, null, null, '1-1', '1-1', null, '축구부'],
  [1, 3, '라온', '남', 60, 'Y', 'A', null, null, '2-5', null],
  [2, 1, '바다', '여', 95, null, 'A', null, null, null, null],
  [2, 2, '사랑', '여', null, 'Y', null, '2-3', null, null, null],
  [2, 3, '아라', '남', 65, null, 'A', '2-2', null, null, null],
  [2, 4, '자두', '남', 80, null, null, '2-5', '1-3', null, null],
  [2, 5, '하늘', '여', 75, 'Y', null, '2-4', null, '1-1', null],
];

describe('an upload as one plan', () => {
  it('ends where the routines end command by command', async () => {
    const [planned, stepwise] = [await backEnd(), await backEnd()];
    for (const rows of [first, second]) {
      const imp = await rosterFile(header, rows);
      expect(imp.errors).toEqual([]);
      await applyRosterUpload(planned, YEAR, GRADE, await planned.studentsList(YEAR, GRADE), imp);
      await runUploadRoutines(stepwise, YEAR, GRADE, await stepwise.studentsList(YEAR, GRADE), imp, {});
      const [a, b] = [await picture(planned), await picture(stepwise)];
      expect(a).toEqual(b);
      expect(a.groups.length).toBeGreaterThan(0);
    }
  });

  it('names new students by references above every id and deletes what no row stands for', async () => {
    const api = await backEnd();
    await applyRosterUpload(api, YEAR, GRADE, [], await rosterFile(header, first));
    const stored = await api.studentsList(YEAR, GRADE);
    const plan = await planRosterUpload(api, YEAR, GRADE, stored, await rosterFile(header, second));
    const id = (name: string) => stored.find((s) => s.name === name)!.id;
    expect(plan.deletions).toEqual([id('다솜')]);
    expect(plan.additions.map((a) => [a.ref, a.student.name])).toEqual([[FIRST_REF, '하늘']]);
    expect(plan.updates.map((u) => u.student.name).sort()).toEqual(['가람', '나래', '라온', '바다', '사랑', '아라', '자두'].sort());
    // 자두 (stored) and 하늘 (new) are twins: the smaller id, 자두's, holds the pair's request.
    const jadu = plan.updates.find((u) => u.id === id('자두'))!.student;
    expect(jadu.twinIds).toEqual([FIRST_REF]);
    expect(jadu.diffBanIds).toEqual([FIRST_REF]);
    expect(plan.additions[0].student.twinIds).toEqual([id('자두')]);
    expect(plan.groupCreations.length + plan.groupUpdates.length).toBeGreaterThan(0);
    expect(plan.entries.map((e) => e.key)).toEqual([`ui.scoreMode.${YEAR}.${GRADE}`, `ui.lastUpload.${YEAR}.${GRADE}`]);

    // A refused plan changes nothing: 하늘's note is longer than the host keeps.
    const before = await picture(api);
    plan.additions[0].student.notes = '가'.repeat(2001);
    await expect(api.studentsUpload(YEAR, GRADE, plan)).rejects.toMatchObject({
      message: '2-5 하늘: 비고 칸이 너무 깁니다 (2,001자) — 2,000자 이내로 줄여 주세요',
    });
    expect(await picture(api)).toEqual(before);
  });
});
