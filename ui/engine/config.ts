// The case configuration document: defaults, reading, validation, criteria,
// the fixed-rule preview and class naming.

export type CaseCode = 'A' | 'B';
export type DistributeType = 'AUTO' | 'HYBRID';
export type CriterionKey = 'NAME' | 'GRADE' | 'BIRTHDAY' | 'ADDRESS';
export type NumberingOrder = 'ASC' | 'DESC' | 'BOD_ASC' | 'BOD_DESC';
export type ClassNameType = 'KOREAN' | 'NUMBER' | 'CUSTOM';
export type Gender = 'M' | 'F';

/**
 * The case configuration document. Stored values keep their JSON type on
 * reading, so a hand-edited document may hold values outside these types;
 * keys the document does not list survive reading.
 */
export interface BanConfig {
  caseCode: string;
  distributeType: string;
  classCount: number;
  criterion: string;
  fixedRank: number;
  maleRankRule: number;
  femaleRankRule: number;
  genderDistinct: boolean;
  allOrder: string;
  maleOrder: string;
  femaleOrder: string;
  seqType: string;
  classNameType: string;
  customClassNames: string;
  [extra: string]: unknown;
}

export type CriterionField = 'SCORE_TOTAL' | 'NAME' | 'BIRTH' | 'PREV_CLASS';
export type Direction = 'ASC' | 'DESC';

export interface Criterion {
  field: CriterionField;
  direction: Direction;
}

/** What the hybrid engine reads of a configuration. */
export interface HybridConfig {
  classCount: number;
  criteria: Criterion[];
  classNameType: string;
  customClassNames: string[];
  fixed: { rank: number; maleRule: number; femaleRule: number };
}

export const MAX_CLASS_COUNT = 30;

/** The syllables that name classes under KOREAN, in order. */
const koreanClassSyllables: readonly string[] = [
  '가', '나', '다', '라', '마', '바', '사', '아', '자', '차', '카', '타', '파', '하', '거',
  '너', '더', '러', '머', '버', '서', '어', '저', '처', '커', '터', '퍼', '허', '고', '노',
];

/** Korean labels of the choices, in the order the case editor offers them. */
export const caseConfigLabels = {
  criterion: {
    NAME: '성명',
    GRADE: '성적',
    BIRTHDAY: '생년월일',
    ADDRESS: '주소',
  } satisfies Record<CriterionKey, string>,
  order: {
    ASC: '성명 오름차순',
    DESC: '성명 내림차순',
    BOD_ASC: '생년월일 오름차순',
    BOD_DESC: '생년월일 내림차순',
  } satisfies Record<NumberingOrder, string>,
  engine: {
    AUTO: '자동 배정',
    HYBRID: '자동 배정 (v2 HYBRID 알고리즘)',
  } satisfies Record<DistributeType, string>,
  classNameType: {
    KOREAN: '한글 (가, 나, 다, 라...) - 기본',
    NUMBER: '숫자 (1반, 2반, 3반...)',
    CUSTOM: '사용자 정의',
  } satisfies Record<ClassNameType, string>,
} as const;

/** A configuration with every default, in the order the keys are written. */
export function defaultCaseConfig(caseCode: string, classCount = 4): BanConfig {
  return {
    caseCode,
    distributeType: 'AUTO',
    classCount,
    criterion: 'NAME',
    fixedRank: 1,
    maleRankRule: 0,
    femaleRankRule: 1,
    genderDistinct: false,
    allOrder: 'ASC',
    maleOrder: 'ASC',
    femaleOrder: 'ASC',
    seqType: 'M',
    classNameType: 'KOREAN',
    customClassNames: '',
  };
}

/** Class count for a new case: one class per `perClass` students, 4 without students. */
export function suggestClassCount(studentCount: number, perClass = 28): number {
  return studentCount > 0 ? Math.ceil(studentCount / perClass) : 4;
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * Reads a stored configuration text. Keys of the text are laid over the
 * defaults of the case without converting their values; the case code always
 * follows the case being read. Unreadable text reads as the defaults.
 */
export function parseCaseConfig(configJson: string | null | undefined, caseCode: string): BanConfig {
  const config = defaultCaseConfig(caseCode);
  let parsed: unknown;
  try {
    parsed = JSON.parse(configJson ?? '');
  } catch {
    return config;
  }
  if (!isPlainObject(parsed)) return config;
  for (const [key, value] of Object.entries(parsed)) {
    // defineProperty keeps a stray "__proto__" key an ordinary data key.
    Object.defineProperty(config, key, { value, writable: true, enumerable: true, configurable: true });
  }
  config.caseCode = caseCode;
  return config;
}

/** The custom class names: split at commas, trimmed, empty pieces dropped. */
export function customClassNameList(config: Pick<BanConfig, 'customClassNames'>): string[] {
  const text = typeof config.customClassNames === 'string' ? config.customClassNames : '';
  return text
    .split(',')
    .map((piece) => piece.trim())
    .filter((piece) => piece.length > 0);
}

function isValidClassCount(value: unknown): value is number {
  return typeof value === 'number' && Number.isInteger(value) && value >= 1 && value <= MAX_CLASS_COUNT;
}

/** Every problem of a configuration, in a fixed order; empty when valid. */
export function validateCaseConfig(config: BanConfig): string[] {
  const messages: string[] = [];
  if (!isValidClassCount(config.classCount)) {
    messages.push('배정 학급수는 1~30 사이의 정수여야 합니다');
  }
  if (config.classNameType === 'CUSTOM') {
    const names = customClassNameList(config);
    if (names.length !== config.classCount) {
      messages.push(
        `사용자 정의 학급명은 학급수(${String(config.classCount)})만큼 쉼표로 구분해 입력하세요 (현재 ${names.length}개)`,
      );
    }
    const seen = new Set<string>();
    const repeated: string[] = [];
    for (const name of names) {
      if (seen.has(name)) {
        if (!repeated.includes(name)) repeated.push(name);
      } else {
        seen.add(name);
      }
    }
    if (repeated.length > 0) {
      messages.push(
        `반 이름 ${repeated.map((n) => `"${n}"`).join(', ')} 이(가) 두 번 이상 있습니다 — 반마다 다른 이름을 쓰세요`,
      );
    }
  }
  return messages;
}

/** The ordering criteria of a criterion; empty for an unknown criterion. */
export function criteriaFor(criterion: string): Criterion[] {
  switch (criterion) {
    case 'GRADE':
      return [{ field: 'SCORE_TOTAL', direction: 'DESC' }];
    case 'NAME':
      return [{ field: 'NAME', direction: 'ASC' }];
    case 'BIRTHDAY':
      return [{ field: 'BIRTH', direction: 'ASC' }];
    case 'ADDRESS':
      return [
        { field: 'PREV_CLASS', direction: 'ASC' },
        { field: 'NAME', direction: 'ASC' },
      ];
    default:
      return [];
  }
}

export function toHybridConfig(config: BanConfig): HybridConfig {
  return {
    classCount: config.classCount,
    criteria: criteriaFor(config.criterion),
    classNameType: config.classNameType,
    customClassNames: customClassNameList(config),
    fixed: { rank: config.fixedRank, maleRule: config.maleRankRule, femaleRule: config.femaleRankRule },
  };
}

/**
 * The new class of the top fixed student of one gender from the previous class
 * at `position` (1 = the previous class with the smallest number).
 */
export function fixedTargetClass(
  config: Pick<BanConfig, 'classCount' | 'distributeType' | 'criterion'>,
  gender: Gender,
  rule: number,
  position = 1,
): number {
  const k = Math.max(Number(config.classCount) || 0, 1);
  const male = gender === 'M';
  let i: number;
  if (config.distributeType === 'HYBRID' || config.criterion === 'NAME') {
    i = position + rule;
  } else if (config.criterion === 'GRADE') {
    i = position + Math.max(rule, male ? 1 : 2) - 1;
  } else if (config.criterion === 'BIRTHDAY' || config.criterion === 'ADDRESS') {
    i = position + (male ? 0 : 1);
  } else {
    i = position + rule;
  }
  return ((((i - 1) % k) + k) % k) + 1;
}

/** True when, for boys or girls, the rule choices 0, 1 and 2 do not give three different classes. */
export function fixedRuleCollides(config: Pick<BanConfig, 'classCount' | 'distributeType' | 'criterion'>): boolean {
  return (['M', 'F'] as const).some((gender) => {
    const classes = new Set([0, 1, 2].map((rule) => fixedTargetClass(config, gender, rule, 1)));
    return classes.size < 3;
  });
}

/** Display name of new class n, without the suffix "반". */
export function className(n: number, config: Pick<BanConfig, 'classNameType' | 'customClassNames'>): string {
  const syllable = n >= 1 ? koreanClassSyllables[n - 1] : undefined;
  if (config.classNameType === 'NUMBER') return String(n);
  if (config.classNameType === 'CUSTOM') {
    const custom = n >= 1 ? customClassNameList(config)[n - 1] : undefined;
    return custom ?? syllable ?? String(n);
  }
  return syllable ?? String(n);
}

/** Class name kept in the class statistics, with the suffix "반". */
export function hybridClassName(
  n: number,
  classNameType: string | null | undefined,
  customNames: readonly string[],
): string {
  if (classNameType === 'KOREAN' && n >= 1) {
    return `${koreanClassSyllables[Math.min(n, koreanClassSyllables.length) - 1]}반`;
  }
  if (classNameType === 'CUSTOM' && n >= 1 && customNames.length >= n) {
    return customNames[n - 1];
  }
  return `${n}반`;
}

