// The two workbooks the program itself writes and the corpus starts from:
// the step-1 roster template with its example students filled in, and a
// handed-out homeroom input file with entries already made on screen.
// Run `node sheets/corpus/make-originals.mjs` in ui/, then make_corpus.py.
import { writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { rosterListEntries } from '../blocks';
import { loadExcel } from '../excel';
import { buildInputTemplate, type TemplateStudent } from '../inputTemplate';
import { buildRosterTemplate } from '../rosterTemplate';

// The module runner closes once this module is loaded: fetch the library now.
await loadExcel();

const here = (name: string) => fileURLToPath(new URL(name, import.meta.url));

function student(id: number, order: number, name: string, gender: 'M' | 'F', extra: Partial<TemplateStudent> = {}): TemplateStudent {
  return {
    id, prevClass: '1', prevClassOrder: order, name, gender, multiCulture: false, welfare: false, teacherChild: false,
    specialEdu: false, address: null, phone: null, twin: '', sameBan: '', diffBan: '', guideScore: 0, studyScore: 0,
    guideNote: null, studyNote: null, specialNote: null, transferType: null, memo: null, ...extra,
  };
}

export async function main(): Promise<void> {
  const roster = await buildRosterTemplate({
    newGrade: 3,
    sampleRows: 30,
    schoolName: '한빛초',
    columns: [
      'curGrade', 'score', 'birth', 'address', 'phone', 'studentNo', 'multiCulture', 'specialEdu', 'welfare', 'teacherChild',
      'twin', 'sameBan', 'diffBan', 'guide', 'guideNote', 'study', 'studyNote', 'specialNote', 'transfer', 'memo',
    ],
  });
  writeFileSync(here('roster.xlsx'), roster);

  const people = [
    { id: 11, order: 1, name: '김하늘', gender: 'F' as const },
    { id: 12, order: 2, name: '이도윤', gender: 'M' as const },
    { id: 13, order: 3, name: '박서준', gender: 'M' as const },
    { id: 14, order: 4, name: '최지우', gender: 'F' as const },
    { id: 15, order: 5, name: '정민재', gender: 'M' as const },
  ];
  const list = rosterListEntries([
    ...people.map((p) => ({ id: p.id, prevClassNo: 1, prevClassName: null, prevClassOrder: p.order, name: p.name, gender: p.gender })),
    { id: 21, prevClassNo: 2, prevClassName: null, prevClassOrder: 1, name: '한예린', gender: 'F' },
  ]);
  const homeroom = await buildInputTemplate({
    schoolName: '한빛초', schoolYear: 2027, newGrade: 2, classLabel: '1', roster: list, dueNote: '12월 20일까지', snapshot: true,
    infoKeys: ['multiCulture', 'welfare', 'teacherChild', 'address', 'phone'],
    students: [
      student(11, 1, '김하늘', 'F', { twin: '1-2 이도윤', address: '한빛동 101동', phone: '010-1234-5678' }),
      student(12, 2, '이도윤', 'M', { twin: '1-1 김하늘', guideScore: 3, guideNote: '교우관계' }),
      student(13, 3, '박서준', 'M', { diffBan: '2-1 한예린', studyScore: 2, studyNote: '기초학력', multiCulture: true }),
      student(14, 4, '최지우', 'F', { specialEdu: true, specialNote: '보조인력 필요', memo: '학부모 상담' }),
      student(15, 5, '정민재', 'M', { transferType: '전출예정', welfare: true, teacherChild: true }),
    ],
  });
  writeFileSync(here('homeroom.xlsx'), homeroom);
}
