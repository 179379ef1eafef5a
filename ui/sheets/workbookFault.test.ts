// Files that cannot be read say which fault it is.
import { readFileSync } from 'node:fs';
import JSZip from 'jszip';
import { describe, expect, it, vi } from 'vitest';
import { importRosterWorkbook, WorkbookReadError } from './import';
import { diagnoseWorkbook, workbookFaultTexts, type WorkbookFault } from './workbookFault';

vi.setConfig({ testTimeout: 60_000 });

const corpus = (name: string) => new Uint8Array(readFileSync(new URL(`./corpus/${name}`, import.meta.url)));

/** A compound file whose directory names these streams (the old Office container). */
function compoundFile(streams: string[]): Uint8Array {
  const bytes = new Uint8Array(512 * 4);
  bytes.set([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1]);
  streams.forEach((name, i) => {
    const at = 512 + i * 128;
    for (let k = 0; k < name.length; k++) bytes[at + 2 * k] = name.charCodeAt(k);
    bytes[at + 64] = (name.length + 1) * 2;
  });
  return bytes;
}

async function zipOf(parts: Record<string, string | Uint8Array>): Promise<Uint8Array> {
  const zip = new JSZip();
  for (const [name, data] of Object.entries(parts)) zip.file(name, data);
  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
}

async function withPart(bytes: Uint8Array, name: string, text: string): Promise<Uint8Array> {
  const zip = await JSZip.loadAsync(bytes);
  zip.file(name, text);
  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
}

/** The original with one byte of a compressed part flipped. */
function flipped(bytes: Uint8Array): Uint8Array {
  const out = new Uint8Array(bytes);
  out[Math.floor(out.length / 3)] ^= 0xff;
  return out;
}

async function faultOf(bytes: Uint8Array): Promise<WorkbookReadError> {
  const e = await importRosterWorkbook(bytes, 3).then(() => null, (err: unknown) => err);
  expect(e).toBeInstanceOf(WorkbookReadError);
  return e as WorkbookReadError;
}

describe('unreadable files say which fault it is', () => {
  const roster = corpus('roster.xlsx');
  const cases: Array<[string, () => Promise<Uint8Array> | Uint8Array, WorkbookFault]> = [
    ['an empty file', () => new Uint8Array(0), 'notWorkbook'],
    ['a CSV text', () => new TextEncoder().encode('반,번호,성명,성별\n1,1,가나,남\n'), 'notWorkbook'],
    ['an HTML table saved as a workbook', () => new TextEncoder().encode('<html><table><tr><td>가나</td></tr></table></html>'), 'notWorkbook'],
    ['a zip with no workbook in it', () => zipOf({ 'mimetype': 'application/vnd.oasis.opendocument.spreadsheet', 'content.xml': '<a/>' }), 'notWorkbook'],
    ['an encrypted workbook (the encryption container)', () => compoundFile(['Root Entry', 'EncryptionInfo', 'EncryptedPackage']), 'encrypted'],
    ['the old .xls format (saved by LibreOffice)', () => corpus('roster.xls'), 'xls'],
    ['a zip cut short', () => roster.subarray(0, Math.floor(roster.length / 2)), 'damaged'],
    ['a zip with a corrupted part', () => flipped(roster), 'damaged'],
    ['a workbook whose shared strings are broken XML', () => withPart(roster, 'xl/sharedStrings.xml', '<sst><si><t>가</si></sst>'), 'damaged'],
    ['a workbook whose workbook part is missing', async () => {
      const zip = await JSZip.loadAsync(roster);
      zip.remove('xl/workbook.xml');
      return zip.generateAsync({ type: 'uint8array' });
    }, 'damaged'],
  ];

  it.each(cases)('%s', async (_, make, fault) => {
    const bytes = await make();
    expect(await diagnoseWorkbook(bytes)).toBe(fault);
    const e = await faultOf(bytes);
    expect(e.message).toBe(workbookFaultTexts[fault]);
    expect(e.detail).toBeNull();
  });

  it('a workbook the reader fails on for another reason keeps the reader\'s words for the log', async () => {
    // Well-formed, but two merged ranges overlap.
    const zip = await JSZip.loadAsync(roster);
    const sheet = await zip.file('xl/worksheets/sheet1.xml')!.async('string');
    zip.file('xl/worksheets/sheet1.xml', sheet.replace(/<mergeCell /, '<mergeCell ref="A2:C3"/><mergeCell '));
    const bytes = await zip.generateAsync({ type: 'uint8array' });
    const e = await faultOf(bytes);
    expect(e.message).toBe(workbookFaultTexts.unreadable);
    expect(e.detail).toMatch(/\S/);
    expect(e.detail!.length).toBeLessThanOrEqual(200);
  });
});
