// Roster workbooks made here with the workbook library, read back through the
// importer: what it reads, and each error and warning text by text.
import JSZip from 'jszip';
import { describe, expect, it, vi } from 'vitest';
import { newWorkbook, readWorkbook, workbookBytes, type Worksheet } from './excel';
import { importRosterWorkbook, WorkbookReadError } from './import';
import { buildInputTemplate, type TemplateStudent } from './inputTemplate';
import { rosterListEntries } from './blocks';
import { buildRosterTemplate } from './rosterTemplate';
import { declaredEntries, loadWorkbookTolerant } from './importTolerant';
import { workbookFaultTexts } from './workbookFault';
import { DIST_SHEET_NAME } from './snapshot';

// The messages a teacher reads, word for word.
const texts = {
  unreadable:
    '엑셀 파일(.xlsx)을 읽지 못했습니다 — 암호·문서보안(DRM)이 걸려 있거나 예전 형식(.xls)일 수 있습니다. 엑셀에서 [다른 이름으로 저장] → "Excel 통합 문서(*.xlsx)" 로 저장해 다시 올려 주세요.',
  snapshotBroken:
    '이 담임 파일의 숨은 배부 정보가 손상돼 읽을 수 없습니다 — 2단계 [담임 배부] 로 이 반 파일을 새로 만들어 다시 받아 주세요.',
  snapshotMissing:
    '이 담임 파일에는 코르빌렉스가 숨겨 둔 배부 정보가 없습니다 — 엑셀이 아닌 프로그램으로 저장했거나 시트를 새 파일로 옮기면 빠집니다. 담임 선생님이 바꾼 칸만 가려낼 수 없어 읽지 않았습니다. 2단계 [담임 배부] 로 이 반 파일을 새로 만들어 받거나, 화면에서 직접 고쳐 주세요.',
  legacy: '2행에서 항목 이름을 찾지 못해 예전 양식(18컬럼 순서)으로 읽었습니다. 새 Template 으로 옮겨 쓰시면 더 안전합니다.',
  noGrade: '양식 오류: 1행에서 반배정 대상 새학년(숫자)을 찾지 못했습니다. [Template 다운로드] 로 받은 양식을 쓰세요.',
  allBlank:
    '성적 칸이 모두 비어 있습니다 — 처음 올리는 명단이면 성적 없이 편성하고, 성적을 올렸던 학년에 다시 올리는 거면 지금 성적을 그대로 둡니다.',
  noScoreColumn:
    '성적 컬럼이 없어 성적 없이 편성합니다 (성적을 올렸던 학년에 다시 올리는 거면 지금 성적을 그대로 둡니다). 반배정 실행의 배분기준은 성명·생년월일 중에서 고르세요.',
};

// Workbooks are written and read for real; on a busy machine the first one
// also pays for loading the library.
vi.setConfig({ testTimeout: 60_000 });

type Row = unknown[];

/** A workbook with one sheet: the given rows from row 1, then `edit` for anything else. */
async function book(rows: Row[], edit?: (ws: Worksheet) => void, sheetName = '명단'): Promise<Uint8Array> {
  const wb = await newWorkbook();
  const ws = wb.addWorksheet(sheetName);
  rows.forEach((r, i) => r.forEach((v, j) => {
    if (v !== null && v !== undefined) ws.getCell(i + 1, j + 1).value = v as never;
  }));
  edit?.(ws);
  return workbookBytes(wb);
}

const TITLE: Row = ['진급학년', 2];
const HEAD: Row = ['현재 반', '현재 학급내 순번', '성명', '성별', '성적', '생년월일'];

describe('reading roster workbooks', () => {
  it('reads the roster template back: two header rows, data from row 4, new grade from B1', async () => {
    const bytes = await buildRosterTemplate({ newGrade: 2, sampleRows: 24, columns: ['score', 'birth', 'twin', 'specialEdu'] });
    const imp = await importRosterWorkbook(bytes, null);
    expect(imp.errors).toEqual([]);
    expect(imp).toMatchObject({ kind: 'upload', newGrade: 2, scoreMode: '성적', classHint: null, distSnapshot: null });
    expect(imp.rows).toHaveLength(24);
    expect(imp.rows[0]).toMatchObject({ sourceLine: 4, curGrade: 1, prevClass: 1, prevClassOrder: 1 });
    expect(imp.columns).toEqual(expect.arrayContaining(['prevClass', 'prevOrder', 'name', 'gender', 'score', 'birth', 'twin', 'specialEdu']));
  });

  it('finds the grade in the header row itself, else takes the scope grade with a warning', async () => {
    const withGrade = await book([['반', '번호', '성명', '성별', '신학년 3학년'], [1, 1, '김하늘', '여']]);
    expect((await importRosterWorkbook(withGrade, null)).newGrade).toBe(3);

    const plain = await book([['반', '번호', '성명', '성별'], [1, 1, '김하늘', '여'], [1, 2, '이도윤', '남']]);
    const scoped = await importRosterWorkbook(plain, 4);
    expect(scoped.errors).toEqual([]);
    expect(scoped.newGrade).toBe(4);
    expect(scoped.rows.map((r) => r.curGrade)).toEqual([3, 3]);
    expect(scoped.warnings).toEqual([
      '1행에 새학년이 없어 현재 선택된 4학년으로 읽었습니다.',
      texts.noScoreColumn,
    ]);
    expect((await importRosterWorkbook(plain, null)).errors).toEqual([texts.noGrade]);

    const other = await book([TITLE, HEAD, [1, 1, '김하늘', '여', 90]]);
    expect((await importRosterWorkbook(other, 3)).errors).toEqual([
      '반배정 대상 새학년(3)과 업로드 파일의 새학년(2)이 불일치 합니다. 사이드바의 학년을 확인하세요.',
    ]);
  });

  it('reads ranks as scores, refuses a broken rank and fills blanks with the median rank', async () => {
    const ok = await book([TITLE, ['반', '번호', '성명', '성별', '순위'], [1, 1, '가나', '남', 1], [1, 2, '다라', '여', 60], [1, 3, '마바', '남', 3], [1, 4, '사아', '여', null]]);
    const imp = await importRosterWorkbook(ok, 2);
    expect(imp.errors).toEqual([]);
    expect(imp.scoreMode).toBe('순위');
    expect(imp.rows.map((r) => r.scoreTotal)).toEqual([98, -20, 94, 94]);
    expect(imp.rows.map((r) => r.scoreBlank)).toEqual([false, false, false, true]);
    expect(imp.warnings).toContain(
      '순위가 빈 학생이 1명 있어 다른 학생들의 가운데 순위 3위으로 넣었습니다 — 성적 기준 배정에서 중간으로 다뤄집니다.',
    );

    const bad = await book([TITLE, ['반', '번호', '성명', '성별', '석차'], [1, 1, '가나', '남', 3.7], [1, 2, '다라', '여', '일등']]);
    const refused = await importRosterWorkbook(bad, 2);
    expect(refused.rows).toEqual([]);
    expect(refused.errors).toEqual(['3행: 순위는 1 이상의 정수로 써 주세요 ("3.7")', '4행: 순위은 숫자만 쓸 수 있습니다 ("일등")']);
  });

  it('turns a file whose scores are all empty into mode 없음 with every student at 100', async () => {
    const imp = await importRosterWorkbook(await book([TITLE, HEAD, [1, 1, '가나', '남'], [1, 2, '다라', '여']]), 2);
    expect(imp.scoreMode).toBe('없음');
    expect(imp.rows.map((r) => r.scoreTotal)).toEqual([100, 100]);
    expect(imp.warnings).toEqual([texts.allBlank]);
  });

  it('keeps one class for 3, 03 and 3반 and numbers labelled classes after the numbered ones', async () => {
    const rows: Row[] = [TITLE, ['반', '번호', '성명', '성별']];
    for (let c = 1; c <= 6; c++) rows.push([c, 1, `학생${c}`, '남']);
    rows.push(['03', 2, '삼이', '여'], ['3반', 3, '삼삼', '남'], ['매화', 1, '매일', '여'], ['국화', 1, '국일', '남'], ['매화', 2, '매이', '남']);
    const imp = await importRosterWorkbook(await book(rows), 2);
    expect(imp.errors).toEqual([]);
    const got = imp.rows.map((r) => [r.prevClass, r.prevClassName]);
    expect(got.slice(6)).toEqual([[3, null], [3, null], [7, '매화'], [8, '국화'], [7, '매화']]);
  });

  it('restores a relation that the spreadsheet program turned into a date', async () => {
    const bytes = await book([TITLE, ['반', '번호', '성명', '성별', '쌍생아'], [1, 1, '김하늘', '여', null], [1, 2, '김바다', '남', null]], (ws) => {
      ws.getCell(3, 5).value = new Date(Date.UTC(2026, 0, 2));
      ws.getCell(4, 5).value = 46023; // 2026-01-01 as a serial with a date format
      ws.getCell(4, 5).numFmt = 'mm"월" dd"일"';
    });
    const imp = await importRosterWorkbook(bytes, 2);
    expect(imp.errors).toEqual([]);
    expect(imp.rows[0].assign.twin.map((i) => i.raw)).toEqual(['1-2']);
    expect(imp.rows[1].assign.twin.map((i) => i.raw)).toEqual(['1-1']);
    expect(imp.warnings).toContain(
      '쌍생아·같은반·다른반 칸 2개가 엑셀에서 날짜로 바뀌어 있어 "반-번호" 로 되돌려 읽었습니다 (예: 01월 02일 → 1-2). 새로 받은 양식은 이 칸이 텍스트라 다시 생기지 않습니다.',
    );
  });

  it('reports every row problem with its row number', async () => {
    const head: Row = ['현재 학년', '반', '번호', '성명', '성별', '성적', '생년월일', '특수교육', '균등1', '균등1 참고사항', '전출예정', '다문화'];
    const cases: Array<[Row, string[]]> = [
      [[2, 1, 1, '가나', '남', 90], ['3행: 현재 학년이 2 입니다. 새학년 2 의 현재학년은 1 여야 합니다']],
      [[1, null, 1, '가나', '남'], ['3행: 현재 반이 비어 있습니다']],
      [[1, '00', 1, '가나', '남'], ["3행: 현재 반에 '0' 은 쓸 수 없습니다 (1 이상의 숫자 또는 한글 반명)"]],
      [[1, '한빛 1', 1, '가나', '남'], ['3행: 현재 반 "한빛 1" — 띄어쓰기와 "-" 는 쓸 수 없습니다. 반 번호만(예: 3) 또는 붙여 쓴 이름(예: 한빛1단지)으로 적어 주세요']],
      [[1, 1, null, '가나', '남'], ['3행: 현재 학급내 순번이 비어 있습니다']],
      [[1, 1, 0, '가나', '남'], ['3행: 순번은 1 이상이어야 합니다 ("0")']],
      [[1, 1, '1a', '가나', '남'], ['3행: 순번은 숫자만 쓸 수 있습니다 ("1a")']],
      [[1, 1, 1, null, '남'], ['3행: 성명이 비어 있습니다']],
      [[1, 1, 1, '123', '남'], ['3행: 성명 "123" 이 이름이 아닙니다 — 칸이 밀리지 않았는지 확인하세요']],
      [[1, 1, 1, '가나', null], ['3행: 성별이 비어 있습니다']],
      [[1, 1, 1, '가나', '중'], ["3행: 성별은 '남' 또는 '여' 로 써 주세요 (\"중\")"]],
      [[1, 1, 1, '가나', '남', -5], ['3행: 성적은 0 이상이어야 합니다 ("-5")']],
      [[1, 1, 1, '가나', '남', 90, '2018.13.01'], ['3행: 생년월일 "2018.13.01" 은 없는 날짜입니다 (월·일 확인)']],
      [[1, 1, 1, '가나', '남', 90, '18-6'], ['3행: 생년월일 형식 오류 ("18-6") — yyyy.mm.dd · yy.mm.dd · yyyymmdd · yymmdd 중 하나']],
      [[1, 1, 1, '가나', '남', 90, null, '아마'], ['3행: 특수교육 칸은 Y 또는 빈칸으로 써 주세요 ("아마")']],
      [[1, 1, 1, '가나', '남', 90, null, null, '9'], ['3행: 균등1(생활지도)은 1·2·3 으로 써 주세요 ("9")']],
      [[1, 1, 1, '가나', '남', 90, null, null, '고'], ['3행 가나: 균등1 생활지도 참고사항을 적어 주세요 (균등 항목을 고르면 참고사항은 필수입니다)']],
      [[1, 1, 1, '가나', '남', 90, null, null, null, null, '이사'], ["3행: 전출예정은 '전출예정' 또는 '정원외' 로 써 주세요 (\"이사\")"]],
      [[1, 1, 1, '가나', '남', 90, null, null, null, null, null, '글쎄'], ['3행: 다문화 칸은 Y 또는 빈칸으로 써 주세요 ("글쎄")']],
    ];
    for (const [row, errors] of cases) {
      const imp = await importRosterWorkbook(await book([TITLE, head, row]), 2);
      expect(imp.errors, JSON.stringify(row)).toEqual(errors);
      expect(imp.rows).toEqual([]);
    }
  });

  it('checks duplicates, relation references and contradicting requests across rows', async () => {
    const head: Row = ['반', '번호', '성명', '성별', '학번', '생년월일', '같은반 요청', '다른반 요청'];
    const imp = await importRosterWorkbook(
      await book([
        TITLE, head,
        [1, 1, '가나', '남', '10101', '2018.01.01', '1-2', null],
        [1, 2, '다라', '여', '10101', null, null, '1-1'],
        [1, 2, '마바', '남', null, null, '03-1', '1-1 다라'],
        [3, 1, '사아', '여', null, null, '1-9, 없는이', '다라'],
        [1, 5, '가나', '남', null, '2018.01.01', null, '1-2 다라'],
      ]),
      2,
    );
    expect(imp.errors).toEqual([
      '5행: 1-2 반·번호가 4행과 중복입니다',
      '4행 다라: 학번 10101 중복 — 3행 가나와 같은 학번입니다',
      '7행: 현재 1반 가나 — 3행과 이름·생년월일이 같습니다. 같은 학생을 두 번 적었으면 한 줄을 지워 주세요',
      '5행 마바: 다른반 요청 "1-1 다라" — 1-1 은 가나 입니다 (번호와 이름이 다름)',
      '6행 사아: 같은반 요청 "1-9" — 파일에 1-9 학생이 없습니다',
      '6행 사아: 같은반 요청 "없는이" — 파일에 없는 이름입니다',
      '3행 가나 ↔ 4행 다라: 같은반 요청과 다른반 요청이 함께 걸려 있습니다 — 하나만 남겨 주세요',
    ]);
    // The same name and birth date is an error above, not also the same-name warning.
    expect(imp.warnings).toEqual([texts.noScoreColumn]);
  });

  it('refuses a roster split over two sheets, but not beside the roster list of an input file', async () => {
    const wb = await newWorkbook();
    for (const name of ['1반', '2반']) {
      const ws = wb.addWorksheet(name);
      ws.addRow(TITLE);
      ws.addRow(['반', '번호', '성명', '성별']);
      ws.addRow([1, 1, '가나', '남']);
    }
    const list = wb.addWorksheet('학년 전체 명단');
    list.addRow(['▼ 목록 표기', '현재반', '번호', '성명', '성별']);
    list.addRow(['가나 (1-1)', 1, 1, '가나', '남']);
    const imp = await importRosterWorkbook(await workbookBytes(wb), 2);
    expect(imp.errors).toEqual([
      '명단이 시트 2개(1반, 2반)에 나뉘어 있습니다 — 한 시트에 모아(복사해 아래로 붙여) 다시 올려 주세요. 필요 없는 시트는 지우세요.',
    ]);
  });

  it('refuses a file without the required columns and reads an old list in the legacy order', async () => {
    const missing = await importRosterWorkbook(await book([TITLE, ['반', '번호', '성명', '성적'], [1, 1, '가나', 90]]), 2);
    expect(missing.errors).toEqual([
      '양식 오류: 필수 항목이 없습니다 — 성별.',
      '2행 항목 이름이 바뀌었거나 지워졌는지 확인하세요. [Template 다운로드] 로 새 양식을 받을 수 있습니다.',
    ]);
    const legacy = await importRosterWorkbook(await book([TITLE, ['a', 'b', 'c'], [1, 1, 1, '가나', '남', 88]]), 2);
    expect(legacy.errors).toEqual([]);
    expect(legacy.warnings[0]).toBe(texts.legacy);
    expect(legacy.rows[0]).toMatchObject({ prevClass: 1, prevClassOrder: 1, name: '가나', gender: 'M', scoreTotal: 88 });
  });

  it('reports the missing note column once per item, also for homeroom files', async () => {
    const imp = await importRosterWorkbook(
      await book([['진급학년', 2, '담임 입력 파일 · 1반'], ['반', '번호', '성명', '성별', '균등2'], [1, 1, '가나', '남', 2], [1, 2, '다라', '여', '중']]),
      2,
    );
    expect(imp.kind).toBe('teacher');
    expect(imp.classHint).toBe('1');
    expect(imp.errors).toEqual([
      '균등2 학습지도 대상이 2명인데 이 파일에는 참고사항 칸이 없습니다 — 1단계 [Template] 에서 새 양식을 받아 참고사항을 함께 적어 올려 주세요 (균등 항목을 고르면 참고사항은 필수입니다)',
    ]);
  });
});

function templateStudent(id: number, order: number, name: string, gender: 'M' | 'F', extra: Partial<TemplateStudent> = {}): TemplateStudent {
  return {
    id, prevClass: '1', prevClassOrder: order, name, gender, multiCulture: false, welfare: false, teacherChild: false,
    specialEdu: false, address: null, phone: null, twin: '', sameBan: '', diffBan: '', guideScore: 0, studyScore: 0,
    guideNote: null, studyNote: null, specialNote: null, transferType: null, memo: null, ...extra,
  };
}

async function homeroomFile(): Promise<Uint8Array> {
  const roster = rosterListEntries([
    { id: 11, prevClassNo: 1, prevClassName: null, prevClassOrder: 1, name: '김하늘', gender: 'F' },
    { id: 12, prevClassNo: 1, prevClassName: null, prevClassOrder: 2, name: '이도윤', gender: 'M' },
  ]);
  return buildInputTemplate({
    schoolName: '한빛초', schoolYear: 2027, newGrade: 2, classLabel: '1', roster, dueNote: null, snapshot: true,
    students: [templateStudent(11, 1, '김하늘', 'F'), templateStudent(12, 2, '이도윤', 'M', { sameBan: '1-1 김하늘' })],
  });
}

async function editZip(bytes: Uint8Array, edit: (zip: JSZip) => Promise<void>): Promise<Uint8Array> {
  const zip = await JSZip.loadAsync(bytes);
  await edit(zip);
  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE', compressionOptions: { level: 1 } });
}

describe('returned homeroom files', () => {
  it('reads the kind, the class and the hidden snapshot', async () => {
    const imp = await importRosterWorkbook(await homeroomFile(), 2);
    expect(imp.errors).toEqual([]);
    expect(imp).toMatchObject({ kind: 'teacher', classHint: '1', newGrade: 2 });
    expect(imp.distAt).toMatch(/^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/);
    expect(imp.distTokens).toEqual({ '1-1|김하늘': 11, '1-2|이도윤': 12 });
    expect(imp.distSnapshot?.['12']).toMatchObject({ no: '1-2', name: '이도윤', same: ['김하늘 (1-1)'] });
    expect(imp.rows[1].assign.sameBan.map((i) => i.raw)).toEqual(['김하늘 (1-1)']);
  });

  it('refuses a damaged snapshot and a handed-out file whose snapshot is gone', async () => {
    const wb = await readWorkbook(await homeroomFile());
    wb.getWorksheet(DIST_SHEET_NAME)!.getCell('A2').value = '{"12": {"no": 5}}';
    const damaged = await importRosterWorkbook(await workbookBytes(wb), 2);
    expect(damaged.errors).toEqual([texts.snapshotBroken]);
    expect(damaged.rows).toEqual([]);

    const wb2 = await readWorkbook(await homeroomFile());
    wb2.removeWorksheet(wb2.getWorksheet(DIST_SHEET_NAME)!.id);
    const gone = await importRosterWorkbook(await workbookBytes(wb2), 2);
    expect(gone.errors).toEqual([texts.snapshotMissing]);
  });
});

describe('hostile workbooks', () => {
  const small = () => book([TITLE, ['반', '번호', '성명', '성별'], [1, 1, '가나', '남']]);

  async function refusal(bytes: Uint8Array): Promise<string> {
    const e = await importRosterWorkbook(bytes, 2).then(() => null, (err: unknown) => err);
    expect(e).toBeInstanceOf(WorkbookReadError);
    return (e as Error).message;
  }

  it('refuses a file over 20 MB before opening it', async () => {
    expect(await refusal(new Uint8Array(20 * 1024 * 1024 + 1))).toMatch(/^엑셀 파일이 너무 큽니다 \(20MB 까지\)/);
  });

  it('refuses a zip bomb by its declared sizes, and one whose sizes lie while inflating', async () => {
    const bomb = await editZip(await small(), async (zip) => {
      zip.file('xl/theme/big.xml', new Uint8Array(60 * 1024 * 1024));
    });
    expect(bomb.byteLength).toBeLessThan(1024 * 1024);
    expect(await refusal(bomb)).toMatch(/^엑셀 파일의 내용이 너무 큽니다/);

    // The same part, with both size fields claiming 100 bytes.
    const liar = new Uint8Array(bomb);
    const view = new DataView(liar.buffer);
    const patched: string[] = [];
    for (let i = 0; i + 4 <= liar.length; i++) {
      const sig = view.getUint32(i, true);
      if (sig === 0x04034b50 && view.getUint32(i + 22, true) === 60 * 1024 * 1024) {
        view.setUint32(i + 22, 100, true);
        patched.push('local header');
      }
      if (sig === 0x02014b50 && view.getUint32(i + 24, true) === 60 * 1024 * 1024) {
        view.setUint32(i + 24, 100, true);
        patched.push('central directory');
      }
    }
    expect(patched).toEqual(['local header', 'central directory']);
    expect(declaredEntries(liar)).toContainEqual({ name: 'xl/theme/big.xml', size: 100 });
    expect(await refusal(liar)).toMatch(/^엑셀 파일의 내용이 너무 큽니다/);

    // A part the reader does not need is left out without being inflated.
    const media = new Uint8Array(liar);
    const at = new TextDecoder('latin1').decode(media).indexOf('xl/theme/big.xml');
    media.set(new TextEncoder().encode('xl/media/big.bin'), at);
    const again = new TextDecoder('latin1').decode(media).indexOf('xl/theme/big.xml');
    media.set(new TextEncoder().encode('xl/media/big.bin'), again);
    expect((await importRosterWorkbook(media, 2)).errors).toEqual([]);
  }, 60_000);

  it('reads a sheet with whole-column validations, conditional formats and defined names without expanding them', async () => {
    const bytes = await book([TITLE, ['반', '번호', '성명', '성별'], [1, 1, '가나', '남']], (ws) => {
      // The library reads and writes range validations, though its types do not list them.
      (ws as unknown as { dataValidations: { add(range: string, v: object): void } }).dataValidations.add('A3:D1048576', { type: 'list', allowBlank: true, formulae: ['"1,2,3"'] });
      ws.addConditionalFormatting({
        ref: 'A1:XFD1048576',
        rules: [{ type: 'expression', priority: 1, formulae: ['TRUE'], style: {} }],
      });
    });
    const withName = await editZip(bytes, async (zip) => {
      const wbXml = await zip.file('xl/workbook.xml')!.async('string');
      zip.file('xl/workbook.xml', wbXml.replace('</sheets>', '</sheets><definedNames><definedName name="All">명단!$A:$XFD</definedName></definedNames>'));
    });
    const imp = await importRosterWorkbook(withName, 2);
    expect(imp.errors).toEqual([]);
    expect(imp.rows.map((r) => r.name)).toEqual(['가나']);
  });

  it('refuses a part with a document type declaration and never expands its entities', async () => {
    const bytes = await editZip(await small(), async (zip) => {
      const xml = await zip.file('xl/workbook.xml')!.async('string');
      zip.file(
        'xl/workbook.xml',
        xml.replace('?>', '?><!DOCTYPE workbook [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>'),
      );
    });
    expect(await refusal(bytes)).toBe(
      '엑셀 파일 안에 허용되지 않는 문서 형식 선언(DOCTYPE)이 있어 읽지 않았습니다 — 엑셀에서 [다른 이름으로 저장] 한 파일을 올려 주세요.',
    );
  });

  it('drops empty cells far away but refuses a value in the last row of the sheet', async () => {
    const farRow = async (value: boolean) =>
      editZip(await small(), async (zip) => {
        const name = 'xl/worksheets/sheet1.xml';
        const xml = await zip.file(name)!.async('string');
        const cell = value ? '<c r="A1048576" t="inlineStr"><is><t>x</t></is></c>' : '<c r="XFD1048576" s="0"/>';
        zip.file(name, xml.replace('</sheetData>', `<row r="1048576">${cell}</row></sheetData>`));
      });
    const empty = await importRosterWorkbook(await farRow(false), 2);
    expect(empty.errors).toEqual([]);
    expect(empty.rows).toHaveLength(1);
    expect(await refusal(await farRow(true))).toMatch(/^시트가 너무 큽니다 \(10,000행 · 256열 까지\) — 1번째 시트 의 먼 칸에 값이 있습니다/);
  });

  it('reads a sheet whose SpreadsheetML elements carry a prefix', async () => {
    const bytes = await editZip(await small(), async (zip) => {
      const name = 'xl/worksheets/sheet1.xml';
      const xml = await zip.file(name)!.async('string');
      const main = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main';
      const prefixed = xml
        .replace(`xmlns="${main}"`, `xmlns:x="${main}"`)
        .replace(/<(\/?)(?!\?)([A-Za-z]+)([\s>/])/g, (_m, slash, n, tail) => `<${slash}x:${n}${tail}`);
      zip.file(name, prefixed);
    });
    const imp = await importRosterWorkbook(bytes, 2);
    expect(imp.errors).toEqual([]);
    expect(imp.rows.map((r) => r.name)).toEqual(['가나']);
  });

  // Ranges the library would expand cell by cell are dropped or clipped to the
  // 10,000 rows and 256 columns read; what lies inside stays.
  it.each<[string, (xml: string) => string, string[], string[]]>([
    [
      'drops a merge reaching beyond the caps',
      (xml) => xml.replace('</sheetData>', '</sheetData><mergeCells count="2"><mergeCell ref="F1:G1"/><mergeCell ref="F5:XFD1048576"/></mergeCells>'),
      ['<mergeCell ref="F1:G1"/>'],
      ['F5:XFD1048576'],
    ],
    [
      'clips a column range to 256 columns and drops one that starts beyond',
      (xml) => xml.replace('<sheetData>', '<cols><col min="1" max="16384" width="12" customWidth="1"/><col min="300" max="400" width="3"/></cols><sheetData>'),
      ['<cols><col min="1" max="256" width="12" customWidth="1"/></cols>'],
      ['min="300"', 'max="16384"'],
    ],
    [
      'drops a dimension beyond the caps',
      (xml) => xml.replace(/<dimension ref="[^"]*"\/>/, '<dimension ref="A1:XFD1048576"/>'),
      [],
      ['<dimension'],
    ],
  ])('%s', async (_name, edit, kept, dropped) => {
    const sheet = 'xl/worksheets/sheet1.xml';
    const bytes = await editZip(await small(), async (zip) => {
      zip.file(sheet, edit(await zip.file(sheet)!.async('string')));
    });
    const passed = await (await JSZip.loadAsync(await loadWorkbookTolerant(bytes))).file(sheet)!.async('string');
    for (const text of kept) expect(passed).toContain(text);
    for (const text of dropped) expect(passed).not.toContain(text);
    const imp = await importRosterWorkbook(bytes, 2);
    expect(imp.errors).toEqual([]);
    expect(imp.rows.map((r) => r.name)).toEqual(['가나']);
  });

  it('refuses a sheet whose XML does not parse', async () => {
    const bytes = await editZip(await small(), async (zip) => {
      const name = 'xl/worksheets/sheet1.xml';
      const xml = await zip.file(name)!.async('string');
      zip.file(name, xml.replace('</sheetData>', '<row r="9"></sheetData>'));
    });
    expect(await refusal(bytes)).toBe('엑셀 파일의 내부 구조가 손상돼 읽지 못했습니다 — 엑셀에서 [다른 이름으로 저장] 한 파일을 올려 주세요.');
  });

  it('throws the unreadable-workbook error for bytes that are no workbook', async () => {
    expect(await refusal(new TextEncoder().encode('이름,성별\n가나,남\n'))).toBe(workbookFaultTexts.notWorkbook);
  });
});
