// The roster template of step 1 (학생목록 양식) and the deterministic sample
// roster it can carry.
import {
  addColumnValidations,
  addNoteHighlight,
  buildGuideSheet,
  safeFileName,
  safeSheetName,
  sheetColours,
  solidFill,
  styleBodyCells,
  writeHeaderRows,
  type GuideBox,
} from './blocks';
import { newWorkbook, workbookBytes } from './excel';
import { isNewEntrantGrade } from '../engine/students';
import { addSheetTextBox } from './textBox';
import { defaultKeys, selectRosterColumns, type RosterKey, type ScoreMode } from './schema';

interface RosterTemplateOptions {
  newGrade: number;
  scoreMode?: ScoreMode;
  columns?: readonly RosterKey[];
  sampleRows?: number;
  schoolName?: string | null;
  /** Last row that receives validations and the note highlight. */
  validationRows?: number;
}

/** One example student, holding exactly what would be typed into the cells. */
interface SampleRow {
  curGrade: number;
  prevClass: number | string;
  prevOrder: number;
  name: string;
  gender: '남' | '여';
  score: number;
  birth: string;
  address: string;
  phone: string;
  prevSchool: string;
  studentNo: string;
  engName: string;
  multiCulture: string;
  specialEdu: string;
  welfare: string;
  teacherChild: string;
  engLevel: string;
  vietLevel: string;
  twin: string;
  sameBan: string;
  diffBan: string;
  guide: string;
  study: string;
  guideNote: string;
  studyNote: string;
  specialNote: string;
  transfer: string;
  memo: string;
}

/** "<school>_업로드_반배정_현(<n>학년|신입생)_신(<grade>학년).xlsx" */
export function studentListFileName(newGrade: number, schoolName: string | null): string {
  const school = schoolName ? `${safeFileName(schoolName)}_` : '';
  const current = isNewEntrantGrade(newGrade) ? '신입생' : `${newGrade - 1}학년`;
  return `${school}업로드_반배정_현(${current})_신(${newGrade}학년).xlsx`;
}

const SURNAMES = ['김', '이', '박', '최', '정', '강', '조', '윤', '장', '임', '한', '오', '서', '신', '권', '황', '안', '송', '전', '홍'];
const BOY_NAMES = ['서준', '도윤', '시우', '예준', '주원', '지호', '준우', '민준', '건우', '현우', '우진', '선우', '정우', '승우', '지훈'];
const GIRL_NAMES = ['하윤', '서연', '하은', '수아', '지아', '유나', '서현', '채원', '민서', '다은', '예린', '소율', '나은', '유진', '지유'];
const NEIGHBOURHOODS = ['행복동', '푸른동', '햇살동', '한마음동'];
const COMPLEXES = ['한빛1단지', '한빛2단지', '푸른마을', '새솔아파트', '햇살빌라', '초록숲'];

const pad2 = (n: number) => String(n).padStart(2, '0');

/**
 * n invented students in c classes of current grade g (0 or less: new
 * entrants, classes named after apartment complexes). The same arguments
 * always give the same students.
 */
export function generateSampleRoster(n: number, c: number, g: number, mode: ScoreMode): SampleRow[] {
  let s = 7;
  const u = (v: number): number => {
    s = (s * 9301 + 49297) % 233280;
    return Math.floor((s / 233280) * v);
  };
  if (n <= 0) return [];
  const classes = Math.max(1, c);
  const d = Math.ceil(n / classes);
  const lastClass = Math.ceil(n / d);
  const label = (b: number): number | string => (g <= 0 ? COMPLEXES[(b - 1) % COMPLEXES.length] : b);
  const ref = (b: number, o: number) => `${label(b)}-${o}`;
  const birthYear = 2026 - g - 7;
  const usedNames = new Map<number, Set<string>>();
  const rows: SampleRow[] = [];

  for (let i = 0; i < n; i++) {
    const b = Math.floor(i / d) + 1;
    const o = (i % d) + 1;
    const boy = o % 2 === 1;
    const m = Math.min(d, n - (b - 1) * d);
    const rank = u(n) + 1;
    const surname = SURNAMES[u(20)];
    const names = boy ? BOY_NAMES : GIRL_NAMES;
    let gi = u(15);
    const used = usedNames.get(b) ?? new Set<string>();
    usedNames.set(b, used);
    for (let tries = 0; tries < names.length && used.has(surname + names[gi]); tries++) gi = (gi + 1) % names.length;
    const name = surname + names[gi];
    used.add(name);
    const score = mode === '순위' ? rank : 60 + u(41);
    const month = 1 + u(12);
    const day = 1 + u(28);
    const hood = NEIGHBOURHOODS[u(4)];
    const address = `${hood} ${100 + u(9)}동`;
    const phone = `010-${1000 + u(9000)}-${1000 + u(9000)}`;
    const prevSchool = g <= 0 ? `${NEIGHBOURHOODS[u(4)]}유치원` : '';
    const multiCulture = u(12) === 0 ? 'Y' : '';
    const specialEdu = u(20) === 0 ? 'Y' : '';
    const welfare = u(15) === 0 ? 'Y' : '';
    const teacherChild = u(30) === 0 ? 'Y' : '';
    const engLevel = u(4) === 0 ? ['A', 'B', 'C'][u(3)] : '';

    const row: SampleRow = {
      curGrade: g,
      prevClass: label(b),
      prevOrder: o,
      name,
      gender: boy ? '남' : '여',
      score,
      birth: `${birthYear}.${pad2(month)}.${pad2(day)}`,
      address,
      phone,
      prevSchool,
      studentNo: `${g === 0 ? 1 : g}${pad2(b)}${pad2(o)}`,
      engName: '',
      multiCulture,
      specialEdu,
      welfare,
      teacherChild,
      engLevel,
      vietLevel: '',
      twin: '', sameBan: '', diffBan: '',
      guide: '', study: '', guideNote: '', studyNote: '',
      specialNote: '', transfer: '', memo: '',
    };
    const inClass = (t: number) => t >= 1 && t <= m;
    switch (o) {
      case 2: if (inClass(3)) row.twin = ref(b, 3); break;
      case 3: if (inClass(2)) row.twin = ref(b, 2); break;
      case 4: row.guide = '고(3점)'; row.guideNote = '교우관계'; row.memo = '학부모 상담 필요'; break;
      case 5: if (inClass(7)) row.sameBan = ref(b, 7); break;
      case 6: row.study = '중(2점)'; row.studyNote = '기초학력'; break;
      case 7: row.diffBan = ref(b >= lastClass ? 1 : b + 1, 3); break;
      case 8: if (b % 2 === 1) { row.transfer = '전출예정'; row.memo = '12월 전학 예정'; } break;
      case 9: row.guide = '중(2점)'; row.guideNote = '학교 적응'; break;
      case 10: if (inClass(1)) row.diffBan = ref(b, 1); break;
      case 11: row.study = '고(3점)'; row.studyNote = '학습 부진'; break;
      case 12: if (inClass(14)) row.sameBan = ref(b, 14); break;
      case 13: row.guide = '저(1점)'; row.guideNote = '관찰 필요'; break;
      case 15: if (inClass(16)) row.diffBan = ref(b, 16); break;
      case 17: row.guide = '중(2점)'; row.guideNote = '수업 태도'; break;
      case 18: if (b % 2 === 0) row.transfer = '정원외'; break;
      default: break;
    }
    if (row.specialEdu === 'Y') row.specialNote = '언어';
    rows.push(row);
  }

  if (n <= 3) {
    // Three example rows: one request of each kind and a special-education student.
    rows.forEach((row) => {
      Object.assign(row, {
        multiCulture: '', specialEdu: '', welfare: '', teacherChild: '', twin: '', sameBan: '', diffBan: '',
        guide: '', guideNote: '', study: '', studyNote: '', specialNote: '', transfer: '', memo: '',
      });
    });
    if (rows[0]) rows[0].sameBan = ref(1, 2);
    if (rows[1]) Object.assign(rows[1], { multiCulture: 'Y', diffBan: ref(2, 1) });
    if (rows[2]) Object.assign(rows[2], { specialEdu: 'Y', specialNote: '언어', guide: '중(2점)', guideNote: '교우관계' });
  }
  return rows;
}

const RED_BOX: GuideBox = {
  title: '⚠ 꼭 지켜 주세요',
  tone: 'red',
  lines: [
    '★ 노란 칸(현재 반 · 현재 학급내 순번 · 성명 · 성별)은 모든 학생이 반드시 채워야 합니다.',
    '★ 1~3행(진급학년 · 항목 이름)은 고치지 말고, 학생은 4행부터 한 줄에 한 명씩 적으세요.',
    '"현재 반 + 순번" 이 학생을 알아보는 번호입니다 — 같은 반 안에서 순번이 겹치면 안 됩니다.',
    '★ 같은반·다른반 요청은 엑셀에 안 적어도 됩니다. 업로드한 뒤 코르빌렉스 2단계에서 학생을 더블클릭 → 같은반/다른반 요청 칸 클릭 → 이름으로 검색해 고르면 훨씬 간편합니다.',
    '엑셀에 적으려면 "현재반-순번" 으로 적습니다 (예: 2-13). 여러 명이면 쉼표로.',
    '★ 균등1·2·3을 고르면 참고사항은 필수입니다 — 비어 있으면 빨갛게 표시되고 업로드가 되지 않습니다.',
    '한 파일에 학년 전체를 넣어 한 번에 업로드하세요.',
  ],
};

const GREEN_BOX: GuideBox = {
  title: '🏠 신입생 — "현재 반" 칸은 아파트(단지)명 또는 "신입생"',
  tone: 'green',
  lines: [
    '★ 현재 반 칸에 사는 아파트(단지)명을 적으면, 같은 단지 아이들이 한 반에 몰리지 않고 반마다 고르게 나뉩니다. 단지를 따지지 않으면 모두 "신입생" 으로 적으세요.',
    '현재 학급내 순번은 단지별로 1번부터 붙이세요. (예: 한빛1단지 1·2·3…, 푸른마을 1·2·3…)',
    '★ 같은 아파트는 모든 학생에게 글자까지 똑같이 적으세요. "한빛1단지" ○ / "한빛 1단지"·"한빛-1단지" × — 한 글자만 달라도 다른 단지로 나뉩니다. "-" 가 들어가면 요청 칸("한빛1단지-3")도 읽지 못합니다.',
    '단지명은 짧게(10자 안팎) 적는 것이 좋습니다 — 결과보고서의 시트 이름에 들어갑니다.',
    '아파트가 아닌 주택가 학생은 "○○동" 처럼 동네 이름 하나로 묶어 적으면 됩니다.',
    '모두 "신입생" 으로 적을 때는 순번을 1번부터 끝까지 이어서 붙이세요.',
  ],
};

const NEW_ENTRANT_NOTICE_LINES = [
  '① 아파트(단지)별로 고르게 나누려면 → 사는 아파트(단지)명 (예: 한빛1단지). 같은 단지 아이들이 한 반에 몰리지 않습니다.',
  '    같은 아파트는 모든 학생에게 글자까지 똑같이 적으세요 — "한빛1단지" 와 "한빛 1단지" 는 다른 단지로 봅니다. 띄어쓰기와 "-" 는 빼고, 주택가는 "○○동" 처럼 동네 이름 하나로.',
  '② 단지를 따지지 않으면 → 모두 "신입생".',
  '★ 현재 학급내 순번은 같은 현재 반 안에서 겹치면 안 됩니다. ("현재 반 + 순번" 이 학생을 알아보는 번호)',
  '    ① 단지명으로 적었으면 → 단지별로 1번부터     예) 한빛1단지 1·2·3…,  푸른마을 1·2·3…',
  '    ② 모두 "신입생" 이면 → 1번부터 끝까지 이어서     예) 신입생 1·2·3 … 120',
  '★ 담임 배부 전에 정해서 올리세요 — 배부 뒤에 현재 반을 바꿔 다시 올리면 입력해 둔 요청·균등이 지워집니다.',
  '다 읽으셨으면 이 안내는 지워 주세요.',
];

function guideLines(newGrade: number, k: number, mode: ScoreMode): string[] {
  const modeLine: Record<ScoreMode, string> = {
    없음: '이 양식에는 성적 컬럼이 없습니다. 성적 없이 편성하며, 배분기준은 성명이나 생년월일로 고르세요.',
    순위: '성적 대신 순위를 입력하는 양식입니다 (1등 = 1). 내부적으로 성적 = 100 − 2×순위 로 환산합니다.',
    성적: '성적은 높을수록 상위입니다. 학교에서 성적을 쓰지 않으면 Template 을 다시 받을 때 성적 컬럼을 빼세요.',
  };
  return [
    `${newGrade}학년 반배정 학생목록 양식입니다. "학생목록" 시트 4행부터 입력한 뒤 Corvilex 에 업로드하세요.`,
    '노란 칸(필수)은 반드시 채워야 하고, 나머지는 학교에서 쓰는 항목만 채우면 됩니다.',
    k > 3
      ? `4행부터 ${k}명은 가상의 예시 학생입니다 — 지우고 실제 명단을 넣으세요. 1~3행은 고치지 마세요.`
      : '예시 줄은 지우고 쓰세요. 1~3행은 고치지 마세요 — 새학년과 항목 이름을 읽는 줄입니다.',
    modeLine[mode],
  ];
}

/** Class count of the examples: two for the three usual rows, else about 24 a class (2..6). */
export function sampleClassCount(k: number): number {
  return k <= 3 ? 2 : Math.min(6, Math.max(2, Math.round(k / 24)));
}

/** The example rows a template for the new grade carries (k rows); the template dialog's preview shows the first of them. */
export function templateSamples(newGrade: number, mode: ScoreMode, k: number): SampleRow[] {
  const n = Math.max(0, Math.floor(k));
  return n > 0 ? generateSampleRoster(n, sampleClassCount(n), newGrade - 1, mode) : [];
}

/** The roster template as XLSX bytes. */
export async function buildRosterTemplate(opts: RosterTemplateOptions): Promise<Uint8Array> {
  const mode = opts.scoreMode ?? '성적';
  const newGrade = opts.newGrade;
  const n = isNewEntrantGrade(newGrade);
  const columns = selectRosterColumns(opts.columns ?? defaultKeys).filter((c) => !(mode === '없음' && c.key === 'score'));
  const wb = await newWorkbook();
  const sheet = safeSheetName(wb, '학생목록');

  const a1 = sheet.getCell('A1');
  a1.value = '진급학년';
  a1.font = { bold: true };
  const b1 = sheet.getCell('B1');
  b1.value = newGrade;
  b1.style = {
    font: { bold: true, size: 12, color: { argb: sheetColours.red } },
    alignment: { horizontal: 'center' },
    fill: solidFill(sheetColours.required),
  };
  if (columns.length >= 4) {
    const d1 = sheet.getCell('D1');
    d1.value = newGrade;
    d1.font = { size: 9, color: { argb: 'FFBFBFBF' } };
  }
  const school = opts.schoolName ? `${opts.schoolName} · ` : '';
  const current = n ? '신입생' : `현 ${newGrade - 1}학년`;
  const title = sheet.getCell(1, Math.min(columns.length, 6));
  title.value = `${school}${current} → 신 ${newGrade}학년 · 4행부터 입력하세요 · ★ 처음이면 아래 "작성 안내" 시트를 먼저 보세요`;
  title.font = { bold: true, size: 11, color: { argb: sheetColours.red } };
  sheet.getRow(1).height = 22;

  const firstRow = writeHeaderRows(sheet, columns, mode, 2, true);
  const colA = sheet.getColumn(1);
  colA.width = Math.max(colA.width ?? 0, 11);
  if (n) {
    const classAt = columns.findIndex((c) => c.key === 'prevClass');
    if (classAt >= 0) sheet.getColumn(classAt + 1).width = 12;
  }

  const k = Math.max(0, Math.floor(opts.sampleRows ?? 3));
  if (k > 0) {
    const samples = templateSamples(newGrade, mode, k);
    samples.forEach((sample, i) => {
      columns.forEach((col, x) => {
        const value = sample[col.key as keyof SampleRow];
        if (value !== '' && value !== undefined && value !== null) sheet.getCell(firstRow + i, x + 1).value = value;
      });
    });
  }

  const last = Math.max(firstRow + k, opts.validationRows ?? 400);
  styleBodyCells(sheet, columns, firstRow, Math.min(last, firstRow + k + 20));
  addColumnValidations(sheet, columns, firstRow, last, null);
  addNoteHighlight(sheet, columns, firstRow, last);

  buildGuideSheet(wb, columns, guideLines(newGrade, k, mode), '작성 안내', n ? [RED_BOX, GREEN_BOX] : [RED_BOX]);

  const bytes = await workbookBytes(wb);
  if (!n) return bytes;
  return addSheetTextBox(bytes, {
    sheetName: sheet.name,
    title: '🏠 신입생 — "현재 반" 칸은 둘 중 하나로 적으세요',
    lines: NEW_ENTRANT_NOTICE_LINES,
    col: 4,
    row: 4,
    width: 900,
  });
}
