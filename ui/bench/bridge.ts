// The round trip of students_list for a 1,000-student grade, measured inside
// the page: from posting the command to holding the parsed students, as the
// page's bridge receives them. Any build of the program can be measured
// (CORVILEX_BIN), so a build from before a change gives the "before" figure.
import { Desktop } from '../e2e/harness/desktop';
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
    const times = await app.driver.executeAsyncScript<{ ms: number[]; parseMs: number[]; count: number; bytes: number }>(
      `const [year, grade, rounds, done] = arguments;
       const handler = window.webkit.messageHandlers.corvilex;
       (async () => {
         const ms = [];
         const parseMs = [];
         let count = 0;
         let bytes = 0;
         for (let i = 0; i < rounds; i++) {
           const t = performance.now();
           const raw = await handler.postMessage({ command: 'students_list', args: JSON.stringify({ schoolYear: year, grade }) });
           const p = performance.now();
           const reply = typeof raw === 'string' ? JSON.parse(raw) : raw;
           const end = performance.now();
           ms.push(end - t);
           parseMs.push(end - p);
           count = reply.value.length;
           bytes = typeof raw === 'string' ? raw.length : JSON.stringify(raw).length;
         }
         return { ms, parseMs, count, bytes };
       })().then(done, (e) => done({ ms: [], parseMs: [], count: -1, bytes: String(e) }));`,
      YEAR,
      GRADE,
      rounds,
    );
    const sorted = [...times.ms].sort((a, b) => a - b);
    const median = sorted[Math.floor(sorted.length / 2)];
    const parse = [...times.parseMs].sort((a, b) => a - b)[Math.floor(times.parseMs.length / 2)];
    console.log(
      `students_list round trip in the page: ${times.count} students, ${(times.bytes / 1024).toFixed(0)} K characters; ` +
        `median ${median.toFixed(1)} ms, min ${sorted[0].toFixed(1)}, max ${sorted[sorted.length - 1].toFixed(1)} ` +
        `(${rounds} calls; reading the reply in the page: median ${parse.toFixed(1)} ms)`,
    );
  } finally {
    await app.quit();
  }
}
