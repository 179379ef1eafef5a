// A framed text box floating over a sheet. The workbook library cannot draw
// one, so the saved XLSX package gets a DrawingML part attached to the sheet.
import JSZip from 'jszip';

export interface TextBoxSpec {
  sheetName: string;
  /** First paragraph, large and red. */
  title: string;
  lines: string[];
  /** Zero-based column of the box's top-left corner. */
  col: number;
  /** Zero-based row of the box's top-left corner. */
  row: number;
  /** Box width in pixels (700 when absent). */
  width?: number;
}

const emuPerPixel = 9525;
const noticeRelId = 'rIdCorvilexNotice';
const noticeShapeName = 'Corvilex 안내';

const NS_XDR = 'http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing';
const NS_A = 'http://schemas.openxmlformats.org/drawingml/2006/main';
const NS_R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const NS_PKG_RELS = 'http://schemas.openxmlformats.org/package/2006/relationships';
const REL_DRAWING = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing';
const CT_DRAWING = 'application/vnd.openxmlformats-officedocument.drawing+xml';
const FONT = '맑은 고딕';

function isWideChar(cp: number): boolean {
  return (cp >= 0x3131 && cp <= 0xd7a3) || cp === 0x2605 /* ★ */ || cp === 0x00b7 /* · */
    || cp === 0x25cb /* ○ */ || cp === 0x00d7 /* × */;
}

/**
 * Lines a paragraph takes at font size f in a box W pixels wide: a Hangul
 * character (and ★ · ○ ×) counts 2, any other 1.1. Counted in tenths so the
 * rounding up is exact.
 */
export function textBoxLineCount(text: string, width: number, fontSize: number): number {
  let tenths = 0;
  for (const ch of text) tenths += isWideChar(ch.codePointAt(0) as number) ? 20 : 11;
  return Math.max(1, Math.ceil((tenths * fontSize) / (20 * (width - 40))));
}

/** Width and height of the box in pixels. */
export function textBoxSize(notice: Pick<TextBoxSpec, 'title' | 'lines' | 'width'>): { width: number; height: number } {
  const w = Math.round(notice.width ?? 700);
  let h = 30 + 32 * textBoxLineCount(notice.title, w, 22);
  for (const line of notice.lines) h += (textBoxLineCount(line, w, 19) + 0.25) * 25 + 8;
  h += 16;
  return { width: w, height: Math.round(h) };
}

// Characters that XML 1.0 does not allow at all (a stray control character
// in a class label must not break the package).
const XML_INVALID = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]|[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

function xmlEscape(text: string): string {
  return text
    .replace(XML_INVALID, '')
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;');
}

function paragraph(text: string, spaceAfter: number, size: number, bold: boolean, colour: string): string {
  return (
    `<a:p><a:pPr><a:spcAft><a:spcPts val="${spaceAfter}"/></a:spcAft></a:pPr>` +
    `<a:r><a:rPr lang="ko-KR" altLang="en-US" sz="${size}" b="${bold ? 1 : 0}">` +
    `<a:solidFill><a:srgbClr val="${colour}"/></a:solidFill>` +
    `<a:latin typeface="${FONT}"/><a:ea typeface="${FONT}"/><a:cs typeface="${FONT}"/>` +
    `</a:rPr><a:t>${xmlEscape(text)}</a:t></a:r></a:p>`
  );
}

function lineParagraph(line: string): string {
  const closing = line.startsWith('다 읽으셨으면');
  const bold = closing || line.startsWith('★');
  return paragraph(line, 400, 1300, bold, closing ? 'C00000' : '1F2937');
}

/** The XML of the drawing part holding the one text-box shape. */
export function buildTextBoxDrawing(notice: TextBoxSpec): string {
  const { width, height } = textBoxSize(notice);
  const cx = width * emuPerPixel;
  const cy = height * emuPerPixel;
  return (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n' +
    `<xdr:wsDr xmlns:xdr="${NS_XDR}" xmlns:a="${NS_A}">` +
    '<xdr:oneCellAnchor>' +
    `<xdr:from><xdr:col>${notice.col}</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>${notice.row}</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>` +
    `<xdr:ext cx="${cx}" cy="${cy}"/>` +
    '<xdr:sp macro="" textlink="">' +
    `<xdr:nvSpPr><xdr:cNvPr id="2" name="${noticeShapeName}"/><xdr:cNvSpPr txBox="1"/></xdr:nvSpPr>` +
    '<xdr:spPr>' +
    `<a:xfrm><a:off x="0" y="0"/><a:ext cx="${cx}" cy="${cy}"/></a:xfrm>` +
    '<a:prstGeom prst="roundRect"><a:avLst/></a:prstGeom>' +
    '<a:solidFill><a:srgbClr val="FFF7E6"/></a:solidFill>' +
    '<a:ln w="38100"><a:solidFill><a:srgbClr val="C00000"/></a:solidFill></a:ln>' +
    '<a:effectLst><a:outerShdw blurRad="76200" dist="38100" dir="2700000" algn="tl" rotWithShape="0">' +
    '<a:srgbClr val="000000"><a:alpha val="35000"/></a:srgbClr></a:outerShdw></a:effectLst>' +
    '</xdr:spPr>' +
    '<xdr:txBody>' +
    '<a:bodyPr vertOverflow="overflow" wrap="square" lIns="182880" tIns="137160" rIns="182880" bIns="137160" rtlCol="0" anchor="t"/>' +
    '<a:lstStyle/>' +
    paragraph(notice.title, 600, 1600, true, 'C00000') +
    notice.lines.map(lineParagraph).join('') +
    '</xdr:txBody>' +
    '</xdr:sp>' +
    '<xdr:clientData/>' +
    '</xdr:oneCellAnchor>' +
    '</xdr:wsDr>'
  );
}

// --- reading the package's XML by tags -------------------------------------

function decodeXmlText(text: string): string {
  return text.replace(/&(#x[0-9a-fA-F]+|#[0-9]+|amp|lt|gt|quot|apos);/g, (whole, ent: string) => {
    switch (ent) {
      case 'amp': return '&';
      case 'lt': return '<';
      case 'gt': return '>';
      case 'quot': return '"';
      case 'apos': return "'";
      default: {
        const cp = ent[1] === 'x' ? parseInt(ent.slice(2), 16) : parseInt(ent.slice(1), 10);
        return Number.isFinite(cp) && cp <= 0x10ffff ? String.fromCodePoint(cp) : whole;
      }
    }
  });
}

/** Attributes of a start tag, values decoded. */
function tagAttributes(tag: string): Map<string, string> {
  const attrs = new Map<string, string>();
  const re = /([^\s=/<>"']+)\s*=\s*(?:"([^"]*)"|'([^']*)')/g;
  let m: RegExpExecArray | null;
  while ((m = re.exec(tag)) !== null) attrs.set(m[1], decodeXmlText(m[2] ?? m[3] ?? ''));
  return attrs;
}

/** The start tags of elements with this local name (any prefix). */
function startTags(xml: string, localName: string): string[] {
  const re = new RegExp(`<(?:[A-Za-z_][\\w.-]*:)?${localName}(?=[\\s/>])[^>]*>`, 'g');
  return xml.match(re) ?? [];
}

function attrByLocalName(attrs: Map<string, string>, local: string): string | undefined {
  for (const [k, v] of attrs) {
    if (k === local || k.endsWith(`:${local}`)) {
      if (k.startsWith('xmlns')) continue;
      return v;
    }
  }
  return undefined;
}

const ELEMENTS_AFTER_DRAWING = [
  '<legacyDrawing ', '<legacyDrawingHF', '<drawingHF', '<picture', '<oleObjects', '<controls',
  '<webPublishItems', '<tableParts', '<extLst', '</worksheet>',
];

/**
 * The package with the notice attached to the named sheet; the input bytes
 * unchanged when the sheet cannot be found or already has a drawing.
 */
export async function addSheetTextBox(bytes: Uint8Array, notice: TextBoxSpec): Promise<Uint8Array> {
  const zip = await JSZip.loadAsync(bytes);
  const read = async (path: string): Promise<string | null> => {
    const f = zip.file(path);
    return f ? f.async('string') : null;
  };

  const workbookXml = await read('xl/workbook.xml');
  const contentTypes = await read('[Content_Types].xml');
  if (workbookXml === null || contentTypes === null || !contentTypes.includes('</Types>')) return bytes;
  let relId: string | undefined;
  for (const tag of startTags(workbookXml, 'sheet')) {
    const attrs = tagAttributes(tag);
    if (attrs.get('name') === notice.sheetName) {
      relId = attrs.get('r:id') ?? attrByLocalName(attrs, 'id');
      break;
    }
  }
  if (!relId) return bytes;

  const workbookRels = await read('xl/_rels/workbook.xml.rels');
  if (workbookRels === null) return bytes;
  let target: string | undefined;
  for (const tag of startTags(workbookRels, 'Relationship')) {
    const attrs = tagAttributes(tag);
    if (attrs.get('Id') === relId) {
      target = attrs.get('Target');
      break;
    }
  }
  if (!target) return bytes;

  const sheetPath = target.startsWith('/') ? target.slice(1) : `xl/${target.replace(/^\.\//, '')}`;
  const slash = sheetPath.lastIndexOf('/');
  const sheetDir = slash >= 0 ? sheetPath.slice(0, slash) : '';
  const baseName = sheetPath.slice(slash + 1);

  let sheetXml = await read(sheetPath);
  if (sheetXml === null || sheetXml.includes('<drawing ')) return bytes;

  const rootTag = startTags(sheetXml, 'worksheet')[0];
  if (!rootTag) return bytes;
  const declaredR = tagAttributes(rootTag).get('xmlns:r');
  if (declaredR !== undefined && declaredR !== NS_R) return bytes;

  const insertAt = Math.min(
    ...ELEMENTS_AFTER_DRAWING.map((m) => sheetXml!.indexOf(m)).filter((i) => i >= 0),
  );
  if (!Number.isFinite(insertAt)) return bytes;

  const drawingName = `corvilexNotice_${baseName.replace(/\.xml$/i, '')}.xml`;
  zip.file(`xl/drawings/${drawingName}`, buildTextBoxDrawing(notice));

  const relTarget = sheetDir === 'xl/worksheets' ? `../drawings/${drawingName}` : `/xl/drawings/${drawingName}`;
  const relation = `<Relationship Id="${noticeRelId}" Type="${REL_DRAWING}" Target="${relTarget}"/>`;
  const relsPath = `${sheetDir ? `${sheetDir}/` : ''}_rels/${baseName}.rels`;
  const rels = await read(relsPath);
  if (rels !== null && rels.includes('</Relationships>')) {
    const at = rels.lastIndexOf('</Relationships>');
    zip.file(relsPath, rels.slice(0, at) + relation + rels.slice(at));
  } else {
    zip.file(
      relsPath,
      `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="${NS_PKG_RELS}">${relation}</Relationships>`,
    );
  }

  const drawingElement = `<drawing r:id="${noticeRelId}"/>`;
  sheetXml = sheetXml.slice(0, insertAt) + drawingElement + sheetXml.slice(insertAt);
  if (declaredR === undefined) {
    const rootAt = sheetXml.indexOf(rootTag);
    const nameEnd = rootAt + (/^<[^\s/>]+/.exec(rootTag) as RegExpExecArray)[0].length;
    sheetXml = `${sheetXml.slice(0, nameEnd)} xmlns:r="${NS_R}"${sheetXml.slice(nameEnd)}`;
  }
  zip.file(sheetPath, sheetXml);

  const typesAt = contentTypes.lastIndexOf('</Types>');
  const override = `<Override PartName="/xl/drawings/${drawingName}" ContentType="${CT_DRAWING}"/>`;
  zip.file('[Content_Types].xml', contentTypes.slice(0, typesAt) + override + contentTypes.slice(typesAt));

  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
}
