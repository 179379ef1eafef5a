// The command bridge in the real window: every answer reaches the page with
// the keys in the host's order, call after call.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { STUDENT_KEYS, type StudentUpsert } from '../api/types';
import { Desktop } from './harness/desktop';

const PASSWORD = 'Bridge!2027';

function upsert(name: string): StudentUpsert {
  return {
    prevClassNo: 1, prevClassOrder: 1, name, gender: 'F', scoreTotal: 80.5, birthDate: null, address: null,
    phone: null, prevSchool: null, engName: null, engLevel: null, vietLevel: null, studentNo: null,
    prevClassName: null, twinIds: [], sameBanIds: [], diffBanIds: [], guideScore: 0, guideNote: null,
    studyScore: 0, studyNote: null, specialEdu: false, specialNote: null, transferType: null, multiCulture: false,
    otherFlag: false, welfare: false, teacherChild: false, notes: null, confirmed: false, excluded: false,
  };
}

describe('the command bridge in the window', () => {
  let app: Desktop;
  beforeAll(async () => {
    app = await Desktop.start();
    await app.driver.manage().setTimeouts({ pageLoad: 20_000, script: 30_000 });
    expect(await app.invoke('auth_setup_password', { new: PASSWORD, hint: null })).toMatchObject({ ok: true });
    expect(
      await app.invoke('students_replace', { schoolYear: 2027, grade: 2, rows: [upsert('가람'), upsert('나래')] }),
    ).toMatchObject({ ok: true });
  });
  afterAll(async () => {
    await app?.quit();
  });

  it('keeps the host key order of records over repeated calls', async () => {
    // Inside the page, as the page's bridge does it: arguments as text, the
    // reply's text parsed; the keys as the page's object holds them.
    const orders = await app.driver.executeAsyncScript<Record<string, string[][]>>(`
      const done = arguments[0];
      const handler = window.webkit.messageHandlers.corvilex;
      const call = async (command, args) => {
        const raw = await handler.postMessage({ command, args: JSON.stringify(args) });
        return typeof raw === 'string' ? JSON.parse(raw) : raw;
      };
      (async () => {
        const out = { reply: [], error: [], systemInfo: [], db: [], user: [], settings: [], student: [] };
        for (let i = 0; i < 10; i++) {
          const refused = await call('runs_delete_case_drafts', { schoolYear: 2027, grade: 2, caseCode: 'C' });
          out.reply.push(Object.keys(refused));
          out.error.push(Object.keys(refused.error));
          const info = (await call('system_info', {})).value;
          out.systemInfo.push(Object.keys(info));
          out.user.push(Object.keys(info.user));
          out.db.push(Object.keys((await call('db_status', {})).value));
          out.settings.push(Object.keys((await call('settings_get', {})).value));
          out.student.push(Object.keys((await call('students_list', { schoolYear: 2027, grade: 2 })).value[0]));
        }
        return out;
      })().then(done, (e) => done({ failed: [[String(e)]] }));
    `);
    const expected: Record<string, string[]> = {
      reply: ['ok', 'error'],
      error: ['code', 'message'],
      systemInfo: ['appVersion', 'runtime', 'dataDir', 'db', 'user'],
      db: ['open', 'encrypted', 'schemaVersion', 'path'],
      user: ['id', 'username', 'displayName', 'role', 'mustChangePw'],
      settings: [
        'schoolName', 'defaultSchoolYear', 'defaultGrade', 'idleLockMinutes', 'backupPasswordSet',
        'autoBackupEnabled', 'autoBackupHour', 'lastAutoBackupAt', 'passwordHint', 'installId',
      ],
      student: [...STUDENT_KEYS],
    };
    // (The outer object comes back through WebDriver, which keeps no key
    // order of its own: only the arrays made inside the page are compared.)
    for (const [record, keys] of Object.entries(expected)) {
      expect(orders[record], record).toEqual(Array.from({ length: 10 }, () => keys));
    }
  });
});
