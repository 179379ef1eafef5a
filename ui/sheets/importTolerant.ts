// The pre-pass every uploaded workbook goes through before the workbook
// library sees it. Workbooks come from outside, so the package is measured
// before anything is inflated, every part is inflated under a running limit,
// and the parts the library would expand cell by cell (data validations,
// conditional formats, defined names, column and merge ranges) are removed or
// clipped. The same pass writes prefixed SpreadsheetML elements without their
// prefix, which some programs produce and the library does not read.
//
// The import reads cell values only, so every part the reader does not need
// for them is left out before it is even inflated (see `keptPart`): notes and
// their VML drawings (the reader finds notes only under the names Excel and
// itself give them, and fails on openpyxl's xl/comments/comment1.xml),
// drawings and pictures, printer settings, form controls, tables, pivot
// tables, charts, custom XML, macros. The worksheet elements that point at
// those parts (and hyperlinks, whose targets live in the same relationships)
// go with them, so nothing refers to a part that is not there.
//
// The XML scanner below walks each text once, tag by tag; it never expands an
// entity and a part with a document type declaration refuses the workbook.
import JSZip from 'jszip';

/** Largest workbook file accepted. */
export const MAX_WORKBOOK_BYTES = 20 * 1024 * 1024;
/** Largest total of the package's uncompressed parts. */
const MAX_UNCOMPRESSED_TOTAL = 100 * 1024 * 1024;
/** Largest single uncompressed part. */
const MAX_UNCOMPRESSED_ENTRY = 50 * 1024 * 1024;
/** Rows and columns read from a sheet; cells beyond them are dropped. */
const MAX_SHEET_ROWS = 10_000;
const MAX_SHEET_COLUMNS = 256;
/**
 * Distinct texts in the workbook's shared-string table. A roster of 1,000
 * students in 40 columns has at most 40,000; the reader builds every one of
 * them, so a table far beyond any roster is refused before it is parsed.
 */
const MAX_SHARED_STRINGS = 200_000;

const MB = 1024 * 1024;

/** A workbook the pre-pass refuses; the message is for the user as it stands. */
export class WorkbookRefusedError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'WorkbookRefusedError';
  }
}

/** The words for a package whose zip or XML is broken. */
export const damagedWorkbookText =
  '엑셀 파일의 내부 구조가 손상돼 읽지 못했습니다 — 엑셀에서 [다른 이름으로 저장] 한 파일을 올려 주세요.';

/** The words for a workbook file over `MAX_WORKBOOK_BYTES`. */
export const workbookTooLargeText = `엑셀 파일이 너무 큽니다 (${MAX_WORKBOOK_BYTES / MB}MB 까지) — 명단 시트만 남긴 새 파일로 저장해 다시 올려 주세요.`;

const refusalTexts = {
  tooLarge: workbookTooLargeText,
  tooLargeInside: `엑셀 파일의 내용이 너무 큽니다 (풀었을 때 모두 ${MAX_UNCOMPRESSED_TOTAL / MB}MB, 한 부분 ${MAX_UNCOMPRESSED_ENTRY / MB}MB 까지) — 명단 시트만 남긴 새 파일로 저장해 다시 올려 주세요.`,
  doctype: '엑셀 파일 안에 허용되지 않는 문서 형식 선언(DOCTYPE)이 있어 읽지 않았습니다 — 엑셀에서 [다른 이름으로 저장] 한 파일을 올려 주세요.',
  broken: damagedWorkbookText,
  tooManyStrings: `엑셀 파일에 글자 칸이 너무 많습니다 (서로 다른 글자 ${MAX_SHARED_STRINGS.toLocaleString('en-US')}개 까지) — 명단 시트만 남긴 새 파일로 저장해 다시 올려 주세요.`,
  beyondCaps: (sheetPart: string) =>
    `시트가 너무 큽니다 (${MAX_SHEET_ROWS.toLocaleString('en-US')}행 · ${MAX_SHEET_COLUMNS}열 까지) — ${sheetPart} 의 먼 칸에 값이 있습니다. 명단 밖의 값을 지우고 다시 올려 주세요.`,
} as const;

const SPREADSHEET_MAIN_NS = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main';
const EXTENDED_PROPS_NS = 'http://schemas.openxmlformats.org/officeDocument/2006/extended-properties';
const REWRITE_NAMESPACES = new Set([SPREADSHEET_MAIN_NS, EXTENDED_PROPS_NS]);

/** Elements removed wherever they occur (by local name). */
const STRIPPED_ELEMENTS = new Set([
  'dataValidations',
  'conditionalFormatting',
  'conditionalFormattings',
  'definedNames',
]);

/** Worksheet elements removed: they point at parts the pre-pass leaves out. */
const STRIPPED_SHEET_ELEMENTS = new Set([
  'drawing',
  'legacyDrawing',
  'legacyDrawingHF',
  'picture',
  'tableParts',
  'controls',
  'oleObjects',
  'hyperlinks',
  'extLst',
]);

/**
 * Whether the reader gets this part: the package and workbook relationships,
 * the workbook, its worksheets, shared strings, styles, theme and document
 * properties. Everything else (notes, VML and DrawingML drawings, media,
 * printer settings, controls, tables, pivots, charts, chart sheets, external
 * links, custom XML, macros, the sheets' own relationships) is left out.
 */
export function keptPart(name: string): boolean {
  return /^(\[Content_Types\]\.xml|_rels\/\.rels|docProps\/(app|core)\.xml|xl\/(workbook\.xml|_rels\/workbook\.xml\.rels|worksheets\/[^/]+\.xml|sharedStrings\.xml|styles\.xml|theme\/[^/]+\.xml))$/i.test(
    name,
  );
}

// ---------------------------------------------------------------------------
// Package measurement (the zip central directory, read without inflating)

interface DeclaredEntry {
  name: string;
  size: number;
}

/**
 * The entries and declared uncompressed sizes of a zip package, or null when
 * the bytes are no zip package. A size field that says "see zip64" counts as
 * too large: a roster workbook never needs it.
 */
export function declaredEntries(bytes: Uint8Array): DeclaredEntry[] | null {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const n = bytes.byteLength;
  let eocd = -1;
  for (let i = n - 22; i >= Math.max(0, n - 22 - 0xffff); i--) {
    if (view.getUint32(i, true) === 0x06054b50) {
      eocd = i;
      break;
    }
  }
  if (eocd < 0) return null;
  const count = view.getUint16(eocd + 10, true);
  let at = view.getUint32(eocd + 16, true);
  const entries: DeclaredEntry[] = [];
  const decoder = new TextDecoder();
  for (let k = 0; k < count; k++) {
    if (at + 46 > n || view.getUint32(at, true) !== 0x02014b50) return null;
    const size = view.getUint32(at + 24, true);
    const nameLen = view.getUint16(at + 28, true);
    const extraLen = view.getUint16(at + 30, true);
    const commentLen = view.getUint16(at + 32, true);
    if (at + 46 + nameLen > n) return null;
    const name = decoder.decode(bytes.subarray(at + 46, at + 46 + nameLen));
    entries.push({ name, size: size === 0xffffffff ? Number.POSITIVE_INFINITY : size });
    at += 46 + nameLen + extraLen + commentLen;
  }
  return entries;
}

function checkDeclaredSizes(entries: readonly DeclaredEntry[]): void {
  let total = 0;
  for (const e of entries) {
    if (e.size > MAX_UNCOMPRESSED_ENTRY) throw new WorkbookRefusedError(refusalTexts.tooLargeInside);
    total += e.size;
    if (total > MAX_UNCOMPRESSED_TOTAL) throw new WorkbookRefusedError(refusalTexts.tooLargeInside);
  }
}

/** A running limit for `inflateCapped`: the whole package's uncompressed size. */
export const inflateBudget = () => ({ left: MAX_UNCOMPRESSED_TOTAL });

/** Inflates one entry, stopping as soon as it passes the limits (declared sizes can lie). */
export function inflateCapped(file: JSZip.JSZipObject, budget: { left: number }): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const chunks: Uint8Array[] = [];
    let size = 0;
    let stopped = false;
    // The internal stream hands over inflated pieces one by one.
    const stream = (file as unknown as {
      internalStream(type: 'uint8array'): {
        on(ev: string, cb: (...args: unknown[]) => void): unknown;
        pause(): unknown;
        resume(): unknown;
      };
    }).internalStream('uint8array');
    stream.on('data', (chunk: unknown) => {
      if (stopped) return;
      const c = chunk as Uint8Array;
      size += c.byteLength;
      budget.left -= c.byteLength;
      if (size > MAX_UNCOMPRESSED_ENTRY || budget.left < 0) {
        stopped = true;
        stream.pause();
        reject(new WorkbookRefusedError(refusalTexts.tooLargeInside));
        return;
      }
      chunks.push(c);
    });
    stream.on('error', (e: unknown) => {
      if (!stopped) {
        stopped = true;
        reject(e instanceof Error ? e : new Error(String(e)));
      }
    });
    stream.on('end', () => {
      if (stopped) return;
      const out = new Uint8Array(size);
      let at = 0;
      for (const c of chunks) {
        out.set(c, at);
        at += c.byteLength;
      }
      resolve(out);
    });
    stream.resume();
  });
}

// ---------------------------------------------------------------------------
// The XML scanner

interface Attr {
  name: string;
  value: string;
  quote: string;
}

interface StartTag {
  name: string;
  attrs: Attr[];
  selfClosing: boolean;
  end: number;
}

const NAME_CHAR = /[A-Za-z0-9_.:\-\u00b7\u00c0-\uffff]/;

function isSpace(c: string): boolean {
  return c === ' ' || c === '\t' || c === '\n' || c === '\r';
}

/** Parses the start tag beginning at `at` ("<"); null when it does not parse cleanly. */
function parseStartTag(text: string, at: number): StartTag | null {
  let i = at + 1;
  const n = text.length;
  const nameStart = i;
  while (i < n && NAME_CHAR.test(text[i])) i++;
  if (i === nameStart) return null;
  const name = text.slice(nameStart, i);
  const attrs: Attr[] = [];
  for (;;) {
    const before = i;
    while (i < n && isSpace(text[i])) i++;
    if (i >= n) return null;
    if (text[i] === '>') return { name, attrs, selfClosing: false, end: i + 1 };
    if (text[i] === '/') {
      if (text[i + 1] !== '>') return null;
      return { name, attrs, selfClosing: true, end: i + 2 };
    }
    if (i === before) return null; // attributes must be separated by whitespace
    const an = i;
    while (i < n && NAME_CHAR.test(text[i])) i++;
    if (i === an) return null;
    const attrName = text.slice(an, i);
    while (i < n && isSpace(text[i])) i++;
    if (text[i] !== '=') return null;
    i++;
    while (i < n && isSpace(text[i])) i++;
    const quote = text[i];
    if (quote !== '"' && quote !== "'") return null;
    const close = text.indexOf(quote, i + 1);
    if (close < 0) return null;
    const value = text.slice(i + 1, close);
    if (value.includes('<')) return null;
    attrs.push({ name: attrName, value, quote });
    i = close + 1;
  }
}

function prefixOf(name: string): string | null {
  const c = name.indexOf(':');
  return c < 0 ? null : name.slice(0, c);
}

function localOf(name: string): string {
  const c = name.indexOf(':');
  return c < 0 ? name : name.slice(c + 1);
}

function writeTag(name: string, attrs: readonly Attr[], selfClosing: boolean): string {
  const a = attrs.map((x) => ` ${x.name}=${x.quote}${x.value}${x.quote}`).join('');
  return `<${name}${a}${selfClosing ? '/>' : '>'}`;
}

/** "A1" → [row, column]; null when the text is no cell reference. */
function cellRef(ref: string): [number, number] | null {
  const m = /^\$?([A-Za-z]{1,3})\$?([0-9]{1,7})$/.exec(ref);
  if (!m) return null;
  let col = 0;
  for (const ch of m[1].toUpperCase()) col = col * 26 + (ch.charCodeAt(0) - 64);
  return [Number(m[2]), col];
}

function colNumber(ref: string): number | null {
  const m = /^\$?([A-Za-z]{1,3})/.exec(ref);
  if (!m) return null;
  let col = 0;
  for (const ch of m[1].toUpperCase()) col = col * 26 + (ch.charCodeAt(0) - 64);
  return col;
}

const EMPTY_BINDINGS: ReadonlyMap<string, string> = new Map();

interface Frame {
  /** Name as written in the input. */
  inName: string;
  /** Name as written in the output. */
  outName: string;
  /** Prefix bindings in force inside this element (input). */
  ns: ReadonlyMap<string, string>;
  /** Default namespace in force in the output inside this element. */
  outDefault: string;
}

interface ScanResult {
  text: string;
  changed: boolean;
  /** Values met beyond the row or column caps. */
  beyondCaps: boolean;
}

/**
 * Rewrites one XML part: strips the expanded-by-cell elements, clips rows,
 * cells, column ranges and merges to the caps, and writes elements of the two
 * SpreadsheetML namespaces without a prefix. Null when the part does not
 * parse cleanly (the caller decides what that means).
 */
export function scanXmlPart(text: string, isSheet = false): ScanResult | null {
  const out: string[] = [];
  const stack: Frame[] = [];
  let changed = false;
  const beyondCaps = false;
  let i = 0;
  const n = text.length;
  // Skipping: the depth at which a dropped element started, and whether it held a value.
  let skipDepth = -1;
  let skipValued = false;
  let skipForCaps = false;
  let rowCounter = 0;
  let cellCounter = 0;
  const rewrite = /xmlns:[A-Za-z0-9_.\-]+\s*=\s*["'](http:\/\/schemas\.openxmlformats\.org\/(spreadsheetml\/2006\/main|officeDocument\/2006\/extended-properties))["']/.test(
    text,
  );

  const emit = (s: string) => {
    if (skipDepth < 0) out.push(s);
  };

  while (i < n) {
    const lt = text.indexOf('<', i);
    if (lt < 0) {
      emit(text.slice(i));
      break;
    }
    if (lt > i) emit(text.slice(i, lt));
    if (text.startsWith('<!--', lt)) {
      const e = text.indexOf('-->', lt + 4);
      if (e < 0) return null;
      emit(text.slice(lt, e + 3));
      i = e + 3;
      continue;
    }
    if (text.startsWith('<![CDATA[', lt)) {
      const e = text.indexOf(']]>', lt + 9);
      if (e < 0) return null;
      emit(text.slice(lt, e + 3));
      i = e + 3;
      continue;
    }
    if (text.startsWith('<?', lt)) {
      const e = text.indexOf('?>', lt + 2);
      if (e < 0) return null;
      emit(text.slice(lt, e + 2));
      i = e + 2;
      continue;
    }
    if (text.startsWith('<!', lt)) return null; // a declaration: never read
    if (text[lt + 1] === '/') {
      const e = text.indexOf('>', lt + 2);
      if (e < 0) return null;
      const name = text.slice(lt + 2, e).trim();
      const top = stack.pop();
      if (!top || top.inName !== name) return null;
      if (skipDepth >= 0) {
        if (stack.length === skipDepth) {
          // A value beyond the caps refuses the workbook: no need to read on.
          if (skipForCaps && skipValued) return { text: '', changed: true, beyondCaps: true };
          skipDepth = -1;
        }
      } else {
        out.push(`</${top.outName}>`);
      }
      i = e + 1;
      continue;
    }
    const tag = parseStartTag(text, lt);
    if (!tag) return null;
    i = tag.end;

    const parent = stack[stack.length - 1];
    // Most elements bind no prefix: they share their parent's bindings.
    let ns = parent ? parent.ns : EMPTY_BINDINGS;
    let bound: Map<string, string> | null = null;
    for (const a of tag.attrs) {
      if (a.name !== 'xmlns' && !a.name.startsWith('xmlns:')) continue;
      bound ??= new Map(ns);
      bound.set(a.name === 'xmlns' ? '' : a.name.slice(6), a.value);
    }
    if (bound) ns = bound;
    const prefix = prefixOf(tag.name);
    const local = localOf(tag.name);
    const elementNs = ns.get(prefix ?? '') ?? '';
    const parentOutDefault = parent ? parent.outDefault : '';

    let outName = tag.name;
    let attrs = tag.attrs;
    let outDefault = parentOutDefault;
    if (skipDepth < 0 && rewrite && (prefix === null || REWRITE_NAMESPACES.has(elementNs))) {
      if (REWRITE_NAMESPACES.has(elementNs) || prefix === null) {
        outName = local;
        const want = elementNs;
        const own = attrs.findIndex((a) => a.name === 'xmlns');
        if (own >= 0) {
          if (attrs[own].value !== want) {
            attrs = attrs.map((a, k) => (k === own ? { ...a, value: want } : a));
            changed = true;
          }
          outDefault = want;
        } else if (parentOutDefault !== want && want !== '') {
          attrs = [...attrs, { name: 'xmlns', value: want, quote: '"' }];
          outDefault = want;
          changed = true;
        }
        if (outName !== tag.name) changed = true;
      }
    } else {
      const own = attrs.find((a) => a.name === 'xmlns');
      if (own) outDefault = own.value;
    }

    const depth = stack.length;
    if (skipDepth >= 0) {
      if (local === 'v' || local === 'is' || local === 'f') skipValued = true;
    } else if (STRIPPED_ELEMENTS.has(local) || (isSheet && depth === 1 && STRIPPED_SHEET_ELEMENTS.has(local))) {
      skipDepth = depth;
      skipForCaps = false;
      changed = true;
    } else if (local === 'row' && parent && localOf(parent.inName) === 'sheetData') {
      const r = tag.attrs.find((a) => a.name === 'r');
      rowCounter = r ? Number(r.value) : rowCounter + 1;
      cellCounter = 0;
      if (!(rowCounter <= MAX_SHEET_ROWS)) {
        skipDepth = depth;
        skipForCaps = true;
        skipValued = false;
        changed = true;
      }
    } else if (local === 'c' && parent && localOf(parent.inName) === 'row') {
      const r = tag.attrs.find((a) => a.name === 'r');
      const at = r ? cellRef(r.value) : null;
      cellCounter = at ? at[1] : cellCounter + 1;
      if (cellCounter > MAX_SHEET_COLUMNS) {
        skipDepth = depth;
        skipForCaps = true;
        skipValued = false;
        changed = true;
      }
    } else if (local === 'col' && parent && localOf(parent.inName) === 'cols') {
      const min = Number(tag.attrs.find((a) => a.name === 'min')?.value ?? '0');
      const max = Number(tag.attrs.find((a) => a.name === 'max')?.value ?? '0');
      if (min > MAX_SHEET_COLUMNS) {
        skipDepth = depth;
        skipForCaps = false;
        changed = true;
      } else if (max > MAX_SHEET_COLUMNS) {
        attrs = attrs.map((a) => (a.name === 'max' ? { ...a, value: String(MAX_SHEET_COLUMNS) } : a));
        changed = true;
      }
    } else if (local === 'mergeCell') {
      const ref = tag.attrs.find((a) => a.name === 'ref')?.value ?? '';
      const [a, b] = ref.split(':');
      const p = cellRef(a ?? '');
      const q = cellRef(b ?? a ?? '');
      if (!p || !q || Math.max(p[0], q[0]) > MAX_SHEET_ROWS || Math.max(p[1], q[1]) > MAX_SHEET_COLUMNS) {
        skipDepth = depth;
        skipForCaps = false;
        changed = true;
      }
    } else if (local === 'dimension') {
      // The used range is recomputed by the reader; a huge one is only noise.
      const ref = tag.attrs.find((a) => a.name === 'ref')?.value ?? '';
      const end = ref.split(':')[1];
      const q = end ? cellRef(end) : null;
      if (q && (q[0] > MAX_SHEET_ROWS || (colNumber(end) ?? 0) > MAX_SHEET_COLUMNS)) {
        skipDepth = depth;
        skipForCaps = false;
        changed = true;
      }
    }

    if (skipDepth >= 0) {
      if (tag.selfClosing) {
        if (skipDepth === depth) {
          // A value beyond the caps refuses the workbook: no need to read on.
          if (skipForCaps && skipValued) return { text: '', changed: true, beyondCaps: true };
          skipDepth = -1;
        }
      } else {
        stack.push({ inName: tag.name, outName, ns, outDefault });
      }
      continue;
    }
    out.push(writeTag(outName, attrs, tag.selfClosing));
    if (!tag.selfClosing) stack.push({ inName: tag.name, outName, ns, outDefault });
  }
  if (stack.length > 0) return null;
  return { text: changed ? out.join('') : text, changed, beyondCaps };
}

// ---------------------------------------------------------------------------

/** Parts whose elements the reader expands: they must be scanned, or the workbook is refused. */
function mustScan(name: string): boolean {
  return /^xl\/(workbook\.xml|worksheets\/[^/]+\.xml)$/i.test(name);
}

/**
 * The tolerant pre-pass: the bytes to hand to the workbook library. Bytes
 * that are no zip package go on unchanged (the library then reports them as
 * unreadable). Throws `WorkbookRefusedError` for a workbook over the limits.
 */
export async function loadWorkbookTolerant(bytes: Uint8Array): Promise<Uint8Array> {
  if (bytes.byteLength > MAX_WORKBOOK_BYTES) throw new WorkbookRefusedError(refusalTexts.tooLarge);
  const declared = declaredEntries(bytes);
  if (!declared) return bytes;
  checkDeclaredSizes(declared);
  let zip: JSZip;
  try {
    zip = await JSZip.loadAsync(bytes, { checkCRC32: false });
  } catch {
    return bytes;
  }
  const budget = inflateBudget();
  const decoder = new TextDecoder('utf-8');
  let any = false;
  const names = Object.keys(zip.files);
  for (const name of names) {
    const file = zip.files[name];
    if (file.dir) continue;
    if (!keptPart(name)) {
      zip.remove(name);
      any = true;
      continue;
    }
    const raw = await inflateCapped(file, budget);
    if (!/\.(xml|rels)$/i.test(name)) continue;
    const text = decoder.decode(raw);
    if (/<!DOCTYPE/i.test(text)) throw new WorkbookRefusedError(refusalTexts.doctype);
    if (/^xl\/sharedStrings\.xml$/i.test(name) && sharedStringsOver(text, MAX_SHARED_STRINGS)) {
      throw new WorkbookRefusedError(refusalTexts.tooManyStrings);
    }
    const scanned = scanXmlPart(text, /^xl\/worksheets\/[^/]+\.xml$/i.test(name));
    if (!scanned) {
      if (mustScan(name)) throw new WorkbookRefusedError(refusalTexts.broken);
      continue;
    }
    if (scanned.beyondCaps) throw new WorkbookRefusedError(refusalTexts.beyondCaps(sheetPartLabel(name)));
    if (scanned.changed) {
      zip.file(name, scanned.text);
      any = true;
    }
  }
  if (!any) return bytes;
  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
}

/** Whether the shared-string part holds more than `max` entries (counted by their tags, stopping past `max`). */
export function sharedStringsOver(text: string, max: number): boolean {
  const entry = /<(?:[A-Za-z_][\w.-]*:)?si[\s/>]/g;
  let n = 0;
  while (entry.exec(text)) {
    if (++n > max) return true;
  }
  return false;
}

function sheetPartLabel(name: string): string {
  const m = /sheet([0-9]+)\.xml$/i.exec(name);
  return m ? `${m[1]}번째 시트` : name;
}
