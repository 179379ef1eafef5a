// Host integration of roster import and collection: the page's logic and its
// command client run here, and every call goes through the real program's
// bridge to the host and its database. Nothing on the screen is touched; the
// end-to-end tests of the screens are under e2e/.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { nativeApi, PlatformError } from '../api/client';
import type { Student } from '../api/types';
import { newWorkbook, readWorkbook, workbookBytes } from '../sheets/excel';
import { importRosterWorkbook } from '../sheets/import';
import { buildInputTemplate, type TemplateStudent } from '../sheets/inputTemplate';
import { rosterListEntries } from '../sheets/blocks';
import { applyAssignInputs } from '../roster/assign';
import { syncAutoGroups } from '../roster/autoGroups';
import { normalizeTwins } from '../roster/twins';
import { prevClassLabel, relationText } from '../roster/merge';
import { applyRosterUpload } from '../roster/upload';
import { lastUploadKey, scoreModeKey } from '../api/kvKeys';
import { wipeYearGrade } from '../roster/wipe';
import { Desktop } from '../e2e/harness/desktop';

const YEAR = 2027;
const GRADE = 2;
const api = nativeApi;

type Cells = Array<string | number | null>;

async function rosterFile(header: Cells, rows: Cells[]): Promise<Uint8Array> {
  const wb = await newWorkbook();
  const ws = wb.addWorksheet('명단');
  ws.addRow(['진급학년', GRADE]);
  ws.addRow(header);
  for (const r of rows) ws.addRow(r);
  return workbookBytes(wb);
}

async function upload(bytes: Uint8Array) {
  const imp = await importRosterWorkbook(bytes, GRADE);
  expect(imp.errors).toEqual([]);
  const stored = await api.studentsList(YEAR, GRADE);
  return applyRosterUpload(api, YEAR, GRADE, stored, imp);
}

const byName = (list: Student[]) => new Map(list.map((s) => [s.name, s]));

describe('roster import and collection against the host', () => {
  let app: Desktop;
  beforeAll(async () => {
    app = await Desktop.start();
    // The client's bridge is the window's own.
    (globalThis as { webkit?: unknown }).webkit = {
      messageHandlers: {
        corvilex: { postMessage: (m: { command: string; args: Record<string, unknown> }) => app.invoke(m.command, m.args) },
      },
    };
    expect((await app.invoke('auth_setup_password', { new: 'school-2026', hint: null })).ok).toBe(true);
  });
  afterAll(async () => {
    delete (globalThis as { webkit?: unknown }).webkit;
    await app?.quit();
  });

  const first: Cells[] = [
    [1, 1, '가람', '남', 90, '2018.03.01', null, null, null, null, '1-2', null],
    [1, 2, '나래', '여', 85, '2018.03.01', null, null, null, null, '1-1', '1-1'],
    [1, 3, '다솜', '여', 70, null, 'Y', null, null, null, null, null],
    [1, 4, '라온', '남', 60, null, 'Y', null, null, null, null, null],
    [1, 5, '마루', '남', 75, null, null, null, 'A', null, null, null],
    [2, 1, '바다', '여', 95, null, null, null, 'A', null, null, null],
    [2, 2, '사랑', '여', 50, null, null, null, ' A ', null, null, null],
    [2, 3, '아라', '남', 65, null, null, 'Y', null, null, null, null],
    [2, 4, '자두', '남', 80, null, null, null, null, null, null, null],
    [2, 5, '차미', '여', 55, null, null, null, null, 'B', null, null],
  ];
  const header: Cells = ['반', '번호', '성명', '성별', '성적', '생년월일', '다문화', '교육복지', '영어반 레벨', '베트남어반 레벨', '쌍생아', '같은반 요청'];

  it('writes a first roster, rebuilds the automatic groups and links the twins', async () => {
    expect(await upload(await rosterFile(header, first))).toEqual({ inserted: 10, updated: 0, deleted: 0 });
    const students = await api.studentsList(YEAR, GRADE);
    const s = byName(students);
    expect(students).toHaveLength(10);
    const [garam, narae] = [s.get('가람')!, s.get('나래')!];
    expect(garam.twinIds).toEqual([narae.id]);
    expect(narae.twinIds).toEqual([garam.id]);
    // The pair's request is held once, by the smaller id, as the same-class request 나래 asked for.
    expect(garam.sameBanIds).toEqual([narae.id]);
    expect([garam.diffBanIds, narae.sameBanIds, narae.diffBanIds]).toEqual([[], [], []]);

    const groups = await api.groupsList(YEAR, GRADE);
    expect(groups.map((g) => [g.groupCode, g.description, g.memberIds])).toEqual([
      ['다문화 학생 그룹', '업로드 시 자동 생성', [s.get('다솜')!.id, s.get('라온')!.id]],
      ['영어반 레벨 A 그룹', '업로드 시 자동 생성 — 같은 레벨 학생을 반마다 고르게', [s.get('마루')!.id, s.get('바다')!.id, s.get('사랑')!.id]],
    ]);
    // Already normal: nobody is saved again.
    expect(await normalizeTwins(api, YEAR, GRADE)).toBe(0);
    // A hand-made group named like a level group follows the level rules: one student of level B makes none.
    await api.groupsCreate(YEAR, GRADE, { groupCode: '베트남어반 레벨 B 그룹', description: null, memberIds: [s.get('차미')!.id, s.get('자두')!.id] });
    await syncAutoGroups(api, YEAR, GRADE);
    expect((await api.groupsList(YEAR, GRADE)).map((g) => g.groupCode)).toEqual(['다문화 학생 그룹', '영어반 레벨 A 그룹']);

    const kv = await api.kvList('ui.');
    expect(kv.find((e) => e.key === scoreModeKey(YEAR, GRADE))?.value).toBe('성적');
    expect(kv.find((e) => e.key === lastUploadKey(YEAR, GRADE))?.value).toMatch(/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
  });

  it('keeps ids across a re-upload so that groups and runs stay valid', async () => {
    const before = byName(await api.studentsList(YEAR, GRADE));
    await api.groupsCreate(YEAR, GRADE, { groupCode: '싸움 주의', description: null, memberIds: [before.get('다솜')!.id, before.get('자두')!.id] });
    const run = await api.runsSave({
      schoolYear: YEAR, grade: GRADE, caseCode: 'A', schoolName: null, label: null, algoVersion: 'test', configJson: '{}',
      resultJson: '{}', studentIds: [...before.values()].map((x) => x.id), classCount: 2, note: null,
    });
    await api.runsConfirm(run.id);

    // 다솜 left class 1 and everybody behind moved up; 하늘 is new; no score column this time.
    const second: Cells[] = [
      [1, 1, '가람', '남', '2018.03.01', null, null, null, '1-2', null],
      [1, 2, '나래', '여', '2018.03.01', null, null, null, '1-1', '1-1'],
      [1, 3, '라온', '남', null, 'Y', null, null, null, null],
      [1, 4, '마루', '남', null, null, null, 'A', null, null],
      [1, 5, '하늘', '여', null, null, null, null, null, null],
      [2, 1, '바다', '여', null, null, null, 'A', null, null],
      [2, 2, '사랑', '여', null, null, null, 'A', null, null],
      [2, 3, '아라', '남', null, null, 'Y', null, null, null],
      [2, 4, '자두', '남', null, null, null, null, null, null],
      [2, 5, '차미', '여', null, null, null, null, null, null],
    ];
    const noScore = header.filter((h) => h !== '성적');
    const rows = second.map((r) => [r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], null, r[8], r[9]]);
    expect(await upload(await rosterFile(noScore, rows))).toEqual({ inserted: 1, updated: 9, deleted: 1 });

    const after = byName(await api.studentsList(YEAR, GRADE));
    for (const name of ['가람', '나래', '라온', '마루', '바다', '자두', '차미']) expect(after.get(name)!.id).toBe(before.get(name)!.id);
    expect(after.has('다솜')).toBe(false);
    expect([after.get('라온')!.prevClassOrder, after.get('마루')!.prevClassOrder]).toEqual([3, 4]);
    // Stored scores stay in a file without scores; the new student gets the stored median.
    expect(after.get('바다')!.scoreTotal).toBe(95);
    expect(after.get('하늘')!.scoreTotal).toBe(70);
    expect([...after.values()].every((x) => !x.confirmed)).toBe(true);
    const kv = await api.kvList(scoreModeKey(YEAR, GRADE));
    expect(kv[0].value).toBe('성적');

    const groups = await api.groupsList(YEAR, GRADE);
    expect(groups.find((g) => g.groupCode === '싸움 주의')!.memberIds).toEqual([after.get('자두')!.id]);
    expect(groups.some((g) => g.groupCode === '다문화 학생 그룹')).toBe(false);
    expect((await api.runsList(YEAR, GRADE)).map((r) => r.id)).toEqual([run.id]);
  });

  it('collects a homeroom file filled in by a teacher', async () => {
    const students = await api.studentsList(YEAR, GRADE);
    const classTwo = students.filter((x) => prevClassLabel(x) === '2');
    const toTemplate = (x: Student): TemplateStudent => ({
      id: x.id, prevClass: prevClassLabel(x), prevClassOrder: x.prevClassOrder, name: x.name, gender: x.gender === 'F' ? 'F' : 'M',
      multiCulture: x.multiCulture, welfare: x.welfare, teacherChild: x.teacherChild, specialEdu: x.specialEdu,
      address: x.address, phone: x.phone, twin: relationText(x.twinIds, students), sameBan: relationText(x.sameBanIds, students),
      diffBan: relationText(x.diffBanIds, students), guideScore: x.guideScore, studyScore: x.studyScore, guideNote: x.guideNote,
      studyNote: x.studyNote, specialNote: x.specialNote, transferType: x.transferType, memo: x.notes,
    });
    const handedOut = await buildInputTemplate({
      schoolName: '한빛초', schoolYear: YEAR, newGrade: GRADE, classLabel: '2', roster: rosterListEntries(students),
      dueNote: null, snapshot: true, students: classTwo.map(toTemplate),
    });

    // The teacher fills the green cells and saves.
    const wb = await readWorkbook(handedOut);
    const sheet = wb.worksheets[0];
    const headers = new Map<string, number>();
    sheet.getRow(2).eachCell((cell, col) => headers.set(String(cell.value).split('\n')[0], col));
    sheet.getRow(3).eachCell((cell, col) => {
      const top = String(sheet.getCell(2, col).value);
      headers.set(`${top}/${String(cell.value)}`, col);
    });
    const rowOf = (name: string) => {
      for (let r = 4; r <= sheet.rowCount; r++) if (sheet.getCell(r, 3).value === name) return r;
      throw new Error(name);
    };
    const colOf = (text: string) => {
      const hit = [...headers].find(([h]) => h.startsWith(text));
      if (!hit) throw new Error(`${text} not in ${[...headers.keys()].join(' | ')}`);
      return hit[1];
    };
    sheet.getCell(rowOf('자두'), colOf('균등1 생활지도 (고 3점 · 중 2점 · 저 1점)/점수')).value = '고(3점)';
    sheet.getCell(rowOf('자두'), colOf('균등1 생활지도 (고 3점 · 중 2점 · 저 1점)/참고사항')).value = '교우 관계 지도';
    sheet.getCell(rowOf('자두'), colOf('다른반 요청')).value = '바다 (2-1)';
    sheet.getCell(rowOf('자두'), colOf('비고')).value = '축구부';
    sheet.getCell(rowOf('아라'), colOf('전출예정')).value = '전출예정';
    const returned = await workbookBytes(wb);

    const imp = await importRosterWorkbook(returned, GRADE);
    expect(imp.errors).toEqual([]);
    expect(imp.kind).toBe('teacher');
    const summary = await applyAssignInputs(api, students, imp, {
      overwriteBlank: true, confirm: true, scope: { schoolYear: YEAR, grade: GRADE },
    });
    await syncAutoGroups(api, YEAR, GRADE);
    expect(summary).toMatchObject({ rows: 5, applied: 5, unmatched: [], unresolved: [], needNotes: [], confirmed: 5 });

    const now = byName(await api.studentsList(YEAR, GRADE));
    expect(now.get('자두')).toMatchObject({
      guideScore: 3, guideNote: '교우 관계 지도', diffBanIds: [now.get('바다')!.id], notes: '축구부', confirmed: true,
    });
    expect(now.get('아라')).toMatchObject({ transferType: '전출예정', welfare: true, confirmed: true });
    expect(now.get('가람')!.confirmed).toBe(false);
  });

  it('writes an upload whole or not at all: refused for a user who is not an administrator, nothing changes', async () => {
    await api.usersCreate({ username: 'teacher', password: 'first-pass', displayName: null, role: 'USER' });
    await api.authLogout();
    await api.authLogin('teacher', 'first-pass');
    await api.authChangePassword('first-pass', 'second-pass', null);

    const rows = (await api.studentsList(YEAR, GRADE)).map((x): Cells => [x.prevClassNo, x.prevClassOrder, x.name, x.gender === 'F' ? '여' : '남']);
    rows.push([2, 6, '새봄', '여']);
    const before = await api.studentsList(YEAR, GRADE);
    const e = await upload(await rosterFile(['반', '번호', '성명', '성별'], rows)).then(() => null, (err: unknown) => err);
    expect(e).toEqual(new PlatformError('Forbidden', '관리자 권한이 필요합니다'));
    expect(await api.studentsList(YEAR, GRADE)).toEqual(before);

    // Only an administrator may start the wipe: nothing is touched.
    const count = (await api.studentsList(YEAR, GRADE)).length;
    await expect(wipeYearGrade(api, YEAR, GRADE)).rejects.toEqual(new PlatformError('Forbidden', '관리자 권한이 필요합니다'));
    expect(await api.studentsList(YEAR, GRADE)).toHaveLength(count);
    await api.authLogout();
    await api.authLogin('admin', 'school-2026');
  });

  it('wipes the year and grade, a confirmed run and both cases included', async () => {
    await api.banconfigSave(YEAR, GRADE, 'A', '{}');
    await api.banconfigSave(YEAR, GRADE, 'B', '{}');
    const students = (await api.studentsList(YEAR, GRADE)).length;
    const groups = (await api.groupsList(YEAR, GRADE)).length;
    expect((await api.runsList(YEAR, GRADE))[0].status).toBe('CONFIRMED');
    expect(await wipeYearGrade(api, YEAR, GRADE)).toEqual({ students, groups, configs: 2, runs: 1 });
    expect(await api.studentsList(YEAR, GRADE)).toEqual([]);
    expect(await api.groupsList(YEAR, GRADE)).toEqual([]);
    expect(await api.banconfigList(YEAR, GRADE)).toEqual([]);
    expect(await api.runsList(YEAR, GRADE)).toEqual([]);
  });
});
