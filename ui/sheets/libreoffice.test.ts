// Every kind of workbook the program writes opens cleanly in another
// spreadsheet program: LibreOffice converts each one, and every XML part of
// the package is well-formed.
import { execFileSync, execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import JSZip from 'jszip';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { rosterListEntries } from './blocks';
import { buildInputTemplate, type TemplateStudent } from './inputTemplate';
import { buildRosterTemplate } from './rosterTemplate';
import { buildResultReport, CLASS_LIST_ONE_PAGE } from './resultReport';
import { workbookBytes } from './excel';
import { readBack } from './testing/package';
import { defaultCaseConfig } from '../engine/config';
import { toEngineStudent } from '../engine/input';
import { makeStudent } from '../engine/testing/roster';

const roster = rosterListEntries([
  { id: 1, prevClassNo: 1, prevClassName: null, prevClassOrder: 1, name: '김하늘', gender: 'F' },
  { id: 2, prevClassNo: 1, prevClassName: null, prevClassOrder: 2, name: '이도윤', gender: 'M' },
  { id: 3, prevClassNo: 2, prevClassName: "매화'반", prevClassOrder: 1, name: '박 & 승우', gender: 'M' },
]);

const student = (id: number, order: number, name: string, over: Partial<TemplateStudent> = {}): TemplateStudent => ({
  id, prevClass: '1', prevClassOrder: order, name, gender: 'F', multiCulture: false, welfare: true, teacherChild: false,
  specialEdu: false, address: null, phone: null, twin: '', sameBan: '', diffBan: '', guideScore: 0, studyScore: 0,
  guideNote: null, studyNote: null, specialNote: null, transferType: null, memo: null, ...over,
});

// A result report whose sheet names carry apostrophes and differ only in case.
const reportRecords = [
  { id: 1, prevClassNo: 1, prevClassName: "매화'", prevClassOrder: 1, name: '김하늘', gender: 'F' as const, scoreTotal: 80, transferType: '전출' },
  { id: 2, prevClassNo: 1, prevClassName: "매화'", prevClassOrder: 2, name: '이도윤', gender: 'M' as const, scoreTotal: 70, sameBanIds: [3] },
  { id: 3, prevClassNo: 2, prevClassName: null, prevClassOrder: 1, name: '박 & 승우', gender: 'M' as const, scoreTotal: 90, guideScore: 2 },
  { id: 4, prevClassNo: 2, prevClassName: null, prevClassOrder: 2, name: '최<서아>', gender: 'F' as const, scoreTotal: 60 },
].map((s) => toEngineStudent(makeStudent({ grade: 4, ...s }), []));

interface Kind {
  file: string;
  sheets: string[];
  notice: string | null;
  build: () => Promise<Uint8Array>;
}

const kinds: Kind[] = [
  {
    file: 'roster-grade4.xlsx',
    sheets: ['학생목록', '작성 안내'],
    notice: null,
    build: () => buildRosterTemplate({ newGrade: 4, schoolName: '한빛초' }),
  },
  {
    file: 'roster-entrants.xlsx',
    sheets: ['학생목록', '작성 안내'],
    notice: '🏠 신입생 — "현재 반" 칸은 둘 중 하나로 적으세요',
    build: () => buildRosterTemplate({
      newGrade: 1, scoreMode: '순위', sampleRows: 72,
      columns: ['curGrade', 'score', 'specialEdu', 'twin', 'sameBan', 'diffBan', 'guide', 'study', 'transfer', 'memo'],
    }),
  },
  {
    file: 'input-class1.xlsx',
    sheets: ['1반 입력', '학년 전체 명단', '작성 안내', '_corvilex'],
    notice: '📌 1반 담임 선생님, 이것만 봐 주세요',
    build: () => buildInputTemplate({
      schoolName: '한빛초', schoolYear: 2026, newGrade: 2, classLabel: '1', roster, dueNote: '금요일까지', snapshot: true,
      infoKeys: ['multiCulture', 'welfare', 'teacherChild', 'address', 'phone'],
      students: [
        student(1, 1, '김하늘', { sameBan: "2-1 박 & 승우", guideScore: 3, specialEdu: true, transferType: '기타', memo: '<메모> & "따옴표"' }),
        student(2, 2, '이도윤', { gender: 'M', twin: '1-1 김하늘', studyScore: 1, studyNote: '기초' }),
      ],
    }),
  },
  {
    file: 'input-apostrophe.xlsx',
    sheets: ["매화'반 입력", '학년 전체 명단', '작성 안내', '_corvilex'],
    notice: "📌 매화'반 담임 선생님, 이것만 봐 주세요",
    build: () => buildInputTemplate({
      schoolName: null, schoolYear: 2026, newGrade: 2, classLabel: "매화'", roster, dueNote: null, snapshot: true,
      students: [student(3, 1, '박 & 승우', { prevClass: "매화'" })],
    }),
  },
  {
    file: 'input-empty.xlsx',
    sheets: ['전체 입력', '학년 전체 명단', '작성 안내'],
    notice: '📌 담당 선생님, 이것만 봐 주세요',
    build: () => buildInputTemplate({
      schoolName: null, schoolYear: 2027, newGrade: 1, classLabel: null, roster: [], dueNote: null, snapshot: false, students: [],
    }),
  },
  {
    file: 'report-grade4.xlsx',
    sheets: [
      '(제출자료-가) 2026 재적현황', '(제출자료-나) 반배정집계표', '(제출자료-다) 2027 학급배정 기초자료 (전체)',
      "(다) 기초자료 (3-매화')", '(다) 기초자료 (3-2)', "(라) 학생명부 (4-봄'반)", '(라) 학생명부 (4-Star)',
      '(라) 학생명부 (4-STAR)~2', '(나이스업로드) 반배정확정자료',
    ],
    notice: null,
    build: () => buildResultReport({
      records: reportRecords,
      mapping: { 1: 1, 2: 2, 3: 2, 4: 3 },
      config: { ...defaultCaseConfig('B', 3), classNameType: 'CUSTOM', customClassNames: "봄'반,Star,STAR" },
      meta: { schoolName: "한빛'초", schoolYear: 2027, grade: 4 },
    }),
  },
];

// Fods is one XML document: attributes escape quotes and apostrophes.
const xmlAttr = (s: string) => s.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/'/g, '&apos;').replace(/</g, '&lt;');
const decode = (s: string) =>
  s.replace(/&quot;/g, '"').replace(/&apos;/g, "'").replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&');

/** The paragraphs of the notice shape as LibreOffice read them (runs joined). */
function noticeParagraphs(fods: string): string[] {
  const shape = /<draw:custom-shape [^>]*draw:name="Corvilex 안내"[^>]*>([\s\S]*?)<\/draw:custom-shape>/.exec(fods);
  if (!shape) return [];
  return [...shape[1].matchAll(/<text:p[^>]*>([\s\S]*?)<\/text:p>/g)].map((m) => decode(m[1].replace(/<[^>]+>/g, '')));
}

describe('workbooks open cleanly in LibreOffice', () => {
  let dir: string;
  let log: string;
  const bytes = new Map<string, Uint8Array>();
  const converted = new Map<string, string>();

  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), 'corvilex-sheets-'));
    for (const k of kinds) {
      const b = await k.build();
      bytes.set(k.file, b);
      writeFileSync(join(dir, k.file), b);
    }
    const profile = pathToFileURL(join(dir, 'profile')).href;
    log = await new Promise<string>((resolve, reject) => {
      execFile(
        'soffice',
        [`-env:UserInstallation=${profile}`, '--headless', '--norestore', '--convert-to', 'fods', '--outdir', join(dir, 'out'), ...kinds.map((k) => join(dir, k.file))],
        { timeout: 180_000 },
        (err, stdout, stderr) => (err ? reject(err) : resolve(`${stdout}\n${stderr}`)),
      );
    });
    for (const k of kinds) {
      const out = join(dir, 'out', k.file.replace(/\.xlsx$/, '.fods'));
      if (existsSync(out)) converted.set(k.file, readFileSync(out, 'utf8'));
    }
  }, 200_000);

  afterAll(() => {
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test('no file fails to load', () => {
    expect(log).not.toMatch(/Error/i);
    expect([...converted.keys()].sort()).toEqual(kinds.map((k) => k.file).sort());
  });

  test.each(kinds)('$file: sheets, notice, hidden snapshot', (k) => {
    const fods = converted.get(k.file) as string;
    const names = [...fods.matchAll(/<table:table table:name="([^"]*)"/g)].map((m) => m[1]);
    expect(names).toEqual(k.sheets.map(xmlAttr));
    if (k.notice) {
      const paragraphs = noticeParagraphs(fods);
      expect(paragraphs[0]).toBe(k.notice);
      expect(paragraphs[paragraphs.length - 1]).toBe('다 읽으셨으면 이 안내는 지워 주세요.');
    } else {
      expect(fods).not.toContain('Corvilex 안내');
    }
    if (k.sheets.includes('_corvilex')) {
      expect(fods).toContain('corvilex-dist-v1');
      expect(fods).toMatch(/table:display="false"/);
    }
  });

  test('input files keep their list name, validations and protection', () => {
    const fods = converted.get('input-class1.xlsx') as string;
    expect(fods).toMatch(/<table:named-range table:name="StudentList" [^>]*table:cell-range-address="\$&apos;학년 전체 명단&apos;\.\$A\$2:\.\$A\$4"/);
    expect(fods).toMatch(/<table:table table:name="1반 입력"[^>]* table:protected="true"/);
    expect(fods).toContain('of:cell-content-is-in-list(&quot;고(3점)&quot;;&quot;중(2점)&quot;;&quot;저(1점)&quot;)');
    expect(fods).toContain('formula-is(AND(UPPER([.$Q4])=&quot;Y&quot;;LEN(TRIM([.$R4]))=0))');
  });

  test('every sheet of the report repeats its title rows, apostrophes in names included', () => {
    const fods = converted.get('report-grade4.xlsx') as string;
    const tables = [...fods.matchAll(/<table:table table:name="([^"]*)"[\s\S]*?<\/table:table>/g)];
    expect(tables).toHaveLength(9);
    for (const [table, name] of tables) expect(table, decode(name)).toContain('<table:table-header-rows>');
  });

  test('every XML part of every package is well-formed', async () => {
    for (const k of kinds) {
      const zip = await JSZip.loadAsync(bytes.get(k.file) as Uint8Array);
      for (const name of Object.keys(zip.files)) {
        if (!/\.(xml|rels|vml)$/.test(name)) continue;
        const text = await zip.file(name)!.async('string');
        // xmllint exits non-zero on the first well-formedness error.
        expect(() => execFileSync('xmllint', ['--noout', '-'], { input: text, stdio: ['pipe', 'ignore', 'pipe'] }), `${k.file}: ${name}`).not.toThrow();
      }
    }
    // One xmllint process per part: on a machine busy with other work this takes a while.
  }, 180_000);
});

/** Pages of a PDF as LibreOffice writes it (page objects are not compressed). */
function pdfPageCount(pdf: Buffer): number {
  return (pdf.toString('latin1').match(/\/Type\s*\/Page(?![a-zA-Z])/g) ?? []).length;
}

/** A class list of n students with the columns a real list has, long remarks included. */
async function classListOnly(n: number): Promise<Uint8Array> {
  const surnames = '김이박최정강조윤장임';
  const given = ['서준', '하윤', '도윤', '서연', '시우', '하은', '예준', '수아', '주원', '지아'];
  const records = Array.from({ length: n }, (_, i) =>
    toEngineStudent(
      makeStudent({
        id: i + 1, grade: 4, prevClassNo: 1 + (i % 4), prevClassOrder: 1 + Math.floor(i / 4),
        name: surnames[i % 10] + given[(i * 7) % 10], gender: i % 2 ? 'M' : 'F', scoreTotal: 60 + ((i * 13) % 40),
        birthDate: `2016${String(1 + (i % 12)).padStart(2, '0')}${String(1 + (i % 28)).padStart(2, '0')}`,
        phone: `010-${1000 + i}-${2000 + i}`, guideScore: i % 7 === 0 ? 3 : 0, studyScore: i % 5 === 0 ? 2 : 0,
        guideNote: i % 14 === 0 ? '수업 중 자리를 자주 비움, 친구와 다툼이 잦음' : null, multiCulture: i % 11 === 0,
      }),
      [],
    ),
  );
  const mapping = Object.fromEntries(records.map((r) => [r.id, 1]));
  const report = await readBack(
    await buildResultReport({ records, mapping, config: defaultCaseConfig('A', 1), meta: { schoolName: '한빛초', schoolYear: 2027, grade: 4 } }),
  );
  for (const ws of [...report.worksheets]) if (!ws.name.startsWith('(라)')) report.removeWorksheet(ws.id);
  return workbookBytes(report);
}

describe('LibreOffice prints a class list on one page', () => {
  const sizes = [30, 35, CLASS_LIST_ONE_PAGE, CLASS_LIST_ONE_PAGE + 5];
  let dir: string;
  const pages = new Map<number, number>();

  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), 'corvilex-classlist-'));
    for (const n of sizes) writeFileSync(join(dir, `list-${n}.xlsx`), await classListOnly(n));
    const profile = pathToFileURL(join(dir, 'profile')).href;
    await new Promise<void>((resolve, reject) => {
      execFile(
        'soffice',
        [`-env:UserInstallation=${profile}`, '--headless', '--norestore', '--convert-to', 'pdf', '--outdir', join(dir, 'out'), ...sizes.map((n) => join(dir, `list-${n}.xlsx`))],
        { timeout: 180_000 },
        (err) => (err ? reject(err) : resolve()),
      );
    });
    for (const n of sizes) {
      const out = join(dir, 'out', `list-${n}.pdf`);
      if (existsSync(out)) pages.set(n, pdfPageCount(readFileSync(out)));
    }
  }, 200_000);

  afterAll(() => {
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test('up to the limit one page; a larger class runs on, one page wide', () => {
    expect(sizes.map((n) => pages.get(n))).toEqual([1, 1, 1, 2]);
  });
});
