// The round trip of students_list for a 1,000-student grade, measured inside
// the page: from posting the command to holding the parsed students, as the
// page's bridge receives them. In the same run, for scale: a bare round trip
// (system_info) and one string of the list's size crossing (kv_list of one
// entry holding the list's own text with its quotes and backslashes swapped,
// so the characters and bytes match). Any build of the program can be
// measured (CORVILEX_BIN), so a build from before a change gives the
// "before" figure.
import { Desktop, JOIN_PIECES } from '../e2e/harness/desktop';
import type { StudentUpsert } from '../api/types';

const YEAR = 2027;
const GRADE = 3;

function upsert(i: number): StudentUpsert {
  return {
    prevClassNo: (i % 10) + 1, prevClassOrder: Math.floor(i / 10) + 1, name: `학생${i}`, gender: i % 2 ? 'F' : 'M',
    scoreTotal: 50 + (i % 50) + 0.5, birthDate: '2015-03-01', address: '서울시 어느구 어느동 123-45',
    phone: '010-0000-0000', prevSchool: null, engName: null, engLevel: null, vietLevel: null, studentNo: `${i}`,
    prevClassName: null, twinIds: [], sameBanIds: [], diffBanIds: [], guideScore: i % 4, guideNote: '생활 지도 메모',
    studyScore: i % 4, studyNote: null, specialEdu: false, specialNote: null, transferType: null,
    multiCulture: i % 17 === 0, otherFlag: false, welfare: false, teacherChild: false, notes: '비고',
    confirmed: false, excluded: false,
  };
}

export async function main(args: string[]): Promise<void> {
  const students = Number(args[0] ?? 1000);
  const rounds = Number(args[1] ?? 30);
  const app = await Desktop.start();
  try {
    await app.driver.manage().setTimeouts({ pageLoad: 20_000, script: 120_000 });
    await app.invoke('auth_setup_password', { new: 'bench-2027', hint: null });
    const rows = Array.from({ length: students }, (_, i) => upsert(i));
    const replaced = await app.invoke('students_replace', { schoolYear: YEAR, grade: GRADE, rows });
    if (!replaced.ok) throw new Error(JSON.stringify(replaced));
    const measure = (command: string, args: Record<string, unknown>) =>
      app.driver.executeAsyncScript<{ ms: number[]; parseMs: number[]; bytes: number; text: string }>(
        `const [command, args, rounds, done] = arguments;
         ${JOIN_PIECES}
         const handler = window.webkit.messageHandlers.corvilex;
         (async () => {
           const ms = [];
           const parseMs = [];
           let bytes = 0;
           let text = '';
           for (let i = 0; i < rounds; i++) {
             const t = performance.now();
             const raw = await joinPieces(handler, await handler.postMessage({ command, args: JSON.stringify(args) }));
             const p = performance.now();
             const reply = JSON.parse(raw);
             const end = performance.now();
             if (!reply.ok) throw new Error(command + ': ' + JSON.stringify(reply.error));
             ms.push(end - t);
             parseMs.push(end - p);
             bytes = raw.length;
             if (i === 0 && command === 'students_list') text = JSON.stringify(reply.value);
           }
           return { ms, parseMs, bytes, text };
         })().then(done, (e) => done({ ms: [], parseMs: [], bytes: 0, text: String(e) }));`,
        command,
        args,
        rounds,
      );
    const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    const report = (what: string, t: { ms: number[]; parseMs: number[]; bytes: number }) => {
      if (t.ms.length === 0) throw new Error(`${what} failed`);
      const sorted = [...t.ms].sort((a, b) => a - b);
      console.log(
        `${what}: ${(t.bytes / 1024).toFixed(0)} K characters; median ${median(t.ms).toFixed(1)} ms, ` +
          `min ${sorted[0].toFixed(1)}, max ${sorted[sorted.length - 1].toFixed(1)} ` +
          `(${rounds} calls; reading the reply in the page: median ${median(t.parseMs).toFixed(1)} ms)`,
      );
      return median(t.ms);
    };
    const list = await measure('students_list', { schoolYear: YEAR, grade: GRADE });
    const same = list.text.replaceAll('"', "'").replaceAll('\\', '/');
    const stored = await app.invoke('kv_set', { entries: [{ key: 'ui.bench.string', value: same }] });
    if (!stored.ok) throw new Error(JSON.stringify(stored));
    const bare = report('system_info (bare round trip)', await measure('system_info', {}));
    const string = report('one string of the same size (kv_list)', await measure('kv_list', { prefix: 'ui.bench.string' }));
    const listMs = report(`students_list of ${students}`, list);
    console.log(
      `students_list / same-size string: ${(listMs / string).toFixed(2)}x; students_list - bare round trip: ${(listMs - bare).toFixed(1)} ms`,
    );
  } finally {
    await app.quit();
  }
}
