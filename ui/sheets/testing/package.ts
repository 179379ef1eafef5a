// Test helpers: look inside a saved XLSX package and read it back.
import JSZip from 'jszip';
import { readWorkbook, type Workbook, type Worksheet } from '../excel';

export async function packageEntries(bytes: Uint8Array): Promise<string[]> {
  const zip = await JSZip.loadAsync(bytes);
  return Object.keys(zip.files).filter((n) => !zip.files[n].dir).sort();
}

export async function entryText(bytes: Uint8Array, path: string): Promise<string | null> {
  const zip = await JSZip.loadAsync(bytes);
  const f = zip.file(path);
  return f ? f.async('string') : null;
}

/** The XML part of a sheet found by its name (through the workbook relationships). */
export async function sheetXml(bytes: Uint8Array, sheetName: string): Promise<string> {
  const wb = await entryText(bytes, 'xl/workbook.xml');
  const rels = await entryText(bytes, 'xl/_rels/workbook.xml.rels');
  const escaped = sheetName.replace(/&/g, '&amp;').replace(/'/g, '&apos;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  const tag = (wb ?? '').match(new RegExp(`<sheet [^>]*name="${escaped.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}"[^>]*>`));
  if (!tag) throw new Error(`no sheet ${sheetName}`);
  const id = /r:id="([^"]+)"/.exec(tag[0])![1];
  const rel = (rels ?? '').match(new RegExp(`<Relationship [^>]*Id="${id}"[^>]*>`))![0];
  const target = /Target="([^"]+)"/.exec(rel)![1];
  const path = target.startsWith('/') ? target.slice(1) : `xl/${target}`;
  return (await entryText(bytes, path)) as string;
}

export function readBack(bytes: Uint8Array): Promise<Workbook> {
  return readWorkbook(bytes);
}

interface ConditionalFormat {
  ref: string;
  rules: Array<{ type: string; priority: number; formulae: string[]; style: unknown }>;
}

/** The conditional formats of a sheet read back (the library's types omit the member). */
export function conditionalFormats(ws: Worksheet): ConditionalFormat[] {
  return (ws as unknown as { conditionalFormattings: ConditionalFormat[] }).conditionalFormattings;
}

/** The validations of a sheet read back, one per cell address. */
export function validationModel(ws: Worksheet): Record<string, Record<string, unknown>> {
  return (ws as unknown as { dataValidations: { model: Record<string, Record<string, unknown>> } }).dataValidations.model;
}
