// The notice workbook read back with ExcelJS and as a zip package, and
// printed by LibreOffice: one page per student.
import { execFile } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { defaultCaseConfig } from '../engine/config';
import type { Workbook, Worksheet } from '../sheets/excel';
import { entryText, packageEntries, readBack, sheetXml } from '../sheets/testing/package';
import { noticeDefaults } from './current';
import { fitNotice, noticeText, type NoticeInput, type NoticeStudent } from './noticeText';
import { buildNoticeWorkbook, noticeFileName } from './noticeWorkbook';

const pupil = (id: number, prevClass: number | null, order: number | null, over: Partial<NoticeStudent> = {}): NoticeStudent => ({
  id, name: `학생${id}`, prevClass, prevClassName: null, prevClassOrder: order, excluded: false, ...over,
});

// Roster order on purpose out of class and number order.
const records: NoticeStudent[] = [
  pupil(21, 2, 1, { prevClassName: '매화/' }),
  pupil(11, 1, 2),
  pupil(22, 2, null, { prevClassName: '매화/' }),
  pupil(12, 1, 1),
  pupil(31, null, 1),
  pupil(13, 1, 3, { excluded: true }),
];

const base: NoticeInput = {
  records,
  schoolName: '한빛초등학교',
  schoolYear: 2027,
  grade: 3,
  content: noticeDefaults,
  caseA: { config: defaultCaseConfig('A', 4), mapping: { 11: 1, 12: 2, 21: 3, 22: 4 } },
  caseB: { config: { ...defaultCaseConfig('B', 5), classNameType: 'NUMBER' }, mapping: { 11: 5, 12: 1, 13: 2, 21: 3, 22: 4 } },
};

const long: NoticeInput = {
  ...base,
  caseB: null,
  content: { ...noticeDefaults, content4: '가'.repeat(300), content5: '가'.repeat(150), content6: `${'가'.repeat(60)}\n${'나'.repeat(50)}` },
};

const SHEETS = ['반배정통지표(2-1)', '반배정통지표(2-매화_)'];
const byId = (id: number) => records.find((r) => r.id === id)!;

describe('notice workbook', () => {
  let bytes: Uint8Array;
  let wb: Workbook;
  beforeAll(async () => {
    bytes = await buildNoticeWorkbook(base);
    wb = await readBack(bytes);
  }, 60_000);

  test('file name', () => {
    expect(noticeFileName(2027, 3)).toBe('반배정통지표_2027_3학년.xlsx');
  });

  test('one sheet per previous class, in class order, notices in number order', () => {
    expect(wb.worksheets.map((ws) => ws.name)).toEqual(SHEETS);
    const nameRows = (ws: Worksheet) => {
      const names: string[] = [];
      ws.eachRow((row) => {
        const v = row.getCell(1).value;
        if (typeof v === 'string' && v.startsWith('이 름')) names.push(v);
      });
      return names;
    };
    // 13 is excluded and still gets a notice; 31 has no previous class and gets none.
    expect(nameRows(wb.worksheets[0])).toEqual(['이 름   학생12', '이 름   학생11', '이 름   학생13']);
    expect(nameRows(wb.worksheets[1])).toEqual(['이 름   학생22', '이 름   학생21']);
  });

  test('rows as laid out: texts, styles and heights, a page break after every notice but the last', async () => {
    const ws = wb.worksheets[0];
    const fits = [12, 11, 13].map((id) => fitNotice(noticeText(base, byId(id))));
    let r = 1;
    const breaks: number[] = [];
    fits.forEach((fit, i) => {
      for (const row of fit.rows) {
        expect(ws.getRow(r).height, `row ${r}`).toBe(row.height);
        const cell = ws.getCell(r, 1);
        if (row.kind === 'text') {
          expect(cell.value).toBe(row.text);
          // The library reads font sizes back as whole numbers; the written sizes are checked below.
          expect(cell.font).toMatchObject({ name: '맑은 고딕', size: Math.trunc(row.style.size) });
          expect(!!cell.font.bold).toBe(row.style.bold);
          expect(cell.alignment.horizontal).toBe(row.style.horizontal);
          expect(!!cell.alignment.wrapText).toBe(row.style.wrap);
        } else {
          expect(cell.value).toBeNull();
        }
        r++;
      }
      if (i < fits.length - 1) breaks.push(r - 1);
    });
    expect(ws.getCell('A14').value).toBe('귀댁의 자녀는 4개 반 배정 시 2027학년도 ( 3 )학년 ( 나 )반으로 배정되었습니다.');
    expect(ws.getCell('A15').value).toBe('귀댁의 자녀는 5개 반 배정 시 2027학년도 ( 3 )학년 ( 1 )반으로 배정되었습니다.');
    expect(ws.getCell('A15').fill).toMatchObject({ type: 'pattern', pattern: 'solid', fgColor: { argb: 'FFFFFF99' } });
    expect(ws.getCell('A16').value).toBe('⇨ 최종 반배정 결과는 학교홈페이지 공지사항에서 확인 가능합니다.');

    const styles = (await entryText(bytes, 'xl/styles.xml')) ?? '';
    for (const size of [11, 11.5, 12, 12.5, 14, 15, 19]) expect(styles).toContain(`<sz val="${size}"/>`);

    const xml = await sheetXml(bytes, SHEETS[0]);
    const brk = [...xml.matchAll(/<brk id="(\d+)"[^>]*man="1"/g)].map((m) => Number(m[1]));
    expect(brk).toEqual(breaks);
    const second = [...(await sheetXml(bytes, SHEETS[1])).matchAll(/<brk /g)];
    expect(second).toHaveLength(1);
  });

  test('the banner is stored once and placed under every notice with room for it', async () => {
    const media = (await packageEntries(bytes)).filter((n) => n.startsWith('xl/media/'));
    expect(media).toHaveLength(1);
    expect(readFileSync(new URL('./noticeBanner.ts', import.meta.url), 'utf8')).toContain('iVBORw0KGgo');

    for (const [ws, count] of [[wb.worksheets[0], 3], [wb.worksheets[1], 2]] as const) {
      const images = ws.getImages();
      expect(images).toHaveLength(count);
      expect(new Set(images.map((im) => im.imageId)).size).toBe(1);
      for (const im of images) {
        const row = ws.getRow(Math.floor(im.range.tl.nativeRow) + 1);
        expect(row.height).toBe(150);
        // Proportions of the 1240 x 320 picture kept.
        const ext = (im.range as unknown as { ext: { width: number; height: number } }).ext;
        expect(Math.abs(ext.width / ext.height - 1240 / 320)).toBeLessThan(0.02);
      }
    }
  });

  test('page set-up: A4 portrait at 100 %, centred, narrow margins, grid lines hidden, column A 78 wide', async () => {
    for (const ws of wb.worksheets) {
      expect(ws.getColumn(1).width).toBe(78);
      expect(ws.views[0]).toMatchObject({ showGridLines: false });
      expect(ws.pageSetup).toMatchObject({
        paperSize: 9, orientation: 'portrait', scale: 100, horizontalCentered: true,
        margins: { left: 0.35, right: 0.35, top: 0.35, bottom: 0.35, header: 0.2, footer: 0.2 },
      });
      const xml = await sheetXml(bytes, ws.name);
      expect(xml).toMatch(/<sheetView [^>]*showGridLines="0"/);
      expect(xml).toMatch(/<pageSetup [^>]*paperSize="9"[^>]*orientation="portrait"|<pageSetup [^>]*orientation="portrait"[^>]*paperSize="9"/);
      expect(xml).not.toMatch(/fitToPage="1"/);
    }
  });

  test('a long wording leaves out the banner', async () => {
    const wbLong = await readBack(await buildNoticeWorkbook(long));
    expect(wbLong.worksheets.flatMap((ws) => ws.getImages())).toHaveLength(0);
  });

  test('no student with a previous class: a message, not an empty file', async () => {
    await expect(buildNoticeWorkbook({ ...base, records: [pupil(31, null, 1)] })).rejects.toThrow(
      '통지표를 만들 학생이 없습니다 — 현재 반이 적힌 학생이 한 명도 없습니다.',
    );
  });
});

/** Pages of a PDF as LibreOffice writes it (page objects are not compressed). */
function pdfPageCount(pdf: Buffer): number {
  return (pdf.toString('latin1').match(/\/Type\s*\/Page(?![a-zA-Z])/g) ?? []).length;
}

describe('LibreOffice prints one page per student', () => {
  let dir: string;
  let log = '';
  beforeAll(async () => {
    dir = mkdtempSync(join(tmpdir(), 'corvilex-notice-'));
    writeFileSync(join(dir, 'default.xlsx'), await buildNoticeWorkbook(base));
    writeFileSync(join(dir, 'long.xlsx'), await buildNoticeWorkbook(long));
    const profile = pathToFileURL(join(dir, 'profile')).href;
    log = await new Promise<string>((resolve, reject) => {
      execFile(
        'soffice',
        [`-env:UserInstallation=${profile}`, '--headless', '--norestore', '--convert-to', 'pdf', '--outdir', join(dir, 'out'),
          join(dir, 'default.xlsx'), join(dir, 'long.xlsx')],
        { timeout: 180_000 },
        (err, stdout, stderr) => (err ? reject(err) : resolve(`${stdout}\n${stderr}`)),
      );
    });
  }, 200_000);

  afterAll(() => {
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test.each(['default', 'long'])('%s wording: five students, five pages', (name) => {
    expect(log).not.toMatch(/Error/i);
    const out = join(dir, 'out', `${name}.pdf`);
    expect(existsSync(out)).toBe(true);
    expect(pdfPageCount(readFileSync(out))).toBe(5);
  });
});
