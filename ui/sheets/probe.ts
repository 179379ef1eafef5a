// A workbook round trip that the end-to-end tests run inside the real window:
// it proves that the spreadsheet library loads on demand and runs under the
// page's content security policy. Installed only while WebDriver drives the
// page, so users never see it.
import JSZip from 'jszip';
import { rosterListEntries } from './blocks';
import { readWorkbook } from './excel';
import { buildInputTemplate } from './inputTemplate';
import { parseTransfer, studentCellText } from './parsers';

interface WorkbookProbeResult {
  bytes: number;
  sheets: Array<[string, string]>;
  newGrade: unknown;
  transfer: string | null;
  notice: boolean;
  violations: string[];
}

async function runWorkbookProbe(): Promise<WorkbookProbeResult> {
  const violations: string[] = [];
  const onViolation = (e: SecurityPolicyViolationEvent) => violations.push(`${e.violatedDirective} ${e.blockedURI}`);
  document.addEventListener('securitypolicyviolation', onViolation);
  try {
    const roster = rosterListEntries([
      { id: 1, prevClassNo: 1, prevClassName: null, prevClassOrder: 1, name: '김하늘', gender: 'F' },
      { id: 2, prevClassNo: 1, prevClassName: null, prevClassOrder: 2, name: '이도윤', gender: 'M' },
    ]);
    const bytes = await buildInputTemplate({
      schoolName: '한빛초', schoolYear: 2026, newGrade: 2, classLabel: '1', roster, dueNote: null, snapshot: true,
      students: [{
        id: 1, prevClass: '1', prevClassOrder: 1, name: '김하늘', gender: 'F', multiCulture: false, welfare: false,
        teacherChild: false, specialEdu: false, address: null, phone: null, twin: '', sameBan: '1-2 이도윤', diffBan: '',
        guideScore: 0, studyScore: 0, guideNote: null, studyNote: null, specialNote: null, transferType: '기타', memo: null,
      }],
    });
    const wb = await readWorkbook(bytes);
    const input = wb.getWorksheet('1반 입력');
    const transferCol = 17;
    return {
      bytes: bytes.byteLength,
      sheets: wb.worksheets.map((ws) => [ws.name, ws.state]),
      newGrade: input?.getCell('B1').value ?? null,
      transfer: parseTransfer(studentCellText(input?.getCell(4, transferCol).value)),
      notice: (await JSZip.loadAsync(bytes)).file('xl/drawings/corvilexNotice_sheet1.xml') !== null,
      violations,
    };
  } finally {
    document.removeEventListener('securitypolicyviolation', onViolation);
  }
}

/** Makes the probe callable from WebDriver scripts; nothing happens for users. */
export function installWorkbookProbe(): void {
  if (typeof navigator === 'undefined' || !navigator.webdriver) return;
  (window as unknown as { corvilexWorkbookProbe?: () => Promise<WorkbookProbeResult> }).corvilexWorkbookProbe = runWorkbookProbe;
}
