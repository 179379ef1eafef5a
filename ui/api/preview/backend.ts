// The back end the page uses in an ordinary browser, where there is no host:
// every command is answered here, from one data set kept in local storage.
// Its checks and messages are its own and deliberately simpler than the
// host's (students are not validated beyond a name, any signed-in user may
// save a case, backups are only recorded); the session lives in memory, so a
// reload signs the user out.
import { isDesktop } from '../../platform/bridge';
import type { CorvilexApi } from '../contract';
import { PlatformError } from '../errors';
import type { BackupInfo, BanConfigEntry, CaseCode, KvEntry, SessionUser, Settings } from '../records';
import { nowText, todayText } from '../time';
import { EMPTY_STUDENT_FIELDS, STUDENT_KEYS, type BanGroup, type BanGroupUpsert, type Student, type StudentUpsert } from '../types';
import { studentTooLong } from '../studentLimits';
import { previewBuildSettings, type PreviewBuildSettings } from './buildSettings';
import { hashPassword, verifyPassword } from './passwordHash';
import { checkPassword, checkResetCodeAge, checkUsername, hintToStore, parseResetCode } from './rules';
import {
  AUDIT_CAP,
  browserStorage,
  hashClearPasswords,
  loadState,
  previewSeed,
  runSummary,
  sessionOf,
  STORAGE_KEY,
  userView,
  writeState,
  type PreviewRun,
  type PreviewState,
  type PreviewUser,
  type StorageLike,
} from './state';

export interface PreviewOptions {
  /** Where the data set lives; the browser's local storage by default, null for none. */
  storage?: StorageLike | null;
  /** The clock; the computer's by default. */
  now?: () => Date;
  /** The build's settings; those compiled into the bundle by default. */
  build?: PreviewBuildSettings;
}

const LOCK_AFTER_FAILURES = 5;
const LOCK_MS = 10 * 60 * 1000;

const fail = (code: string, message: string) => new PlatformError(code, message);
const invalid = (message: string) => fail('Validation', message);
const clone = <T>(v: T): T => (v === undefined ? v : (JSON.parse(JSON.stringify(v)) as T));
const yg = (y: number, g: number) => `${y}/${g}`;
const collator = new Intl.Collator('ko', { numeric: true });

const EMPTY_VALUES: Readonly<Record<string, unknown>> = EMPTY_STUDENT_FIELDS;

// A stored student with every key of the listed record, in the host's order;
// a key the page did not send gets its empty value (a student that never had
// `confirmed` is unconfirmed).
function studentRecord(fields: Record<string, unknown>): Student {
  const out: Record<string, unknown> = {};
  for (const k of STUDENT_KEYS) {
    const v = fields[k];
    out[k] = clone(v !== undefined && v !== null ? v : (EMPTY_VALUES[k] ?? null));
  }
  return out as unknown as Student;
}

function withoutRepeats(ids: number[]): number[] {
  return [...new Set(ids)];
}

function stamp(at: Date): string {
  return nowText(at).replace(/-/g, '').replace(' ', '-').replace(/:/g, '');
}

/** Creates the preview back end; refuses inside the desktop window, where the host answers. */
export function createPreviewApi(options: PreviewOptions = {}): CorvilexApi {
  if (isDesktop) throw new Error('미리보기 백엔드는 브라우저에서만 씁니다');
  const build = options.build ?? previewBuildSettings();
  const storage = options.storage === undefined ? browserStorage() : options.storage;
  const clock = options.now ?? (() => new Date());
  const now = () => nowText(clock());
  const seed = () => previewSeed(build.initialAdminPasswordHash, clock());

  let state: PreviewState = loadState(storage, seed());
  let session: SessionUser | null = null;

  const write = () => writeState(storage, state);

  // Calls run one after another, each to its end, even across the awaits of
  // hashing; the first waits for clear-text passwords of an old state to be hashed.
  let queue: Promise<unknown> = hashClearPasswords(state, build.initialAdminPasswordHash)
    .then((changed) => changed && write())
    .catch(() => undefined);
  function run<T>(body: () => T | Promise<T>): Promise<T> {
    const result = queue.then(body).catch((e: unknown) => {
      throw e instanceof PlatformError ? e : PlatformError.from(e);
    });
    queue = result.catch(() => undefined);
    return result;
  }

  const nextId = () => state.seq++;

  function audit(action: string, target: string, targetId: string | number | null = null, detail: string | null = null) {
    state.audit.unshift({
      id: nextId(),
      occurredAt: now(),
      username: session?.username ?? null,
      action,
      target,
      targetId: targetId === null ? null : String(targetId),
      detail,
    });
    if (state.audit.length > AUDIT_CAP) state.audit.length = AUDIT_CAP;
  }

  function requireLogin(): SessionUser {
    if (!session) throw fail('Unauthorized', '로그인이 필요합니다');
    return session;
  }

  function requireAdmin(): SessionUser {
    const s = requireLogin();
    if (s.role !== 'ADMIN') throw fail('Forbidden', '관리자 권한이 필요합니다');
    return s;
  }

  const userById = (id: number) => state.users.find((u) => u.id === id);
  const admin = () => state.users.find((u) => u.username === 'admin');
  const enabledAdmins = () => state.users.filter((u) => u.role === 'ADMIN' && u.enabled).length;

  function signIn(u: PreviewUser): SessionUser {
    u.failedCount = 0;
    u.lockedUntil = null;
    u.lastLoginAt = now();
    session = sessionOf(u);
    return session;
  }

  function firstRun(): boolean {
    const a = admin();
    return !!a && a.mustChangePw && a.lastLoginAt === null && a.password === build.initialAdminPasswordHash;
  }

  const studentById = (id: number) => state.students.find((s) => s.id === id);
  const studentsOf = (y: number, g: number) => state.students.filter((s) => s.schoolYear === y && s.grade === g);
  const groupById = (id: number) => state.groups.find((g) => g.id === id);
  const runById = (id: number) => {
    const r = state.runs.find((x) => x.id === id);
    if (!r) throw fail('NotFound', '편성 이력 없음');
    return r;
  };

  function checkGroup(group: BanGroupUpsert, y: number, g: number, selfId: number | null): string {
    const code = (group.groupCode ?? '').trim();
    if (code === '') throw invalid('그룹ID는 필수입니다');
    if ((group.memberIds ?? []).length === 1) throw invalid('비중복 그룹은 대상 학생이 2명 이상이어야 합니다');
    if (state.groups.some((x) => x.schoolYear === y && x.grade === g && x.id !== selfId && x.groupCode.trim() === code)) {
      throw invalid('이미 있는 그룹ID입니다');
    }
    return code;
  }

  function settingsAnswer(): Settings {
    const s = state.settings;
    return {
      schoolName: s.schoolName,
      defaultSchoolYear: s.defaultSchoolYear,
      defaultGrade: s.defaultGrade,
      idleLockMinutes: s.idleLockMinutes,
      backupPasswordSet: state.backupPassword !== null,
      autoBackupEnabled: s.autoBackupEnabled,
      autoBackupHour: s.autoBackupHour,
      lastAutoBackupAt: s.lastAutoBackupAt,
      passwordHint: s.passwordHint,
      installId: s.installId,
    };
  }

  function removeDrafts(y: number, g: number, c: CaseCode): number {
    const before = state.runs.length;
    state.runs = state.runs.filter((r) => !(r.schoolYear === y && r.grade === g && r.caseCode === c && r.status === 'DRAFT'));
    return before - state.runs.length;
  }

  const dbStatus = () => ({ open: true, encrypted: false, schemaVersion: 1, path: `localStorage:${STORAGE_KEY}` });

  (globalThis as { __corvilexFakeReset?: () => Promise<void> }).__corvilexFakeReset = () =>
    run(() => {
      state = seed();
      session = null;
      write();
    });

  const api: CorvilexApi = {
    systemInfo: () =>
      run(() => ({
        appVersion: `${build.versionText} (browser)`,
        runtime: 'browser',
        dataDir: '(브라우저 — localStorage)',
        db: dbStatus(),
        user: clone(session),
      })),

    dbStatus: () => run(dbStatus),

    authLogin: (username, password) =>
      run(async () => {
        const u = state.users.find((x) => x.username === username.trim());
        if (!u) throw fail('Unauthorized', '아이디 또는 비밀번호가 올바르지 않습니다');
        if (!u.enabled) throw fail('Forbidden', '비활성화된 계정입니다');
        if (u.lockedUntil !== null && u.lockedUntil > now()) {
          throw fail('Forbidden', '로그인 5회 실패로 잠겼습니다. 잠시 후 다시 시도하세요');
        }
        if (!(await verifyPassword(password, u.password))) {
          u.failedCount += 1;
          if (u.failedCount >= LOCK_AFTER_FAILURES) {
            u.lockedUntil = nowText(new Date(clock().getTime() + LOCK_MS));
            write();
            throw fail('Forbidden', '로그인 5회 실패로 10분간 잠겼습니다');
          }
          write();
          throw fail('Unauthorized', '아이디 또는 비밀번호가 올바르지 않습니다');
        }
        const s = signIn(u);
        audit('LOGIN', 'user', u.id);
        write();
        return clone(s);
      }),

    authLogout: () =>
      run(() => {
        if (session) {
          audit('LOGOUT', 'user', session.id);
          session = null;
        }
        write();
      }),

    authLock: () =>
      run(() => {
        if (session) {
          // Kept in memory; written with the next change that is saved.
          audit('IDLE_LOCK', 'user', session.id);
          session = null;
        }
      }),

    authMe: () => run(() => clone(session)),

    authChangePassword: (current, next, hint) =>
      run(async () => {
        const s = requireLogin();
        const u = userById(s.id);
        if (!u) throw fail('NotFound', '사용자 없음');
        if (!(await verifyPassword(current, u.password))) throw invalid('현재 비밀번호가 올바르지 않습니다');
        checkPassword(next);
        if (next === current) throw invalid('새 비밀번호가 현재와 같습니다');
        const h = hintToStore(hint, next);
        u.password = await hashPassword(next);
        u.mustChangePw = false;
        if (h !== undefined && u.username === 'admin') state.settings.passwordHint = h;
        session = sessionOf(u);
        audit('CHANGE_PASSWORD', 'user', u.id);
        write();
      }),

    authRecoveryInfo: () =>
      run(() => ({
        firstRun: firstRun(),
        hint: state.settings.passwordHint === '' ? null : state.settings.passwordHint,
        installId: state.settings.installId,
        today: todayText(clock()),
        supportCodeAvailable: true,
        multiUser: state.users.length > 1,
        // The preview keeps its data in the browser: nothing can vanish behind its back.
        earlierDataMissing: false,
      })),

    authSetupPassword: (next, hint) =>
      run(async () => {
        if (!firstRun()) {
          throw fail('Forbidden', "이미 비밀번호가 설정돼 있습니다. 로그인하거나 '비밀번호를 잊으셨나요?' 를 이용하세요");
        }
        checkPassword(next);
        const h = hintToStore(hint, next);
        const a = admin()!;
        a.password = await hashPassword(next);
        a.mustChangePw = false;
        if (h !== undefined) state.settings.passwordHint = h;
        const s = signIn(a);
        audit('SETUP_PASSWORD', 'user', a.id);
        write();
        return clone(s);
      }),

    authResetWithCode: (code, next, hint) =>
      run(async () => {
        const { digits, signature } = parseResetCode(code);
        checkResetCodeAge(digits, todayText(clock()));
        if (signature !== build.previewResetSignature) {
          // Recorded in memory only; the data set is written with the next saved change.
          audit('RESET_CODE_FAIL', 'user', null, '서명 불일치');
          throw invalid('해제 코드가 이 PC 의 설치 ID 와 맞지 않습니다. 화면의 설치 ID 를 고객센터에 다시 알려 주세요');
        }
        const marker = `${build.resetCodeLabel}:${state.settings.installId}:${digits}`;
        if (marker === state.resetCodeUsed) throw invalid('이미 사용한 해제 코드입니다. 고객센터에 새 코드를 요청하세요');
        checkPassword(next);
        const h = hintToStore(hint, next);
        const a = admin();
        if (!a) throw fail('NotFound', '사용자 없음');
        a.password = await hashPassword(next);
        a.mustChangePw = false;
        if (h !== undefined) state.settings.passwordHint = h;
        state.resetCodeUsed = marker;
        const s = signIn(a);
        audit('RESET_PASSWORD_SUPPORT', 'user', a.id, marker);
        write();
        return clone(s);
      }),

    usersList: () =>
      run(() => {
        requireAdmin();
        return state.users.map(userView);
      }),

    usersCreate: (req) =>
      run(async () => {
        requireAdmin();
        checkUsername(req.username);
        checkPassword(req.password);
        if (state.users.some((u) => u.username === req.username)) throw invalid('이미 있는 아이디입니다');
        const u: PreviewUser = {
          id: nextId(),
          username: req.username,
          password: await hashPassword(req.password),
          displayName: req.displayName ?? null,
          role: req.role,
          enabled: true,
          mustChangePw: true,
          lastLoginAt: null,
          failedCount: 0,
          lockedUntil: null,
        };
        state.users.push(u);
        audit('CREATE', 'user', u.id, u.username);
        write();
        return userView(u);
      }),

    usersResetPassword: (id, newPassword) =>
      run(async () => {
        requireAdmin();
        checkPassword(newPassword);
        const u = userById(id);
        if (!u) throw fail('NotFound', '사용자 없음');
        u.password = await hashPassword(newPassword);
        u.mustChangePw = true;
        u.failedCount = 0;
        u.lockedUntil = null;
        audit('RESET_PASSWORD', 'user', id);
        write();
      }),

    usersSetEnabled: (id, enabled) =>
      run(() => {
        const s = requireAdmin();
        if (!enabled && id === s.id) throw invalid('자기 자신은 비활성화할 수 없습니다');
        const u = userById(id);
        if (!u) throw fail('NotFound', '사용자 없음');
        if (!enabled && u.role === 'ADMIN' && enabledAdmins() <= 1) {
          throw invalid('마지막 관리자는 삭제·비활성화·강등할 수 없습니다');
        }
        u.enabled = enabled;
        audit(enabled ? 'ENABLE' : 'DISABLE', 'user', id);
        write();
      }),

    usersSetRole: (id, role) =>
      run(() => {
        const s = requireAdmin();
        if (id === s.id && role !== 'ADMIN') throw invalid('자기 자신의 관리자 권한은 내릴 수 없습니다');
        const u = userById(id);
        if (!u) throw fail('NotFound', '사용자 없음');
        u.role = role;
        audit('SET_ROLE', 'user', id, role);
        write();
      }),

    usersUnlock: (id) =>
      run(() => {
        requireAdmin();
        const u = userById(id);
        if (u) {
          u.failedCount = 0;
          u.lockedUntil = null;
        }
        write();
      }),

    usersDelete: (id) =>
      run(() => {
        const s = requireAdmin();
        if (id === s.id) throw invalid('자기 자신은 삭제할 수 없습니다');
        const u = userById(id);
        if (!u) throw fail('NotFound', '사용자 없음');
        if (u.role === 'ADMIN' && u.enabled && enabledAdmins() <= 1) throw invalid('마지막 관리자는 삭제할 수 없습니다');
        state.users = state.users.filter((x) => x.id !== id);
        audit('DELETE', 'user', id);
        write();
      }),

    studentsList: (y, g) =>
      run(() => {
        requireLogin();
        return clone(studentsOf(y, g));
      }),

    studentsReplace: (y, g, rows) =>
      run(() => {
        requireAdmin();
        const deleted = studentsOf(y, g).length;
        state.students = state.students.filter((s) => !(s.schoolYear === y && s.grade === g));
        const t = now();
        for (const row of rows) {
          state.students.push(studentRecord({ ...row, id: nextId(), schoolYear: y, grade: g, createdAt: t, updatedAt: t }));
        }
        audit('REPLACE', 'student', yg(y, g), `deleted ${deleted}, inserted ${rows.length}`);
        write();
        return { deleted, inserted: rows.length };
      }),

    studentsAdd: (y, g, student) =>
      run(() => {
        requireLogin();
        if ((student.name ?? '').trim() === '') throw invalid('성명은 필수입니다');
        const tooLong = studentTooLong(student);
        if (tooLong) throw invalid(tooLong);
        const t = now();
        const s = studentRecord({ ...student, id: nextId(), schoolYear: y, grade: g, createdAt: t, updatedAt: t });
        state.students.push(s);
        audit('CREATE', 'student', s.id, s.name);
        write();
        return clone(s);
      }),

    // The whole upload or nothing: the data set is put back when any step refuses.
    studentsUpload: (y, g, plan) =>
      run(() => {
        requireAdmin();
        const stale = () => fail('NotFound', '명단이 그 사이 바뀌었습니다 — 파일을 다시 골라 올려 주세요');
        const badPlan = () => invalid('업로드 내용이 맞지 않습니다 — 파일을 다시 골라 올려 주세요');
        const named = (s: StudentUpsert, why: string) =>
          invalid(`${s.prevClassName ?? s.prevClassNo ?? '-'}-${s.prevClassOrder ?? '-'} ${s.name}: ${why}`);
        for (const s of [...plan.updates.map((u) => u.student), ...plan.additions.map((a) => a.student)]) {
          if ((s.name ?? '').trim() === '') throw named(s, '성명은 필수입니다');
          const tooLong = studentTooLong(s);
          if (tooLong) throw named(s, tooLong);
        }
        const ids = [...plan.updates.map((u) => u.id), ...plan.deletions];
        const refs = plan.additions.map((a) => a.ref);
        if (new Set(ids).size !== ids.length || new Set(refs).size !== refs.length) throw badPlan();
        if (refs.some((r) => studentById(r))) throw badPlan();
        const inScope = new Set(studentsOf(y, g).map((s) => s.id));
        if (ids.some((id) => !inScope.has(id))) throw stale();
        const groupIds = [...plan.groupUpdates.map((u) => u.id), ...plan.groupDeletions];
        if (groupIds.some((id) => groupById(id)?.schoolYear !== y || groupById(id)?.grade !== g)) throw stale();
        for (const e of plan.entries) if (!e.key.startsWith('ui.')) throw invalid('UI 키는 ui. 로 시작해야 합니다');

        const before = JSON.stringify(state);
        try {
          const t = now();
          const gone = new Set(plan.deletions);
          const keep = (list: number[]) => list.filter((x) => !gone.has(x));
          state.students = state.students.filter((s) => !gone.has(s.id));
          for (const s of state.students) {
            s.twinIds = keep(s.twinIds);
            s.sameBanIds = keep(s.sameBanIds);
            s.diffBanIds = keep(s.diffBanIds);
          }
          for (const grp of state.groups) grp.memberIds = keep(grp.memberIds);
          for (const id of plan.deletions) audit('DELETE', 'student', id);

          const newId = new Map<number, number>();
          for (const a of plan.additions) newId.set(a.ref, nextId());
          const real = (list: number[]) => list.map((x) => newId.get(x) ?? x);
          const lists = (s: StudentUpsert) => ({ twinIds: real(s.twinIds), sameBanIds: real(s.sameBanIds), diffBanIds: real(s.diffBanIds) });
          for (const a of plan.additions) {
            const id = newId.get(a.ref) as number;
            state.students.push(studentRecord({ ...a.student, ...lists(a.student), id, schoolYear: y, grade: g, createdAt: t, updatedAt: t }));
            audit('CREATE', 'student', id, a.student.name);
          }
          for (const u of plan.updates) {
            const old = studentById(u.id) as Student;
            state.students[state.students.indexOf(old)] = studentRecord({
              ...old, ...u.student, ...lists(u.student), id: old.id, schoolYear: y, grade: g, createdAt: old.createdAt, updatedAt: t,
            });
            audit('UPDATE', 'student', u.id);
          }

          state.groups = state.groups.filter((x) => !plan.groupDeletions.includes(x.id));
          for (const id of plan.groupDeletions) audit('DELETE', 'group', id);
          for (const u of plan.groupUpdates) {
            const grp = groupById(u.id) as BanGroup;
            const code = checkGroup(u.group, y, g, u.id);
            Object.assign(grp, { groupCode: code, description: u.group.description ?? null, memberIds: withoutRepeats(real(u.group.memberIds ?? [])), updatedAt: t });
            audit('UPDATE', 'group', u.id, code);
          }
          for (const c of plan.groupCreations) {
            const code = checkGroup(c, y, g, null);
            const created: BanGroup = {
              id: nextId(), schoolYear: y, grade: g, groupCode: code, description: c.description ?? null,
              memberIds: withoutRepeats(real(c.memberIds ?? [])), updatedAt: t,
            };
            state.groups.push(created);
            audit('CREATE', 'group', created.id, code);
          }
          for (const e of plan.entries) {
            const i = state.kv.findIndex((x) => x.key === e.key);
            if (i >= 0) state.kv[i] = { key: e.key, value: e.value };
            else state.kv.push({ key: e.key, value: e.value });
          }
          const result = { inserted: plan.additions.length, updated: plan.updates.length, deleted: plan.deletions.length };
          audit('UPLOAD', 'student', yg(y, g), `inserted ${result.inserted}, updated ${result.updated}, deleted ${result.deleted}`);
          write();
          return result;
        } catch (e) {
          state = JSON.parse(before) as PreviewState;
          throw e;
        }
      }),

    studentsUpdate: (id, student: StudentUpsert) =>
      run(() => {
        requireLogin();
        const tooLong = studentTooLong(student);
        if (tooLong) throw invalid(tooLong);
        const old = studentById(id);
        if (!old) throw fail('NotFound', '학생 없음');
        const s = studentRecord({
          ...old,
          ...student,
          id: old.id,
          schoolYear: old.schoolYear,
          grade: old.grade,
          createdAt: old.createdAt,
          updatedAt: now(),
        });
        state.students[state.students.indexOf(old)] = s;
        audit('UPDATE', 'student', id);
        write();
        return clone(s);
      }),

    studentsDelete: (id) =>
      run(() => {
        requireLogin();
        if (!studentById(id)) throw fail('NotFound', '학생 없음');
        state.students = state.students.filter((s) => s.id !== id);
        const drop = (ids: number[]) => ids.filter((x) => x !== id);
        for (const s of state.students) {
          s.twinIds = drop(s.twinIds);
          s.sameBanIds = drop(s.sameBanIds);
          s.diffBanIds = drop(s.diffBanIds);
        }
        for (const grp of state.groups) grp.memberIds = drop(grp.memberIds);
        audit('DELETE', 'student', id);
        write();
      }),

    studentsDeleteAll: (y, g) =>
      run(() => {
        requireAdmin();
        const removed = studentsOf(y, g).length;
        state.students = state.students.filter((s) => !(s.schoolYear === y && s.grade === g));
        audit('DELETE_ALL', 'student', yg(y, g));
        write();
        return removed;
      }),

    studentsSetConfirmed: (ids, confirmed) =>
      run(() => {
        requireLogin();
        const wanted = new Set(ids);
        const t = now();
        let n = 0;
        for (const s of state.students) {
          if (!wanted.has(s.id)) continue;
          s.confirmed = confirmed;
          s.updatedAt = t;
          n++;
        }
        audit(confirmed ? 'CONFIRM' : 'UNCONFIRM', 'student', null, `${n}명`);
        write();
        return n;
      }),

    studentsSetConfirmedAll: (y, g, confirmed) =>
      run(() => {
        requireLogin();
        const of = studentsOf(y, g);
        for (const s of of) s.confirmed = confirmed;
        write();
        return of.length;
      }),

    studentsUnconfirmedCount: (y, g) =>
      run(() => {
        requireLogin();
        return studentsOf(y, g).filter((s) => s.confirmed !== true).length;
      }),

    groupsList: (y, g) =>
      run(() => {
        requireLogin();
        return clone(state.groups.filter((x) => x.schoolYear === y && x.grade === g)).sort((a, b) =>
          collator.compare(a.groupCode, b.groupCode),
        );
      }),

    groupsCreate: (y, g, group) =>
      run(() => {
        requireLogin();
        const code = checkGroup(group, y, g, null);
        const created: BanGroup = {
          id: nextId(),
          schoolYear: y,
          grade: g,
          groupCode: code,
          description: group.description ?? null,
          memberIds: withoutRepeats(group.memberIds ?? []),
          updatedAt: now(),
        };
        state.groups.push(created);
        audit('CREATE', 'group', created.id, code);
        write();
        return clone(created);
      }),

    groupsUpdate: (id, group) =>
      run(() => {
        requireLogin();
        const grp = groupById(id);
        if (!grp) throw fail('NotFound', '그룹 없음');
        const code = checkGroup(group, grp.schoolYear, grp.grade, id);
        grp.groupCode = code;
        grp.description = group.description ?? null;
        grp.memberIds = withoutRepeats(group.memberIds ?? []);
        grp.updatedAt = now();
        audit('UPDATE', 'group', id, code);
        write();
        return clone(grp);
      }),

    groupsDelete: (id) =>
      run(() => {
        requireLogin();
        if (!groupById(id)) throw fail('NotFound', '그룹 없음');
        state.groups = state.groups.filter((x) => x.id !== id);
        audit('DELETE', 'group', id);
        write();
      }),

    banconfigList: (y, g) =>
      run(() => {
        requireLogin();
        return clone(state.banconfigs.filter((c) => c.schoolYear === y && c.grade === g)).sort((a, b) =>
          a.caseCode < b.caseCode ? -1 : a.caseCode > b.caseCode ? 1 : 0,
        );
      }),

    banconfigSave: (y, g, c, configJson) =>
      run(() => {
        requireLogin();
        if (c !== 'A' && c !== 'B') throw invalid('CASE 는 A 또는 B');
        let entry = state.banconfigs.find((x) => x.schoolYear === y && x.grade === g && x.caseCode === c);
        if (entry) {
          entry.configJson = configJson;
          entry.updatedAt = now();
        } else {
          entry = { id: nextId(), schoolYear: y, grade: g, caseCode: c, configJson, executedAt: null, updatedAt: now() } satisfies BanConfigEntry;
          state.banconfigs.push(entry);
        }
        audit('SAVE', 'banconfig', `${yg(y, g)}/${c}`);
        write();
        return clone(entry);
      }),

    banconfigDelete: (y, g, c) =>
      run(() => {
        requireAdmin();
        if (c === 'A' && state.banconfigs.some((x) => x.schoolYear === y && x.grade === g && x.caseCode === 'B')) {
          throw invalid('CASE B 가 있으면 CASE A 는 삭제할 수 없습니다');
        }
        state.banconfigs = state.banconfigs.filter((x) => !(x.schoolYear === y && x.grade === g && x.caseCode === c));
        removeDrafts(y, g, c);
        audit('DELETE', 'banconfig', `${yg(y, g)}/${c}`);
        write();
      }),

    runsDeleteCaseDrafts: (y, g, c) =>
      run(() => {
        requireAdmin();
        const n = removeDrafts(y, g, c);
        write();
        return n;
      }),

    kvList: (prefix) =>
      run(() => {
        requireLogin();
        return clone(state.kv.filter((e) => e.key.startsWith(prefix)));
      }),

    kvSet: (entries) =>
      run(() => {
        requireLogin();
        for (const e of entries) {
          // Entries before a refused one stay set in memory (not written).
          if (!e.key.startsWith('ui.')) throw invalid('UI 키는 ui. 로 시작해야 합니다');
          const entry: KvEntry = { key: e.key, value: e.value };
          const i = state.kv.findIndex((x) => x.key === e.key);
          if (i >= 0) state.kv[i] = entry;
          else state.kv.push(entry);
        }
        write();
      }),

    runsList: (y, g) =>
      run(() => {
        requireLogin();
        return state.runs
          .filter((r) => r.schoolYear === y && r.grade === g)
          .sort((a, b) => b.id - a.id)
          .map(runSummary);
      }),

    runsGet: (id) =>
      run(() => {
        requireLogin();
        const r = runById(id);
        return clone({
          summary: runSummary(r),
          algoVersion: r.algoVersion,
          configJson: r.configJson,
          resultJson: r.resultJson,
          studentIds: r.studentIds,
        });
      }),

    runsSave: (req) =>
      run(() => {
        const s = requireAdmin();
        const r: PreviewRun = {
          id: nextId(),
          schoolYear: req.schoolYear,
          grade: req.grade,
          caseCode: req.caseCode,
          schoolName: req.schoolName,
          label: req.label,
          status: 'DRAFT',
          studentCount: req.studentIds.length,
          classCount: req.classCount,
          note: req.note,
          createdBy: s.username,
          createdAt: now(),
          confirmedAt: null,
          archivedAt: null,
          algoVersion: req.algoVersion,
          configJson: req.configJson,
          resultJson: req.resultJson,
          studentIds: clone(req.studentIds),
        };
        state.runs.push(r);
        if (req.caseCode) {
          const cfg = state.banconfigs.find(
            (c) => c.schoolYear === req.schoolYear && c.grade === req.grade && c.caseCode === req.caseCode,
          );
          if (cfg) cfg.executedAt = now();
        }
        audit('SAVE', 'run', r.id, req.label);
        write();
        return runSummary(r);
      }),

    runsRename: (id, label, note) =>
      run(() => {
        requireLogin();
        const r = runById(id);
        r.label = label;
        r.note = note;
        write();
        return runSummary(r);
      }),

    runsConfirm: (id) =>
      run(() => {
        requireAdmin();
        const r = runById(id);
        if (r.status !== 'DRAFT') throw invalid('DRAFT 상태만 확정할 수 있습니다');
        r.status = 'CONFIRMED';
        r.confirmedAt = now();
        audit('CONFIRM', 'run', id);
        write();
        return runSummary(r);
      }),

    runsUnconfirm: (id) =>
      run(() => {
        requireAdmin();
        const r = runById(id);
        if (r.status !== 'CONFIRMED') throw invalid('확정된 결과만 확정 해제할 수 있습니다');
        r.status = 'DRAFT';
        r.confirmedAt = null;
        audit('UNCONFIRM', 'run', id);
        write();
        return runSummary(r);
      }),

    runsArchive: (id) =>
      run(() => {
        requireAdmin();
        const r = runById(id);
        r.status = 'ARCHIVED';
        r.archivedAt = now();
        audit('ARCHIVE', 'run', id);
        write();
        return runSummary(r);
      }),

    runsDelete: (id) =>
      run(() => {
        requireAdmin();
        const r = runById(id);
        if (r.status === 'CONFIRMED') throw invalid('확정된 편성은 삭제할 수 없습니다 (보관 후 삭제)');
        state.runs = state.runs.filter((x) => x.id !== id);
        audit('DELETE', 'run', id);
        write();
      }),

    runsCloseSemester: (y, g) =>
      run(() => {
        requireAdmin();
        const t = now();
        let n = 0;
        for (const r of state.runs) {
          if (r.schoolYear !== y || r.grade !== g || r.status === 'ARCHIVED') continue;
          r.status = 'ARCHIVED';
          r.archivedAt = t;
          n++;
        }
        audit('CLOSE_SEMESTER', 'run', yg(y, g), String(n));
        write();
        return n;
      }),

    backupList: () =>
      run(() => {
        requireAdmin();
        return clone(state.backups);
      }),

    // A browser keeps no database copies.
    backupKeptCopiesList: () =>
      run(() => {
        requireAdmin();
        return [];
      }),

    backupSetPassword: (password) =>
      run(async () => {
        requireAdmin();
        if (Array.from(password).length < 8) throw invalid('백업 비밀번호는 8자 이상');
        state.backupPassword = await hashPassword(password);
        state.settings.backupPasswordSet = true;
        write();
      }),

    backupCreate: () =>
      run(() => {
        requireAdmin();
        if (state.backupPassword === null) throw invalid('백업 비밀번호를 먼저 설정하세요 (설정 › 백업)');
        // A browser has no backup folder: the backup is only recorded.
        const at = clock();
        const fileName = `corvilex-backup-${stamp(at)}.zip`;
        const info: BackupInfo = { fileName, path: `(브라우저) ${fileName}`, sizeBytes: 12345, createdAt: nowText(at), auto: false };
        state.backups.unshift(info);
        audit('CREATE', 'backup', fileName);
        write();
        return clone(info);
      }),

    backupRestore: (path, password) =>
      run(async () => {
        requireAdmin();
        if (state.backupPassword === null || !(await verifyPassword(password, state.backupPassword))) {
          throw invalid('백업 비밀번호가 맞지 않습니다');
        }
        // Nothing is restored in a browser; the attempt is recorded and the session ends.
        audit('RESTORE', 'backup', path);
        session = null;
        write();
      }),

    settingsGet: () =>
      run(() => {
        requireLogin();
        return settingsAnswer();
      }),

    settingsUpdate: (patch) =>
      run(() => {
        requireAdmin();
        const m = patch.idleLockMinutes;
        if (m !== null && m !== undefined && !(m === 0 || (Number.isInteger(m) && m >= 5 && m <= 60))) {
          throw invalid('유휴 잠금은 0(끔) 또는 5~60분');
        }
        const s = state.settings;
        if (patch.schoolName != null) s.schoolName = patch.schoolName;
        if (patch.defaultSchoolYear != null) s.defaultSchoolYear = patch.defaultSchoolYear;
        if (patch.defaultGrade != null) s.defaultGrade = patch.defaultGrade;
        if (m != null) s.idleLockMinutes = m;
        if (patch.autoBackupEnabled != null) s.autoBackupEnabled = patch.autoBackupEnabled;
        if (patch.autoBackupHour != null) s.autoBackupHour = patch.autoBackupHour;
        if (patch.passwordHint != null) {
          // The fields above stay set in memory when the hint is refused.
          const hint = patch.passwordHint.trim();
          if (Array.from(hint).length > 60) throw invalid('힌트는 60자 이내');
          s.passwordHint = hint;
        }
        audit('UPDATE', 'settings');
        write();
        return settingsAnswer();
      }),

    auditList: (limit) =>
      run(() => {
        requireAdmin();
        return clone(state.audit.slice(0, Math.max(0, limit)));
      }),
  };
  return api;
}
