// The browser preview's back end, called directly: its own rules, messages and
// guards (which differ from the host's on purpose), and what it keeps in storage.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { uiBuildSettings } from '../../buildSettings.mjs';
import type { CorvilexApi } from '../contract';
import { emptySettingsPatch, type RunSaveRequest } from '../records';
import type { StudentUpsert } from '../types';
import { createPreviewApi } from './backend';
import { previewBuildSettings } from './buildSettings';
import { isPasswordHash, verifyPassword } from './passwordHash';
import { STORAGE_KEY, type PreviewState, type StorageLike } from './state';

const FIRST = uiBuildSettings().initialAdminPassword;
const build = previewBuildSettings();
const NEW_PW = 'Gyomu!2027';
const Y = 2027;

function memoryStorage(): StorageLike & { map: Map<string, string> } {
  const map = new Map<string, string>();
  return { map, getItem: (k) => map.get(k) ?? null, setItem: (k, v) => void map.set(k, v) };
}

class Clock {
  t = new Date(2026, 11, 18, 9, 0, 0);
  now = () => this.t;
  advance(ms: number) {
    this.t = new Date(this.t.getTime() + ms);
  }
}

function start(storage: StorageLike | null = memoryStorage(), clock = new Clock()) {
  const api = createPreviewApi({ storage, now: clock.now });
  return { api, storage, clock };
}

function stored(storage: StorageLike): PreviewState {
  return JSON.parse(storage.getItem(STORAGE_KEY)!) as PreviewState;
}

/** A back end with the administrator set up and signed in. */
async function signedIn(storage: StorageLike | null = memoryStorage(), clock = new Clock()) {
  const p = start(storage, clock);
  await p.api.authSetupPassword(NEW_PW, '교무실 책상');
  return p;
}

function student(name: string, more: Partial<StudentUpsert> = {}): StudentUpsert {
  return {
    prevClassNo: 1, prevClassOrder: 1, name, gender: 'M', scoreTotal: null, birthDate: null,
    address: null, phone: null, prevSchool: null, engName: null, engLevel: null, vietLevel: null,
    studentNo: null, prevClassName: null, twinIds: [], sameBanIds: [], diffBanIds: [],
    guideScore: 0, guideNote: null, studyScore: 0, studyNote: null, specialEdu: false,
    specialNote: null, transferType: null, multiCulture: false, otherFlag: false, welfare: false,
    teacherChild: false, notes: null, confirmed: false, excluded: false, ...more,
  };
}

function runRequest(caseCode: 'A' | 'B', more: Partial<RunSaveRequest> = {}): RunSaveRequest {
  return {
    schoolYear: Y, grade: 1, caseCode, schoolName: '한빛초', label: '1차', algoVersion: 'v2',
    configJson: '{}', resultJson: '{}', studentIds: [1, 2, 3], classCount: 2, note: null, ...more,
  };
}

/** Signs in a second, ordinary user next to the administrator. */
async function asUser(api: CorvilexApi) {
  await api.usersCreate({ username: 'teacher1', password: 'gyosil77', displayName: '담임', role: 'USER' });
  await api.authLogout();
  await api.authLogin('teacher1', 'gyosil77');
}

afterEach(() => {
  delete (globalThis as { webkit?: unknown }).webkit;
  vi.resetModules();
});

describe('first run and sign-in', () => {
  it('signs the default administrator in with the first password; first run lasts until then', async () => {
    const { api } = start();
    expect((await api.authRecoveryInfo()).firstRun).toBe(true);
    await expect(api.authLogin(' admin ', FIRST)).resolves.toEqual({
      id: 1, username: 'admin', displayName: '관리자', role: 'ADMIN', mustChangePw: true,
    });
    expect((await api.authRecoveryInfo()).firstRun).toBe(false);
    await expect(api.authSetupPassword(NEW_PW)).rejects.toMatchObject({
      code: 'Forbidden',
      message: "이미 비밀번호가 설정돼 있습니다. 로그인하거나 '비밀번호를 잊으셨나요?' 를 이용하세요",
    });
  });

  it('sets the first password with a hint; the hint shows on the recovery screen', async () => {
    const { api } = await signedIn();
    expect(await api.authMe()).toMatchObject({ username: 'admin', mustChangePw: false });
    expect(await api.authRecoveryInfo()).toMatchObject({ firstRun: false, hint: '교무실 책상', multiUser: false, today: '2026-12-18' });
  });

  it('locks an account after five wrong passwords for ten minutes, and again at once after one more', async () => {
    const { api, storage, clock } = await signedIn();
    await api.authLogout();
    for (let i = 1; i <= 4; i++) {
      await expect(api.authLogin('admin', `wrong-${i}`)).rejects.toMatchObject({
        code: 'Unauthorized', message: '아이디 또는 비밀번호가 올바르지 않습니다',
      });
    }
    // Failed attempts are written even though they are refusals.
    expect(stored(storage!).users[0].failedCount).toBe(4);
    await expect(api.authLogin('admin', 'wrong-5')).rejects.toMatchObject({
      code: 'Forbidden', message: '로그인 5회 실패로 10분간 잠겼습니다',
    });
    expect(stored(storage!).users[0].lockedUntil).toBe('2026-12-18 09:10:00');
    clock.advance(9 * 60_000);
    await expect(api.authLogin('admin', NEW_PW)).rejects.toMatchObject({
      code: 'Forbidden', message: '로그인 5회 실패로 잠겼습니다. 잠시 후 다시 시도하세요',
    });
    clock.advance(2 * 60_000);
    await expect(api.authLogin('admin', 'wrong-6')).rejects.toMatchObject({ message: '로그인 5회 실패로 10분간 잠겼습니다' });
    clock.advance(11 * 60_000);
    await expect(api.authLogin('admin', NEW_PW)).resolves.toMatchObject({ username: 'admin' });
    expect(stored(storage!).users[0]).toMatchObject({ failedCount: 0, lockedUntil: null, lastLoginAt: '2026-12-18 09:22:00' });
  });

  it('refuses a disabled account before looking at its password', async () => {
    const { api } = await signedIn();
    const u = await api.usersCreate({ username: 'teacher1', password: 'gyosil77', displayName: null, role: 'USER' });
    await api.usersSetEnabled(u.id, false);
    await expect(api.authLogin('teacher1', 'not-it')).rejects.toMatchObject({ code: 'Forbidden', message: '비활성화된 계정입니다' });
  });

  it('changes a password: rules, same as current, hint; the session follows the record', async () => {
    const { api } = await signedIn();
    await expect(api.authChangePassword('nope', 'Another#1')).rejects.toMatchObject({ message: '현재 비밀번호가 올바르지 않습니다' });
    await expect(api.authChangePassword(NEW_PW, NEW_PW)).rejects.toMatchObject({ message: '새 비밀번호가 현재와 같습니다' });
    await expect(api.authChangePassword(NEW_PW, 'Another#1', 'my another#1 pw')).rejects.toMatchObject({
      message: '힌트에 비밀번호 자체가 들어 있습니다. 힌트는 누구나 볼 수 있으니 떠올릴 실마리만 적어 주세요',
    });
    await api.authChangePassword(NEW_PW, 'Another#1', '  ');
    expect((await api.authRecoveryInfo()).hint).toBeNull();
    await api.authLogout();
    await expect(api.authLogin('admin', 'Another#1')).resolves.toMatchObject({ mustChangePw: false });
  });

  it.each([
    ['12345', '비밀번호는 6자 이상이어야 합니다'],
    ['한글다섯자', '비밀번호는 6자 이상이어야 합니다'],
    ['abc def', '비밀번호에 공백은 넣을 수 없습니다'],
    ['ㅋㅋㅋㅋㅋㅋ', '같은 글자만 반복한 비밀번호는 쓸 수 없습니다'],
    ['QWERTY', '너무 흔한 비밀번호입니다. 다른 것으로 정해 주세요'],
    ['Corvilex', '너무 흔한 비밀번호입니다. 다른 것으로 정해 주세요'],
  ])('refuses the new password %j: %s', async (pw, message) => {
    const { api } = start();
    await expect(api.authSetupPassword(pw)).rejects.toMatchObject({ code: 'Validation', message });
  });
});

describe('support reset codes', () => {
  const code = (digits: string, sig = build.previewResetSignature) => `CVR1.${digits}.${sig}`;

  it('reads a code in any letter case with spaces and quotes, once', async () => {
    const { api, storage } = await signedIn();
    await api.authLogout();
    const messy = ` "cvr1. 2026 1218 .${build.previewResetSignature}' `;
    await expect(api.authResetWithCode(messy, 'Reset#2027', '연구실')).resolves.toMatchObject({ username: 'admin' });
    const s = stored(storage!);
    const marker = `${build.resetCodeLabel}:${s.settings.installId}:20261218`;
    expect(s.resetCodeUsed).toBe(marker);
    expect(s.audit[0]).toMatchObject({ action: 'RESET_PASSWORD_SUPPORT', target: 'user', targetId: '1', detail: marker });
    await expect(api.authResetWithCode(code('20261218'), 'Other#2027')).rejects.toMatchObject({
      message: '이미 사용한 해제 코드입니다. 고객센터에 새 코드를 요청하세요',
    });
    // Only the last marker is kept: an older code of another day is taken again.
    await api.authResetWithCode(code('20261217'), 'Third#2027');
    await api.authResetWithCode(code('20261218'), 'Fourth#2027');
  });

  it.each([
    ['20261214', false],
    ['20261215', true],
    ['20261219', true],
    ['20261220', false],
    ['20261332', false],
  ])('a code issued %s is %s', async (digits, ok) => {
    const { api } = start();
    const p = api.authResetWithCode(code(digits), 'Reset#2027');
    if (ok) await expect(p).resolves.toMatchObject({ username: 'admin' });
    else {
      await expect(p).rejects.toMatchObject({
        message: `해제 코드가 만료됐습니다 (발급 ${digits} · 발급일 포함 4일 안에 써야 합니다). 고객센터에 다시 요청하세요`,
      });
    }
  });

  it('refuses another form and another signature; the signature failure is audited in memory only', async () => {
    const { api, storage } = await signedIn();
    await api.authLogout();
    await expect(api.authResetWithCode('CVR2.20261218.ABCD', 'Reset#2027')).rejects.toMatchObject({
      message: '해제 코드 형식이 아닙니다 (CVR1.날짜.서명)',
    });
    const before = stored(storage!).audit.length;
    await expect(api.authResetWithCode(code('20261218', 'ZZZZ'), 'Reset#2027')).rejects.toMatchObject({
      code: 'Validation',
      message: '해제 코드가 이 PC 의 설치 ID 와 맞지 않습니다. 화면의 설치 ID 를 고객센터에 다시 알려 주세요',
    });
    expect(stored(storage!).audit.length).toBe(before);
    await api.authLogin('admin', NEW_PW);
    const audit = await api.auditList(3);
    expect(audit[1]).toMatchObject({ action: 'RESET_CODE_FAIL', target: 'user', targetId: null, detail: '서명 불일치', username: null });
  });
});

describe('roster, groups, cases and runs', () => {
  it('removes a deleted student from every list and group', async () => {
    const { api } = await signedIn();
    const a = await api.studentsAdd(Y, 1, student('김하늘'));
    const b = await api.studentsAdd(Y, 1, student('이바다', { twinIds: [a.id] }));
    const c = await api.studentsAdd(Y, 1, student('박구름', { sameBanIds: [a.id, b.id], diffBanIds: [a.id] }));
    const grp = await api.groupsCreate(Y, 1, { groupCode: 'G1', description: null, memberIds: [a.id, c.id] });
    await api.studentsDelete(a.id);
    const list = await api.studentsList(Y, 1);
    expect(list.map((s) => [s.name, s.twinIds, s.sameBanIds, s.diffBanIds])).toEqual([
      ['이바다', [], [], []],
      ['박구름', [], [b.id], []],
    ]);
    expect((await api.groupsList(Y, 1)).find((g) => g.id === grp.id)?.memberIds).toEqual([c.id]);
    await expect(api.studentsDelete(a.id)).rejects.toMatchObject({ code: 'NotFound', message: '학생 없음' });
  });

  it('lists students with every key in the host order, as deep copies', async () => {
    const { api } = await signedIn();
    const added = await api.studentsAdd(Y, 1, student('김하늘', { twinIds: [99] }));
    expect(Object.keys(added)).toEqual([
      'id', 'schoolYear', 'grade', 'prevClassNo', 'prevClassOrder', 'name', 'gender',
      'scoreTotal', 'birthDate', 'address', 'phone', 'prevSchool', 'engName', 'engLevel',
      'vietLevel', 'studentNo', 'prevClassName', 'twinIds', 'sameBanIds', 'diffBanIds',
      'guideScore', 'guideNote', 'studyScore', 'studyNote', 'specialEdu', 'specialNote',
      'transferType', 'multiCulture', 'otherFlag', 'welfare', 'teacherChild', 'notes',
      'confirmed', 'excluded', 'createdAt', 'updatedAt',
    ]);
    const [listed] = await api.studentsList(Y, 1);
    listed.twinIds.push(5);
    expect((await api.studentsList(Y, 1))[0].twinIds).toEqual([99]);
  });

  it('replaces a roster and confirms students', async () => {
    const { api } = await signedIn();
    await api.studentsAdd(Y, 1, student('옛 학생'));
    await api.studentsAdd(Y, 2, student('다른 학년'));
    await expect(api.studentsReplace(Y, 1, [student('가'), student('나'), student('다')])).resolves.toEqual({ deleted: 1, inserted: 3 });
    const ids = (await api.studentsList(Y, 1)).map((s) => s.id);
    expect(await api.studentsSetConfirmed([ids[0], ids[1], 12345], true)).toBe(2);
    expect(await api.studentsUnconfirmedCount(Y, 1)).toBe(1);
    const audit = await api.auditList(2);
    expect(audit.map((e) => [e.action, e.target, e.targetId, e.detail])).toEqual([
      ['CONFIRM', 'student', null, '2명'],
      ['REPLACE', 'student', `${Y}/1`, 'deleted 1, inserted 3'],
    ]);
    expect(await api.studentsDeleteAll(Y, 1)).toBe(3);
    expect((await api.studentsList(Y, 2)).length).toBe(1);
  });

  it('stores a group of [5, 5] with the one member 5', async () => {
    const { api } = await signedIn();
    const g = await api.groupsCreate(Y, 1, { groupCode: ' 쌍둥이 ', description: null, memberIds: [5, 5] });
    expect([g.groupCode, g.memberIds]).toEqual(['쌍둥이', [5]]);
  });

  it('deletes case A only without case B; deleting B drops its drafts and keeps the rest', async () => {
    const { api } = await signedIn();
    await api.banconfigSave(Y, 1, 'A', '{"a":1}');
    await api.banconfigSave(Y, 1, 'B', '{"b":1}');
    const draftB = await api.runsSave(runRequest('B'));
    const confirmedB = await api.runsSave(runRequest('B'));
    const archivedB = await api.runsSave(runRequest('B'));
    const draftA = await api.runsSave(runRequest('A'));
    await api.runsConfirm(confirmedB.id);
    await api.runsArchive(archivedB.id);
    expect((await api.banconfigList(Y, 1)).every((c) => c.executedAt === '2026-12-18 09:00:00')).toBe(true);

    await expect(api.banconfigDelete(Y, 1, 'A')).rejects.toMatchObject({
      code: 'Validation', message: 'CASE B 가 있으면 CASE A 는 삭제할 수 없습니다',
    });
    await api.banconfigDelete(Y, 1, 'B');
    expect((await api.runsList(Y, 1)).map((r) => [r.id, r.status])).toEqual([
      [draftA.id, 'DRAFT'],
      [archivedB.id, 'ARCHIVED'],
      [confirmedB.id, 'CONFIRMED'],
    ]);
    expect(draftB.status).toBe('DRAFT');
    await api.banconfigDelete(Y, 1, 'A');
    expect(await api.banconfigList(Y, 1)).toEqual([]);
  });

  it('moves runs between their states', async () => {
    const { api } = await signedIn();
    const r = await api.runsSave(runRequest('A'));
    expect(r).toMatchObject({ status: 'DRAFT', studentCount: 3, createdBy: 'admin', createdAt: '2026-12-18 09:00:00' });
    await expect(api.runsUnconfirm(r.id)).rejects.toMatchObject({ message: '확정된 결과만 확정 해제할 수 있습니다' });
    await api.runsConfirm(r.id);
    await expect(api.runsConfirm(r.id)).rejects.toMatchObject({ message: 'DRAFT 상태만 확정할 수 있습니다' });
    await expect(api.runsDelete(r.id)).rejects.toMatchObject({ message: '확정된 편성은 삭제할 수 없습니다 (보관 후 삭제)' });
    const other = await api.runsSave(runRequest('B'));
    expect(await api.runsCloseSemester(Y, 1)).toBe(2);
    await api.runsDelete(other.id);
    await expect(api.runsGet(other.id)).rejects.toMatchObject({ code: 'NotFound', message: '편성 이력 없음' });
    const detail = await api.runsGet(r.id);
    expect(detail).toMatchObject({ summary: { status: 'ARCHIVED', confirmedAt: '2026-12-18 09:00:00' }, studentIds: [1, 2, 3] });
    expect((await api.auditList(1))[0]).toMatchObject({ action: 'DELETE', target: 'run', targetId: String(other.id) });
  });
});

describe('settings, backups and the audit list', () => {
  it.each([
    [0, true],
    [5, true],
    [60, true],
    [4, false],
    [61, false],
  ])('takes an idle lock of %i minutes: %s', async (minutes, ok) => {
    const { api } = await signedIn();
    const p = api.settingsUpdate({ ...emptySettingsPatch, idleLockMinutes: minutes });
    if (ok) await expect(p).resolves.toMatchObject({ idleLockMinutes: minutes });
    else await expect(p).rejects.toMatchObject({ code: 'Validation', message: '유휴 잠금은 0(끔) 또는 5~60분' });
  });

  it('makes, lists and "restores" backups in the browser only as records', async () => {
    const { api } = await signedIn();
    await expect(api.backupCreate()).rejects.toMatchObject({ message: '백업 비밀번호를 먼저 설정하세요 (설정 › 백업)' });
    await expect(api.backupSetPassword('짧은암호')).rejects.toMatchObject({ message: '백업 비밀번호는 8자 이상' });
    await api.backupSetPassword('backup-2027');
    expect((await api.settingsGet()).backupPasswordSet).toBe(true);
    const b = await api.backupCreate();
    expect(b).toEqual({
      fileName: 'corvilex-backup-20261218-090000.zip',
      path: '(브라우저) corvilex-backup-20261218-090000.zip',
      sizeBytes: 12345,
      createdAt: '2026-12-18 09:00:00',
      auto: false,
    });
    expect(await api.backupList()).toEqual([b]);
    await expect(api.backupRestore(b.path, 'wrong-pass')).rejects.toMatchObject({ message: '백업 비밀번호가 맞지 않습니다' });
    await api.backupRestore(b.path, 'backup-2027');
    expect(await api.authMe()).toBeNull();
  });

  it('keeps at most 500 audit entries, newest first', async () => {
    const { api } = await signedIn();
    for (let i = 0; i < 260; i++) {
      const g = await api.groupsCreate(Y, 1, { groupCode: `g${i}`, description: null, memberIds: [] });
      await api.groupsDelete(g.id);
    }
    const audit = await api.auditList(1000);
    expect(audit.length).toBe(500);
    expect(audit[0]).toMatchObject({ action: 'DELETE', target: 'group' });
    expect(audit[0].id).toBeGreaterThan(audit[499].id);
  });
});

describe('storage', () => {
  it('keeps the data over a reload but not the session', async () => {
    const storage = memoryStorage();
    const first = await signedIn(storage);
    await first.api.settingsUpdate({ ...emptySettingsPatch, schoolName: '한빛초등학교' });
    const again = start(storage);
    expect(await again.api.authMe()).toBeNull();
    await again.api.authLogin('admin', NEW_PW);
    expect((await again.api.settingsGet()).schoolName).toBe('한빛초등학교');
    // Never a password in the clear: the stored text carries hashes only.
    expect(storage.map.get(STORAGE_KEY)).not.toContain(NEW_PW);
  });

  it('starts afresh from text that does not parse, and lays stored fields over the seed', async () => {
    const storage = memoryStorage();
    storage.setItem(STORAGE_KEY, '{not json');
    expect((await start(storage).api.authRecoveryInfo()).firstRun).toBe(true);
    storage.setItem(STORAGE_KEY, JSON.stringify({ kv: [{ key: 'ui.a', value: '1' }], students: 'broken' }));
    const { api } = await signedIn(storage);
    expect(await api.kvList('ui.')).toEqual([{ key: 'ui.a', value: '1' }]);
    expect(await api.studentsList(Y, 1)).toEqual([]);
  });

  it('hashes clear-text passwords of an earlier state at load and writes them back', async () => {
    const storage = memoryStorage();
    const seedUsers = [
      { id: 1, username: 'admin', password: FIRST, displayName: '관리자', role: 'ADMIN', enabled: true, mustChangePw: true, lastLoginAt: null, failedCount: 0, lockedUntil: null },
      { id: 2, username: 'teacher1', password: 'gyosil77', displayName: null, role: 'USER', enabled: true, mustChangePw: false, lastLoginAt: null, failedCount: 0, lockedUntil: null },
    ];
    storage.setItem(STORAGE_KEY, JSON.stringify({ users: seedUsers, backupPassword: 'backup-2027', seq: 3 }));
    const { api } = start(storage);
    expect((await api.authRecoveryInfo()).firstRun).toBe(true);
    const s = stored(storage);
    expect(s.users.every((u) => isPasswordHash(u.password))).toBe(true);
    expect(s.users[0].password).toBe(build.initialAdminPasswordHash);
    expect(isPasswordHash(s.backupPassword)).toBe(true);
    await expect(api.authLogin('teacher1', 'gyosil77')).resolves.toMatchObject({ role: 'USER' });
  });

  it('works without storage, for the life of the page', async () => {
    const { api } = await signedIn(null);
    await api.kvSet([{ key: 'ui.k', value: 'v' }]);
    expect(await api.kvList('ui.k')).toEqual([{ key: 'ui.k', value: 'v' }]);
  });

  it('__corvilexFakeReset gives a fresh state with another install id', async () => {
    const storage = memoryStorage();
    const { api } = await signedIn(storage);
    const before = (await api.settingsGet()).installId;
    await (globalThis as unknown as { __corvilexFakeReset: () => Promise<void> }).__corvilexFakeReset();
    expect(await api.authMe()).toBeNull();
    const info = await api.authRecoveryInfo();
    expect(info.firstRun).toBe(true);
    expect(info.installId).not.toBe(before);
    expect(info.installId).toMatch(/^[A-HJ-NP-Z2-9]{8}$/);
    expect(stored(storage).settings.installId).toBe(info.installId);
  });

  it('answers calls one at a time, in order, across the waits of hashing', async () => {
    const { api } = start();
    const order: string[] = [];
    await Promise.all([
      api.authSetupPassword(NEW_PW).then(() => order.push('setup')),
      api.settingsGet().then(() => order.push('settings')),
    ]);
    expect(order).toEqual(['setup', 'settings']);
  });
});

// Where the preview answers otherwise than the host, by design: it keeps its
// own, simpler rules. Each row is one call after the given preparation.
describe('intended differences from the host', () => {
  type Row = [what: string, who: 'admin' | 'user', call: (api: CorvilexApi) => Promise<unknown>, expected: { ok: unknown } | { code: string; message: string }];
  const rows: Row[] = [
    ['a student update with an empty name is stored (no validation)', 'admin',
      async (api) => (await api.studentsUpdate((await api.studentsAdd(Y, 1, student('가'))).id, student('   '))).name, { ok: '   ' }],
    ['a student add needs only a name', 'user',
      (api) => api.studentsAdd(Y, 1, student(' ')), { code: 'Validation', message: '성명은 필수입니다' }],
    ['a group update of an unknown id answers NotFound before validating', 'user',
      (api) => api.groupsUpdate(999, { groupCode: '', description: null, memberIds: [1] }), { code: 'NotFound', message: '그룹 없음' }],
    ['a group with one member', 'user',
      (api) => api.groupsCreate(Y, 1, { groupCode: 'G', description: null, memberIds: [7] }), { code: 'Validation', message: '비중복 그룹은 대상 학생이 2명 이상이어야 합니다' }],
    ['a group without members passes', 'user',
      async (api) => (await api.groupsCreate(Y, 1, { groupCode: 'G', description: null, memberIds: [] })).memberIds, { ok: [] }],
    ['a group code taken in the same year and grade', 'user',
      async (api) => {
        await api.groupsCreate(Y, 1, { groupCode: 'G', description: null, memberIds: [] });
        return api.groupsCreate(Y, 1, { groupCode: ' G ', description: null, memberIds: [] });
      }, { code: 'Validation', message: '이미 있는 그룹ID입니다' }],
    ['groups are listed in Korean collation order', 'user',
      async (api) => {
        for (const code of ['하', '가10', '나', '가2']) await api.groupsCreate(Y, 1, { groupCode: code, description: null, memberIds: [] });
        return (await api.groupsList(Y, 1)).map((g) => g.groupCode);
      }, { ok: ['가2', '가10', '나', '하'] }],
    ['any signed-in user saves a case', 'user',
      async (api) => (await api.banconfigSave(Y, 1, 'A', '{}')).caseCode, { ok: 'A' }],
    ['a case code other than A or B', 'user',
      (api) => api.banconfigSave(Y, 1, 'C' as 'A', '{}'), { code: 'Validation', message: 'CASE 는 A 또는 B' }],
    ['deleting a case is for administrators', 'user',
      (api) => api.banconfigDelete(Y, 1, 'A'), { code: 'Forbidden', message: '관리자 권한이 필요합니다' }],
    ['saving a run is for administrators', 'user',
      (api) => api.runsSave(runRequest('A')), { code: 'Forbidden', message: '관리자 권한이 필요합니다' }],
    ['replacing a roster is for administrators', 'user',
      (api) => api.studentsReplace(Y, 1, []), { code: 'Forbidden', message: '관리자 권한이 필요합니다' }],
    ['an interface key must begin with "ui."', 'user',
      (api) => api.kvSet([{ key: 'ui.a', value: '1' }, { key: 'school.name', value: 'x' }]), { code: 'Validation', message: 'UI 키는 ui. 로 시작해야 합니다' }],
    ['entries before a refused key stay set in memory', 'user',
      async (api) => {
        await api.kvSet([{ key: 'ui.a', value: '1' }, { key: 'x', value: '2' }]).catch(() => undefined);
        return api.kvList('');
      }, { ok: [{ key: 'ui.a', value: '1' }] }],
    ['a role change does not count administrators', 'admin',
      async (api) => {
        const u = await api.usersCreate({ username: 'admin2', password: 'gyosil77', displayName: null, role: 'ADMIN' });
        await api.usersSetRole(u.id, 'USER');
        return (await api.usersList()).map((x) => x.role);
      }, { ok: ['ADMIN', 'USER'] }],
    ['unlocking an unknown user is no error', 'admin', (api) => api.usersUnlock(4242), { ok: undefined }],
    ['a user name outside the allowed characters', 'admin',
      (api) => api.usersCreate({ username: '김교사', password: 'gyosil77', displayName: null, role: 'USER' }), { code: 'Validation', message: '아이디는 3~32자 영문·숫자·_ . - 만' }],
    ['a user name taken', 'admin',
      (api) => api.usersCreate({ username: 'admin', password: 'gyosil77', displayName: null, role: 'USER' }), { code: 'Validation', message: '이미 있는 아이디입니다' }],
    ['disabling oneself', 'admin', (api) => api.usersSetEnabled(1, false), { code: 'Validation', message: '자기 자신은 비활성화할 수 없습니다' }],
    ['demoting oneself', 'admin', (api) => api.usersSetRole(1, 'USER'), { code: 'Validation', message: '자기 자신의 관리자 권한은 내릴 수 없습니다' }],
    ['deleting oneself', 'admin', (api) => api.usersDelete(1), { code: 'Validation', message: '자기 자신은 삭제할 수 없습니다' }],
    ['resetting the password of an unknown user (rules first)', 'admin',
      (api) => api.usersResetPassword(4242, 'gyosil77'), { code: 'NotFound', message: '사용자 없음' }],
    ['the settings are read by any signed-in user', 'user', async (api) => (await api.settingsGet()).idleLockMinutes, { ok: 15 }],
    ['the settings are changed by administrators', 'user',
      (api) => api.settingsUpdate(emptySettingsPatch), { code: 'Forbidden', message: '관리자 권한이 필요합니다' }],
    ['a hint over 60 characters leaves the fields before it set in memory', 'admin',
      async (api) => {
        await api.settingsUpdate({ ...emptySettingsPatch, schoolName: '새학교', passwordHint: 'ㄱ'.repeat(61) }).catch((e: Error) => e.message);
        return (await api.settingsGet()).schoolName;
      }, { ok: '새학교' }],
    ['renaming a run needs only a sign-in', 'user',
      (api) => api.runsRename(999, 'x', null), { code: 'NotFound', message: '편성 이력 없음' }],
    ['the system information tells the browser apart', 'user',
      async (api) => {
        const i = await api.systemInfo();
        return [i.appVersion, i.runtime, i.dataDir, i.db];
      }, { ok: [`${build.versionText} (browser)`, 'browser', '(브라우저 — localStorage)', { open: true, encrypted: false, schemaVersion: 1, path: 'localStorage:corvilex.fake.v2' }] }],
  ];

  it.each(rows)('%s', async (_what, who, call, expected) => {
    const { api } = await signedIn();
    if (who === 'user') await asUser(api);
    const p = call(api);
    if ('ok' in expected) await expect(p).resolves.toEqual(expected.ok);
    else await expect(p).rejects.toMatchObject(expected);
  });

  it('every guarded call without a sign-in answers that a sign-in is needed', async () => {
    const { api } = start();
    for (const call of [() => api.studentsList(Y, 1), () => api.kvList('ui.'), () => api.runsList(Y, 1), () => api.settingsGet()]) {
      await expect(call()).rejects.toMatchObject({ code: 'Unauthorized', message: '로그인이 필요합니다' });
    }
    await expect(api.usersList()).rejects.toMatchObject({ code: 'Unauthorized' });
  });
});

describe('inside the desktop window', () => {
  it('is never created: the client talks to the host, and the back end refuses to start', async () => {
    (globalThis as { webkit?: unknown }).webkit = { messageHandlers: { corvilex: { postMessage: () => Promise.resolve({ ok: true, value: null }) } } };
    vi.resetModules();
    const client = await import('../client');
    expect(client.isPreview).toBe(false);
    expect(client.api).toBe(client.nativeApi);
    const backend = await import('./backend');
    expect(() => backend.createPreviewApi({ storage: null })).toThrow();
  });
});

describe('the build setting of the first password', () => {
  it('is carried as a salted hash that verifies, not as the password', async () => {
    expect(isPasswordHash(build.initialAdminPasswordHash)).toBe(true);
    expect(build.initialAdminPasswordHash).not.toContain(FIRST);
    expect(await verifyPassword(FIRST, build.initialAdminPasswordHash)).toBe(true);
    expect(await verifyPassword(`${FIRST}0`, build.initialAdminPasswordHash)).toBe(false);
  });
});
