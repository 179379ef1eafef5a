// Hostile and oversized workbooks, made at run time (never committed): for
// the tests of what reading refuses or gives, and for the reading benchmark.
// The packages are written part by part with the zip library, so even the
// largest take a few seconds to make.
import JSZip from 'jszip';

const CONTENT_TYPES = `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>`;
const ROOT_RELS = `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>`;
const WORKBOOK = `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="학생목록" sheetId="1" r:id="rId1"/></sheets></workbook>`;
const WORKBOOK_RELS = `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>`;

const HEADERS = ['반', '번호', '성명', '성별', '주소'];
const NAMES = ['김하늘', '이도윤', '박서준', '최지우', '정민재', '한예린', '오세훈', '윤지아'];

const esc = (t: string) => t.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const colName = (c: number) => String.fromCharCode(64 + c);

interface Roster {
  /** Students written (rows from 3 on), in classes of 25. */
  students: number;
  /** Extra shared strings no cell uses. */
  unusedStrings?: number;
  /** The first student's address, when given (as one shared string). */
  address?: string;
  /** Rows after the students holding one number each. */
  fillerRows?: number;
  /** The new grade in the title row (3 when not given). */
  newGrade?: number;
}

/** A roster workbook (for new grade 3 unless told) with `students` rows, written part by part. */
export async function rosterPackage(o: Roster): Promise<Uint8Array> {
  const strings: string[] = [];
  const index = new Map<string, number>();
  const s = (t: string) => {
    let i = index.get(t);
    if (i === undefined) {
      i = strings.length;
      strings.push(t);
      index.set(t, i);
    }
    return i;
  };
  const rows: string[] = [];
  const cell = (r: number, c: number, v: string | number) =>
    typeof v === 'number' ? `<c r="${colName(c)}${r}"><v>${v}</v></c>` : `<c r="${colName(c)}${r}" t="s"><v>${s(v)}</v></c>`;
  rows.push(`<row r="1">${cell(1, 1, '진급학년')}${cell(1, 2, o.newGrade ?? 3)}</row>`);
  rows.push(`<row r="2">${HEADERS.map((h, i) => cell(2, i + 1, h)).join('')}</row>`);
  for (let k = 0; k < o.students; k++) {
    const r = k + 3;
    const cls = Math.floor(k / 25) + 1;
    const order = (k % 25) + 1;
    const name = NAMES[k % NAMES.length] + (k >= NAMES.length ? String(k) : '');
    const address = k === 0 && o.address !== undefined ? o.address : `한빛동 ${100 + (k % 9)}동`;
    rows.push(`<row r="${r}">${cell(r, 1, cls)}${cell(r, 2, order)}${cell(r, 3, name)}${cell(r, 4, k % 2 ? '여' : '남')}${cell(r, 5, address)}</row>`);
  }
  for (let k = 0; k < (o.fillerRows ?? 0); k++) {
    const r = o.students + 3 + k;
    rows.push(`<row r="${r}"><c r="A${r}"><v>1</v></c></row>`);
  }
  for (let k = 0; k < (o.unusedStrings ?? 0); k++) strings.push(`s${k}`);
  const sheet = `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>${rows.join('')}</sheetData></worksheet>`;
  const sst = `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="${strings.length}" uniqueCount="${strings.length}">${strings.map((t) => `<si><t>${esc(t)}</t></si>`).join('')}</sst>`;
  const zip = new JSZip();
  zip.file('[Content_Types].xml', CONTENT_TYPES);
  zip.file('_rels/.rels', ROOT_RELS);
  zip.file('xl/workbook.xml', WORKBOOK);
  zip.file('xl/_rels/workbook.xml.rels', WORKBOOK_RELS);
  zip.file('xl/worksheets/sheet1.xml', sheet);
  zip.file('xl/sharedStrings.xml', sst);
  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE', compressionOptions: { level: 6 } });
}

/** The old Office container holding an encrypted workbook: its signature and the two stream names. */
export function encryptedContainer(): Uint8Array {
  const bytes = new Uint8Array(512 * 4);
  bytes.set([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1]);
  ['Root Entry', 'EncryptionInfo', 'EncryptedPackage'].forEach((name, i) => {
    const at = 512 + i * 128;
    for (let k = 0; k < name.length; k++) bytes[at + 2 * k] = name.charCodeAt(k);
    bytes[at + 64] = (name.length + 1) * 2;
  });
  return bytes;
}

/** A small package whose one extra sheet-named part inflates to `mb` megabytes of zeros. */
export async function zipBomb(mb = 60): Promise<Uint8Array> {
  const zip = await JSZip.loadAsync(await rosterPackage({ students: 3 }));
  zip.file('xl/theme/theme1.xml', new Uint8Array(mb * 1024 * 1024));
  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE', compressionOptions: { level: 9 } });
}

/** The hostile set: each file and what reading it must give. */
export const hostileFiles = {
  notZip: () => new TextEncoder().encode('반,번호,성명,성별\n1,1,김하늘,여\n'),
  encrypted: async () => encryptedContainer(),
  zipBomb: () => zipBomb(),
  sharedStrings: () => rosterPackage({ students: 10, unusedStrings: 2_000_000 }),
  rows: () => rosterPackage({ students: 10, fillerRows: 1_000_000 - 12 }),
  hundredMegabytes: async () => new Uint8Array(100 * 1024 * 1024),
  overlongCell: () => rosterPackage({ students: 10, address: '가'.repeat(14_000_000) }),
};
