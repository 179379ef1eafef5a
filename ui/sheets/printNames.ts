// The workbook library writes the print-title and print-area names of a sheet
// as '<sheet name>'!… without doubling an apostrophe inside the name, so a
// sheet called "매화'반" gets a reference that Excel cannot read and the file
// opens only after a repair. This rewrites those names in the package's
// workbook part with the apostrophes doubled.

const PRINT_NAME = /<definedName ([^>]*)name="_xlnm\.(Print_Titles|Print_Area)"([^>]*)>([^<]*)<\/definedName>/g;

function decodeXml(text: string): string {
  return text.replace(/&(#x[0-9a-fA-F]+|#[0-9]+|amp|lt|gt|quot|apos);/g, (whole, ref: string) => {
    switch (ref) {
      case 'amp':
        return '&';
      case 'lt':
        return '<';
      case 'gt':
        return '>';
      case 'quot':
        return '"';
      case 'apos':
        return "'";
      default:
        return ref.startsWith('#x')
          ? String.fromCodePoint(parseInt(ref.slice(2), 16))
          : ref.startsWith('#')
            ? String.fromCodePoint(parseInt(ref.slice(1), 10))
            : whole;
    }
  });
}

function encodeXmlText(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

/** The sheet names of a workbook part, in sheet order. */
function workbookSheetNames(workbookXml: string): string[] {
  const sheets = /<sheets>([\s\S]*?)<\/sheets>/.exec(workbookXml)?.[1] ?? '';
  return [...sheets.matchAll(/<sheet [^>]*?name="([^"]*)"/g)].map((m) => decodeXml(m[1]));
}

/** A sheet name as a formula reference prefix: quoted, apostrophes doubled. */
export function quotedSheetRef(name: string): string {
  return `'${name.replace(/'/g, "''")}'!`;
}

/**
 * The workbook part with every print-title and print-area reference of a
 * sheet whose name holds an apostrophe written with the apostrophes doubled.
 * References already written correctly are left as they are.
 */
export function requotePrintNames(workbookXml: string): string {
  const names = workbookSheetNames(workbookXml);
  return workbookXml.replace(PRINT_NAME, (whole, before: string, kind: string, after: string, body: string) => {
    const id = /localSheetId="([0-9]+)"/.exec(before + after)?.[1];
    const name = id === undefined ? undefined : names[Number(id)];
    if (name === undefined || !name.includes("'")) return whole;
    const text = decodeXml(body);
    const wrong = `'${name}'!`;
    if (!text.includes(wrong) || text.includes(quotedSheetRef(name))) return whole;
    const fixed = text.split(wrong).join(quotedSheetRef(name));
    return `<definedName ${before}name="_xlnm.${kind}"${after}>${encodeXmlText(fixed)}</definedName>`;
  });
}

/** Whether a sheet name needs the rewrite when the sheet has print titles or a print area. */
export function needsRequote(sheets: ReadonlyArray<{ name: string; pageSetup?: { printTitlesRow?: string; printTitlesColumn?: string; printArea?: string } }>): boolean {
  return sheets.some(
    (ws) => ws.name.includes("'") && !!(ws.pageSetup?.printTitlesRow || ws.pageSetup?.printTitlesColumn || ws.pageSetup?.printArea),
  );
}
