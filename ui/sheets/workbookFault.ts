// Why a workbook could not be read, in the words a teacher can act on. Asked
// only after reading failed, so it may look at the whole file: the old Office
// container (an encrypted or protected workbook, or the old .xls format),
// bytes that are no zip package at all, a zip or XML that is broken, or,
// failing all of those, a workbook the reader does not understand.
import JSZip from 'jszip';
import { damagedWorkbookText, declaredEntries, inflateBudget, inflateCapped, keptPart, scanXmlPart } from './importTolerant';

export type WorkbookFault = 'notWorkbook' | 'encrypted' | 'xls' | 'damaged' | 'unreadable';

const SAVE_AS = '엑셀에서 열어 [다른 이름으로 저장] → "Excel 통합 문서(*.xlsx)" 로 저장해 다시 올려 주세요.';

export const workbookFaultTexts: Record<WorkbookFault, string> = {
  notWorkbook: `엑셀 통합 문서(.xlsx)가 아니라 읽지 못했습니다 — 다른 종류의 파일이거나 문서보안(DRM)이 걸려 있습니다. ${SAVE_AS}`,
  encrypted:
    '엑셀 파일에 열기 암호나 문서보안(DRM)이 걸려 있어 읽지 못했습니다 — 엑셀에서 암호·보안을 풀고 [다른 이름으로 저장] 한 파일을 올려 주세요.',
  xls: `예전 엑셀 형식(.xls) 파일이라 읽지 못했습니다 — ${SAVE_AS}`,
  damaged: damagedWorkbookText,
  unreadable: `엑셀 파일(.xlsx)을 읽지 못했습니다 — 이 프로그램이 읽을 수 없는 내용이 들어 있습니다. ${SAVE_AS}`,
};

/** The compound-file signature of the old Office formats; also the container of encrypted workbooks. */
const CFB_SIGNATURE = [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1];

const startsWith = (bytes: Uint8Array, sig: readonly number[]) => sig.every((b, i) => bytes[i] === b);

/** Whether the bytes hold this name as UTF-16LE text (how compound-file directories store stream names). */
function hasUtf16Name(bytes: Uint8Array, name: string): boolean {
  const first = name.charCodeAt(0);
  outer: for (let i = 0; i + name.length * 2 <= bytes.length; i++) {
    if (bytes[i] !== first || bytes[i + 1] !== 0) continue;
    for (let k = 1; k < name.length; k++) {
      if (bytes[i + 2 * k] !== name.charCodeAt(k) || bytes[i + 2 * k + 1] !== 0) continue outer;
    }
    return true;
  }
  return false;
}

function compoundFileFault(bytes: Uint8Array): WorkbookFault {
  if (hasUtf16Name(bytes, 'EncryptedPackage') || hasUtf16Name(bytes, 'EncryptionInfo')) return 'encrypted';
  if (hasUtf16Name(bytes, 'Workbook') || hasUtf16Name(bytes, 'Book')) return 'xls';
  return 'notWorkbook';
}

/** Which of the faults keeps these bytes from being read. */
export async function diagnoseWorkbook(bytes: Uint8Array): Promise<WorkbookFault> {
  if (startsWith(bytes, CFB_SIGNATURE)) return compoundFileFault(bytes);
  const isZipStart = startsWith(bytes, [0x50, 0x4b, 0x03, 0x04]);
  if (!declaredEntries(bytes)) return isZipStart ? 'damaged' : 'notWorkbook';
  let zip: JSZip;
  try {
    zip = await JSZip.loadAsync(bytes, { checkCRC32: true });
  } catch {
    return 'damaged';
  }
  if (!zip.file('xl/workbook.xml')) {
    const types = zip.file('[Content_Types].xml');
    const typesText = types ? await types.async('string').catch(() => '') : '';
    return typesText.includes('spreadsheetml') ? 'damaged' : 'notWorkbook';
  }
  const budget = inflateBudget();
  const decoder = new TextDecoder('utf-8', { fatal: true });
  for (const name of Object.keys(zip.files)) {
    const file = zip.files[name];
    if (file.dir || !keptPart(name) || !/\.(xml|rels)$/i.test(name)) continue;
    try {
      const text = decoder.decode(await inflateCapped(file, budget));
      if (!scanXmlPart(text)) return 'damaged';
    } catch {
      return 'damaged';
    }
  }
  return 'unreadable';
}
