// The program's own roster template and homeroom file, as other spreadsheet
// writers save them (sheets/corpus, remade by make_corpus.py): each reads,
// through the pages' reading call, as the original does.
import { readFileSync } from 'node:fs';
import { describe, expect, it, vi } from 'vitest';
import { importRosterWorkbook, WorkbookReadError } from '../sheets/import';
import { keptPart, loadWorkbookTolerant, sharedStringsOver, workbookTooLargeText } from '../sheets/importTolerant';
import { hostileFiles } from '../sheets/testing/hostile';
import { entryText, packageEntries } from '../sheets/testing/package';
import { workbookFaultTexts } from '../sheets/workbookFault';
import { importRosterFile } from './importFile';

vi.setConfig({ testTimeout: 60_000 });

const corpus = (name: string) => new Uint8Array(readFileSync(new URL(`../sheets/corpus/${name}`, import.meta.url)));
const writers = ['openpyxl', 'libreoffice', 'xlsxwriter', 'inline', 'reordered'];

describe.each([
  { original: 'roster', grade: 3, kind: 'upload', rows: 30 },
  { original: 'homeroom', grade: 2, kind: 'teacher', rows: 5 },
])('the $original workbook from other writers', ({ original, grade, kind, rows }) => {
  it('the original reads cleanly', async () => {
    const imp = await importRosterFile(corpus(`${original}.xlsx`), grade);
    expect(imp).toEqual(await importRosterWorkbook(corpus(`${original}.xlsx`), grade));
    expect(imp.errors).toEqual([]);
    expect(imp.kind).toBe(kind);
    expect(imp.rows).toHaveLength(rows);
  });

  it.each(writers)('saved by %s reads as the original', async (writer) => {
    const expected = await importRosterWorkbook(corpus(`${original}.xlsx`), grade);
    const imp = await importRosterFile(corpus(`${original}.${writer}.xlsx`), grade);
    expect(imp).toEqual(expected);
  });
});

describe('the parts the reader gets', () => {
  it('leaves out notes, VML and drawings, and the sheet elements pointing at them', async () => {
    const kept = await loadWorkbookTolerant(corpus('roster.openpyxl.xlsx'));
    const names = await packageEntries(kept);
    expect(names.filter((n) => /comment|drawing|vml|_rels\/sheet/i.test(n))).toEqual([]);
    expect(names).toContain('xl/worksheets/sheet1.xml');
    const sheet = (await entryText(kept, 'xl/worksheets/sheet1.xml')) ?? '';
    expect(sheet).not.toMatch(/<legacyDrawing|<drawing/);

    const homeroom = await packageEntries(await loadWorkbookTolerant(corpus('homeroom.xlsx')));
    expect(homeroom.filter((n) => n.includes('drawings'))).toEqual([]);
  });

  it.each([
    ['xl/comments/comment1.xml', false],
    ['xl/comments1.xml', false],
    ['xl/drawings/vmlDrawing1.vml', false],
    ['xl/printerSettings/printerSettings1.bin', false],
    ['xl/tables/table1.xml', false],
    ['customXml/item1.xml', false],
    ['xl/worksheets/_rels/sheet1.xml.rels', false],
    ['xl/worksheets/sheet1.xml', true],
    ['xl/sharedStrings.xml', true],
    ['xl/styles.xml', true],
    ['[Content_Types].xml', true],
  ])('%s kept: %s', (name, kept) => {
    expect(keptPart(name)).toBe(kept);
  });
});

describe('the pages\' reading call', () => {
  it('rejects an unreadable file with the fault\'s words, its detail going to the error log', async () => {
    const e = await importRosterFile(corpus('roster.xls'), 3).then(() => null, (err: unknown) => err);
    expect(e).toBeInstanceOf(WorkbookReadError);
    expect((e as Error).message).toBe(workbookFaultTexts.xls);
  });
});

describe('the hostile set', () => {
  const read = async (bytes: Uint8Array) =>
    importRosterFile(bytes, 3).then(
      (imp) => ({ imp, refusal: null }),
      (e: unknown) => ({ imp: null, refusal: (e as Error).message }),
    );

  it.each([
    ['not a zip', hostileFiles.notZip, workbookFaultTexts.notWorkbook],
    ['an encrypted container', hostileFiles.encrypted, workbookFaultTexts.encrypted],
    ['a zip bomb', hostileFiles.zipBomb, /^엑셀 파일의 내용이 너무 큽니다/],
    ['a 100 MB file', hostileFiles.hundredMegabytes, workbookTooLargeText],
    ['1,000,000 rows', hostileFiles.rows, /^시트가 너무 큽니다 \(10,000행 · 256열 까지\)/],
    ['2,000,000 shared strings', hostileFiles.sharedStrings, /^엑셀 파일에 글자 칸이 너무 많습니다 \(서로 다른 글자 200,000개 까지\)/],
  ])('%s is refused', async (_, make, refusal) => {
    const { refusal: got } = await read(await make());
    if (typeof refusal === 'string') expect(got).toBe(refusal);
    else expect(got).toMatch(refusal);
  }, 180_000);

  it('a 14,000,000-character cell is an error of its row and column, the other rows read', async () => {
    const { imp } = await read(await hostileFiles.overlongCell());
    expect(imp?.errors).toEqual(['3행: 주소 칸이 너무 깁니다 (14,000,000자) — 500자 이내로 줄여 주세요']);
  }, 180_000);
});

describe('the shared-string count', () => {
  it.each([
    ['<sst><si><t>a</t></si><si><t>b</t></si></sst>', 1, true],
    ['<sst><si><t>a</t></si><si><t>b</t></si></sst>', 2, false],
    ['<x:sst><x:si><x:t>a</x:t></x:si><x:si/></x:sst>', 1, true],
    ['<sst><si ><t>sign</t></si><sig/></sst>', 1, false],
  ])('%s over %i: %s', (xml, max, over) => {
    expect(sharedStringsOver(xml, max)).toBe(over);
  });
});
