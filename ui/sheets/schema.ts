// The one column schema of every roster workbook the program writes or reads,
// and how a header text found in a sheet is matched to a column.

export type RosterKey =
  | 'curGrade'
  | 'prevClass'
  | 'prevOrder'
  | 'name'
  | 'gender'
  | 'score'
  | 'birth'
  | 'address'
  | 'phone'
  | 'prevSchool'
  | 'studentNo'
  | 'engName'
  | 'engLevel'
  | 'vietLevel'
  | 'multiCulture'
  | 'specialEdu'
  | 'welfare'
  | 'teacherChild'
  | 'twin'
  | 'sameBan'
  | 'diffBan'
  | 'guide'
  | 'guideNote'
  | 'study'
  | 'studyNote'
  | 'specialNote'
  | 'transfer'
  | 'memo';

type ColumnGroup = 'required' | 'student' | 'assign';

export interface RosterColumn {
  key: RosterKey;
  /** Header written in the sheet; two columns carry a line break. */
  header: string;
  group: ColumnGroup;
  /** In the default selection of the roster template. */
  byDefault?: boolean;
  /** Column width in character units. */
  width: number;
  /** Further header texts recognised on import. */
  aliases: string[];
  /** Explanation shown as a comment, in the guide sheet and in the template dialog; "" = none. */
  note: string;
  /** Caption of a header group spanning two or more columns on the first header row. */
  headerGroup?: string;
  /** Caption of this column on the second header row under its group. */
  subHeader?: string;
}

/** One parsed reference to another student in a relation cell. */
export interface RelationItem {
  raw: string;
  cls: string | null;
  order: number | null;
  name: string | null;
}

export type ScoreMode = '성적' | '순위' | '없음';

export const scoreModes: readonly ScoreMode[] = ['성적', '순위', '없음'];

export const scoreModeLabels: Record<ScoreMode, string> = {
  성적: '성적 (높을수록 상위)',
  순위: '순위 (1등이 상위)',
  없음: '성적 사용 안 함',
};

/** Score of every student when a grade is formed without scores. */
export const defaultScoreValue = 100;

/** A rank (1 = top) stored as a score: rank 1 is 98, rank 50 is 0, no lower bound. */
export function rankToScore(rank: number): number {
  return 100 - 2 * rank;
}

const GUIDE_GROUP = '균등1 생활지도 (고 3점 · 중 2점 · 저 1점)';
const STUDY_GROUP = '균등2 학습지도 (고 3점 · 중 2점 · 저 1점)';
const SPECIAL_GROUP = '균등3 특수교육';

export const rosterColumns: readonly RosterColumn[] = [
  {
    key: 'curGrade', header: '현재 학년', group: 'student', byDefault: true, width: 6,
    aliases: ['학년', '현학년', '현재학년'],
    note: '비워 두면 새학년 − 1 로 채웁니다',
  },
  {
    key: 'prevClass', header: '현재 반', group: 'required', width: 7,
    aliases: ['반', '현재반', '현반', '학급', '현재 학급'],
    note: '숫자 또는 한글 반명(매화·국화). 신입생은 아파트(단지)명 — 같은 단지 학생이 반마다 고르게 나뉩니다. 띄어쓰기·"-" 없이 모든 줄에 같은 글자로 (예: 한빛1단지)',
  },
  {
    key: 'prevOrder', header: '현재 학급내 순번', group: 'required', width: 8,
    aliases: ['순번', '번호', '학급내순번', '현재 번호', '출석번호'],
    note: '반 안에서의 번호. 반+순번이 학생을 식별합니다',
  },
  {
    key: 'name', header: '성명', group: 'required', width: 9,
    aliases: ['이름', '학생명', '학생 성명'],
    note: '',
  },
  {
    key: 'gender', header: '성별', group: 'required', width: 5,
    aliases: ['성별(남/여)'],
    note: '남 / 여 (M / F 도 인식)',
  },
  {
    key: 'score', header: '성적', group: 'student', byDefault: true, width: 7,
    aliases: ['순위', '점수', '성적(총점)', '총점', '석차'],
    note: '헤더를 "순위"로 바꾸면 순위로 입력 (성적 = 100 − 2×순위). 컬럼을 빼면 성적 없이 편성합니다',
  },
  {
    key: 'birth', header: '생년월일', group: 'student', byDefault: true, width: 11,
    aliases: ['생일', '생년 월일'],
    note: 'yyyy.mm.dd · yy.mm.dd · yyyymmdd · yymmdd',
  },
  {
    key: 'address', header: '주소', group: 'student', width: 18,
    aliases: ['거주지', '주소지'],
    note: '학생 정보로 보관만 합니다 — 반을 나누는 기준에는 쓰지 않습니다',
  },
  {
    key: 'phone', header: '연락처', group: 'student', byDefault: true, width: 13,
    aliases: ['전화번호', '휴대폰', '전화'],
    note: '',
  },
  {
    key: 'prevSchool', header: '출신학교', group: 'student', width: 12,
    aliases: ['출신 학교', '전적교'],
    note: '',
  },
  {
    key: 'studentNo', header: '학번(나이스)', group: 'student', width: 10,
    aliases: ['학번', '나이스 학번', '나이스학번'],
    note: '나이스 업로드 자료에 들어갑니다',
  },
  {
    key: 'engName', header: '영문 성명', group: 'student', width: 12,
    aliases: ['영문성명', '영문이름'],
    note: '국제학교 등에서 쓰는 영문 이름 — 그대로 보관합니다',
  },
  {
    key: 'engLevel', header: '영어반 레벨', group: 'student', width: 7,
    aliases: ['영어반', '영어 레벨'],
    note: '영어반 편성 참고용 레벨 (A·B·C 등) — 그대로 보관합니다',
  },
  {
    key: 'vietLevel', header: '베트남어반 레벨', group: 'student', width: 8,
    aliases: ['베트남어반', '베트남어 레벨'],
    note: '베트남어반 편성 참고용 레벨 — 그대로 보관합니다',
  },
  {
    key: 'multiCulture', header: '다문화 (Y)', group: 'assign', width: 7,
    aliases: ['다문화', '다문화학생'],
    note: 'Y 표시하면 비중복 그룹으로 자동 등록되어 각 반에 고르게 배분',
  },
  {
    key: 'specialEdu', header: '균등3 (특수교육 대상)', group: 'assign', width: 10,
    headerGroup: SPECIAL_GROUP, subHeader: '대상 (Y)',
    aliases: ['특수교육 대상 (Y)', '특수교육', '특수교육대상', '특수', '균등3', '균등3(특수교육)', '균등3 (특수교육) Y'],
    note: 'Y 표시 = 특수교육 대상. 균등3 으로 각 반에 고르게 나뉘고 비중복 그룹에도 자동 반영',
  },
  {
    key: 'welfare', header: '교육복지 대상 (Y)', group: 'assign', width: 8,
    aliases: ['교육복지', '교육복지대상', '복지'],
    note: 'Y 표시하면 비중복 그룹으로 자동 등록',
  },
  {
    key: 'teacherChild', header: '교직원 자녀 (Y)', group: 'assign', width: 8,
    aliases: ['교직원자녀', '교원자녀'],
    note: 'Y 표시하면 비중복 그룹으로 자동 등록',
  },
  {
    key: 'twin', header: '쌍생아', group: 'assign', width: 13,
    aliases: ['쌍둥이', '쌍생아 관계'],
    note: '형제·자매 학생을 "반-번호" 로 (예: 2-13). 여러 명이면 쉼표. 적으면 자동으로 다른 반으로 배정됩니다 — 같은 반을 원하면 같은반 요청에도 적으세요',
  },
  {
    key: 'sameBan', header: '같은반 요청', group: 'assign', width: 14,
    aliases: ['같은반요청', '같은반', '동반배정'],
    note: '같은 반이 되어야 할 학생을 "반-번호" 로. 여러 명이면 쉼표',
  },
  {
    key: 'diffBan', header: '다른반 요청', group: 'assign', width: 14,
    aliases: ['다른반요청', '다른반', '분리배정'],
    note: '떨어뜨릴 학생을 "반-번호" 로. 여러 명이면 쉼표',
  },
  {
    key: 'guide', header: '균등1 생활지도\n(고 3점 · 중 2점 · 저 1점)', group: 'assign', width: 11,
    headerGroup: GUIDE_GROUP, subHeader: '점수',
    aliases: ['균등1', '생활지도', '균등1(생활지도)', '균등1 (생활지도)'],
    note: '지도가 많이 필요할수록 높은 점수 — 고(3점) · 중(2점) · 저(1점). 학습·특수교육을 뺀 모든 지도 대상(문제행동·교우관계·학부모 등)',
  },
  {
    key: 'guideNote', header: '균등1 참고사항', group: 'assign', width: 15,
    headerGroup: GUIDE_GROUP, subHeader: '참고사항',
    aliases: ['균등1참고', '생활지도 참고', '균등1 비고'],
    note: '',
  },
  {
    key: 'study', header: '균등2 학습지도\n(고 3점 · 중 2점 · 저 1점)', group: 'assign', width: 11,
    headerGroup: STUDY_GROUP, subHeader: '점수',
    aliases: ['균등2', '학습지도', '균등2(학습지도)', '균등2 (학습지도)'],
    note: '학습지도가 많이 필요할수록 높은 점수 — 고(3점) · 중(2점) · 저(1점)',
  },
  {
    key: 'studyNote', header: '균등2 참고사항', group: 'assign', width: 15,
    headerGroup: STUDY_GROUP, subHeader: '참고사항',
    aliases: ['균등2참고', '학습지도 참고', '균등2 비고'],
    note: '',
  },
  {
    key: 'specialNote', header: '균등3 참고사항', group: 'assign', width: 15,
    headerGroup: SPECIAL_GROUP, subHeader: '참고사항',
    aliases: ['균등3참고', '특수교육 참고', '균등3 비고', '특수교육 참고사항'],
    note: '균등3 대상 여부는 "균등3 (특수교육 대상)" 칸에 Y 로 표시합니다',
  },
  {
    key: 'transfer', header: '전출예정', group: 'assign', width: 9,
    aliases: ['전출', '전출예정(정원외 포함)', '정원외'],
    note: '전출예정 / 정원외',
  },
  {
    key: 'memo', header: '비고', group: 'assign', width: 16,
    aliases: ['메모', '특이사항', '비고 (결과보고서에 인쇄)'],
    note: '결과보고서에 표시됩니다',
  },
];

const columnByKey = new Map<RosterKey, RosterColumn>(rosterColumns.map((c) => [c.key, c]));

/** The schema column of a key. */
export function rosterColumn(key: RosterKey): RosterColumn {
  const col = columnByKey.get(key);
  if (!col) throw new Error(`unknown roster column ${key}`);
  return col;
}

function keysWhere(pred: (c: RosterColumn) => boolean): RosterKey[] {
  return rosterColumns.filter(pred).map((c) => c.key);
}

/** Identity columns; a file without one of them is refused. */
export const requiredKeys: readonly RosterKey[] = keysWhere((c) => c.group === 'required');
/** The class-assignment attribute columns, `multiCulture` through `memo`. */
export const assignmentKeys: readonly RosterKey[] = keysWhere((c) => c.group === 'assign');
/** Required keys plus those on by default. */
export const defaultKeys: readonly RosterKey[] = keysWhere((c) => c.group === 'required' || c.byDefault === true);
const relationKeys: readonly RosterKey[] = ['twin', 'sameBan', 'diffBan'];
/** How many numbered header forms ("쌍생아 1", …) each relation column has. */
const relationColumnCounts: Readonly<Partial<Record<RosterKey, number>>> = { twin: 2, sameBan: 3, diffBan: 5 };
/** Columns whose cells carry the text number format "@". */
const textFormatKeys: readonly RosterKey[] = ['birth', 'phone', 'studentNo', 'twin', 'sameBan', 'diffBan'];
/** Header texts of the input sheet's helpers that belong to no column (compared without whitespace). */
const auxiliaryHeaderTexts: readonly string[] = ['상대 학생 반 ▼', '지목할 반 ▼'];

/** Column positions of a sheet without a recognisable header row. */
export const legacyColumnOrder: readonly RosterKey[] = [
  'curGrade', 'prevClass', 'prevOrder', 'name', 'gender', 'score', 'birth', 'address', 'phone',
  'prevSchool', 'studentNo', 'engName', 'multiCulture', 'specialEdu', 'welfare', 'teacherChild',
  'engLevel', 'vietLevel',
];

export function isTextFormatKey(key: RosterKey): boolean {
  return textFormatKeys.includes(key);
}

export function isRelationKey(key: RosterKey): boolean {
  return relationKeys.includes(key);
}

/** True for an auxiliary header text that is skipped without being reported. */
export function isAuxiliaryHeaderText(text: string): boolean {
  const t = text.replace(/\s+/g, '');
  return auxiliaryHeaderTexts.some((a) => a.replace(/\s+/g, '') === t);
}

/**
 * The given keys plus the required ones, with the note column of every chosen
 * level or special-education column, in schema order.
 */
export function selectRosterColumns(keys: readonly string[]): RosterColumn[] {
  const wanted = new Set<string>(keys);
  for (const k of requiredKeys) wanted.add(k);
  if (wanted.has('guide')) wanted.add('guideNote');
  if (wanted.has('study')) wanted.add('studyNote');
  if (wanted.has('specialEdu')) wanted.add('specialNote');
  return rosterColumns.filter((c) => wanted.has(c.key));
}

/** Header text as compared: no whitespace, stars, brackets or colons, lower case. */
export function normalizeHeader(text: string): string {
  return text.replace(/[\s*()[\]:：]/g, '').toLowerCase();
}

function dictionaryTexts(col: RosterColumn): string[] {
  const texts = [col.header];
  if (col.headerGroup && col.subHeader) {
    texts.push(`${col.headerGroup} ${col.subHeader}`);
    const bare = col.headerGroup.replace(/\s*\([^()]*\)\s*$/, '');
    texts.push(`${bare} ${col.subHeader}`);
  }
  const numbered = relationColumnCounts[col.key];
  if (numbered) {
    for (let i = 1; i <= numbered; i++) texts.push(`${col.header} ${i}`);
  }
  texts.push(...col.aliases);
  return texts;
}

function buildHeaderDictionary(): ReadonlyArray<readonly [string, RosterKey]> {
  const entries: Array<readonly [string, RosterKey]> = [];
  const claimed = new Set<string>();
  for (const col of rosterColumns) {
    for (const text of dictionaryTexts(col)) {
      const norm = normalizeHeader(text);
      // The first column to claim a text keeps it.
      if (norm === '' || claimed.has(norm)) continue;
      claimed.add(norm);
      entries.push([norm, col.key]);
    }
  }
  return entries;
}

/** Normalised header text → key, in claiming order (prefix matching walks it in this order). */
export const headerDictionary: ReadonlyArray<readonly [string, RosterKey]> = buildHeaderDictionary();
const headerLookup = new Map<string, RosterKey>(headerDictionary.map(([t, k]) => [t, k]));

/** Exact lookup of a header text; null for no match or an empty text. */
export function lookupHeader(text: string): RosterKey | null {
  const norm = normalizeHeader(text);
  if (norm === '') return null;
  return headerLookup.get(norm) ?? null;
}

/**
 * Exact lookup, else the first dictionary entry of at least three characters
 * that begins the header (the first hit in dictionary order, not the longest).
 */
export function matchHeader(text: string): RosterKey | null {
  const exact = lookupHeader(text);
  if (exact) return exact;
  const norm = normalizeHeader(text);
  if (norm === '') return null;
  for (const [entry, key] of headerDictionary) {
    if (Array.from(entry).length >= 3 && norm.startsWith(entry)) return key;
  }
  return null;
}

const subHeaderTexts = new Set(
  rosterColumns.filter((c) => c.subHeader).map((c) => normalizeHeader(c.subHeader as string)),
);

/** A second header row's text: one or two digits, or a column's sub-header. */
export function isSubHeaderText(text: string): boolean {
  const norm = normalizeHeader(text);
  return /^[0-9]{1,2}$/.test(norm) || subHeaderTexts.has(norm);
}

/** The header written for a column: 순위/성적 for the score, a star before a required header. */
export function columnHeaderText(col: RosterColumn, mode: ScoreMode): string {
  if (col.key === 'score') return mode === '순위' ? '순위' : '성적';
  if (col.group === 'required') return `*${col.header}`;
  return col.header;
}

/** The caption on the first header row: the header group when there is one. */
export function columnCaption(col: RosterColumn, mode: ScoreMode): string {
  return col.headerGroup ?? columnHeaderText(col, mode);
}

/** A header on one line: line breaks and the spaces around them become one space. */
export function singleLineHeader(header: string): string {
  return header.replace(/\s*\n\s*/g, ' ');
}
