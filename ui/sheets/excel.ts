// The spreadsheet library is large, so it is fetched on the first workbook
// operation only (a separate chunk in the built bundle).
import type * as ExcelJSModule from 'exceljs';
import JSZip from 'jszip';
import { needsRequote, requotePrintNames } from './printNames';

export type ExcelJS = typeof ExcelJSModule;
export type Workbook = ExcelJSModule.Workbook;
export type Worksheet = ExcelJSModule.Worksheet;
export type Cell = ExcelJSModule.Cell;

let loading: Promise<ExcelJS> | null = null;

/** The workbook library, loaded once. */
export function loadExcel(): Promise<ExcelJS> {
  if (!loading) {
    loading = import('exceljs').then((mod) => {
      // The browser build is a CommonJS bundle: its exports sit on `default`.
      const lib = ((mod as unknown as { default?: ExcelJS }).default ?? mod) as ExcelJS;
      return lib;
    });
    loading.catch(() => {
      loading = null;
    });
  }
  return loading;
}

/** A new empty workbook with the program as its creator. */
export async function newWorkbook(): Promise<Workbook> {
  const lib = await loadExcel();
  const wb = new lib.Workbook();
  wb.creator = 'Corvilex';
  wb.created = new Date();
  return wb;
}

/** A workbook read from XLSX bytes. */
export async function readWorkbook(bytes: Uint8Array | ArrayBuffer): Promise<Workbook> {
  const lib = await loadExcel();
  const wb = new lib.Workbook();
  const data = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  // The library accepts an ArrayBuffer-like view in the browser and a Buffer in Node.
  await wb.xlsx.load(data as unknown as ArrayBuffer);
  return wb;
}

/** Korean schools print on A4: every sheet that names no paper of its own gets it. */
export const A4_PAPER = 9;

/** The workbook serialised as XLSX bytes (sheets without a paper size print on A4). */
export async function workbookBytes(wb: Workbook): Promise<Uint8Array> {
  for (const ws of wb.worksheets) {
    if (ws.pageSetup.paperSize === undefined) ws.pageSetup.paperSize = A4_PAPER;
  }
  const out = await wb.xlsx.writeBuffer();
  const view = out as unknown as ArrayBuffer | Uint8Array;
  const bytes =
    view instanceof Uint8Array ? new Uint8Array(view.buffer, view.byteOffset, view.byteLength) : new Uint8Array(view);
  return needsRequote(wb.worksheets) ? requotePackage(bytes) : bytes;
}

/** The package with its print names quoted correctly (see printNames.ts). */
async function requotePackage(bytes: Uint8Array): Promise<Uint8Array> {
  const zip = await JSZip.loadAsync(bytes);
  const part = zip.file('xl/workbook.xml');
  if (!part) return bytes;
  zip.file('xl/workbook.xml', requotePrintNames(await part.async('string')));
  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE', compressionOptions: { level: 6 } });
}
