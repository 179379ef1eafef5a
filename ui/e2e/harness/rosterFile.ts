/**
 * A generated grade written into the downloaded roster template, as a school
 * fills it: the template's own columns row by row, and the assignment columns
 * the school keeps added at the right.
 */
import type { Student } from '../../api/types';
import type { GeneratedRoster } from '../../engine/testing/roster';
import { readWorkbook, workbookBytes } from '../../sheets/excel';
import { matchHeader, type RosterKey } from '../../sheets/schema';

/** The label a roster file uses for a student: "<class>-<order>". */
export const placeLabel = (s: Pick<Student, 'prevClassNo' | 'prevClassOrder'>) => `${s.prevClassNo}-${s.prevClassOrder}`;
const LEVEL_TEXT = ['', '저(1점)', '중(2점)', '고(3점)'];

/**
 * Fills the downloaded roster template with the generated grade, as a school
 * does: the template's own columns row by row, and the assignment columns the
 * school keeps added at the right (two header rows, like the template's own).
 * Students without a previous class cannot be written (the class is required);
 * they come later as incoming students.
 */
export async function fillTemplate(templateBytes: Uint8Array, gen: GeneratedRoster, grade: number): Promise<{ bytes: Uint8Array; written: Student[] }> {
  const wb = await readWorkbook(templateBytes);
  const sheet = wb.worksheets[0];
  const columns = new Map<RosterKey, number>();
  sheet.getRow(2).eachCell((cell, col) => {
    const key = matchHeader(String(cell.value ?? ''));
    if (key && !columns.has(key)) columns.set(key, col);
  });
  for (const key of ['prevClass', 'prevOrder', 'name', 'gender'] as RosterKey[]) {
    if (!columns.has(key)) throw new Error(`the template has no column ${key}`);
  }
  const added: Array<[RosterKey, string]> = [
    ['twin', '쌍생아'],
    ['sameBan', '같은반 요청'],
    ['diffBan', '다른반 요청'],
    ['multiCulture', '다문화 (Y)'],
    ['welfare', '교육복지 대상 (Y)'],
    ['teacherChild', '교직원 자녀 (Y)'],
    ['specialEdu', '균등3 (특수교육 대상)'],
    ['specialNote', '균등3 참고사항'],
    ['guide', '균등1 (생활지도)'],
    ['guideNote', '균등1 참고사항'],
    ['study', '균등2 (학습지도)'],
    ['studyNote', '균등2 참고사항'],
    ['transfer', '전출예정'],
  ];
  let next = Math.max(...columns.values()) + 1;
  for (const [key, header] of added) {
    sheet.getCell(2, next).value = header;
    sheet.mergeCells(2, next, 3, next);
    columns.set(key, next++);
  }
  const written = gen.students.filter((s) => s.prevClassNo !== null && !s.excluded);
  const inFile = new Map(written.map((s) => [s.id, s]));
  const refs = (ids: readonly number[]) =>
    ids
      .map((id) => inFile.get(id))
      .filter((s): s is Student => s !== undefined)
      .map(placeLabel)
      .join(', ');
  written.forEach((s, i) => {
    const row = 4 + i;
    const values: Partial<Record<RosterKey, string | number | null>> = {
      curGrade: grade - 1,
      prevClass: s.prevClassNo,
      prevOrder: s.prevClassOrder,
      name: s.name,
      gender: s.gender === 'M' ? '남' : '여',
      score: s.scoreTotal,
      birth: s.birthDate,
      phone: s.phone,
      address: s.address,
      twin: refs(s.twinIds),
      sameBan: refs(s.sameBanIds),
      diffBan: refs(s.diffBanIds),
      multiCulture: s.multiCulture ? 'Y' : null,
      welfare: s.welfare ? 'Y' : null,
      teacherChild: s.teacherChild ? 'Y' : null,
      specialEdu: s.specialEdu ? 'Y' : null,
      // The generator's bare "특수교육" is the placeholder the program asks to replace.
      specialNote: s.specialEdu ? '통합학급 보조 인력 지원' : null,
      guide: s.guideScore > 0 ? LEVEL_TEXT[s.guideScore] : null,
      guideNote: s.guideNote,
      study: s.studyScore > 0 ? LEVEL_TEXT[s.studyScore] : null,
      studyNote: s.studyNote,
      transfer: s.transferType === '전출' ? '전출예정' : s.transferType,
    };
    for (const [key, col] of columns) {
      const v = values[key];
      if (v !== null && v !== undefined && v !== '') sheet.getCell(row, col).value = v;
    }
  });
  return { bytes: await workbookBytes(wb), written };
}
