// What the case configuration editor derives from its form: head counts, the
// custom class names and their problems, the explanatory lines under the
// choices, the option lists and why saving is not allowed.
import type { Student } from '../api/types';
import {
  caseConfigLabels,
  className,
  customClassNameList,
  fixedTargetClass,
  type BanConfig,
  type Gender,
} from '../engine/config';
import type { PreflightIssue } from '../engine/preflight';
import { tallyIssues } from './runPage';

export interface HeadCounts {
  /** Students not excluded. */
  active: number;
  /** Active boys. */
  males: number;
  /** Students per class, rounded; 0 without a positive class count. */
  perClass: number;
}

export function headCounts(students: readonly Pick<Student, 'excluded' | 'gender'>[] | null | undefined, classCount: number): HeadCounts {
  let active = 0;
  let males = 0;
  for (const s of students ?? []) {
    if (s.excluded) continue;
    active++;
    if (s.gender === 'M') males++;
  }
  const perClass = classCount > 0 ? Math.round(active / classCount) : 0;
  return { active, males, perClass };
}

export interface CustomNames {
  names: string[];
  /** Names that occur more than once, each once, in the order of their first repetition. */
  duplicates: string[];
  /** True when the name type is not CUSTOM, or the names fit the class count without duplicates. */
  valid: boolean;
}

export function customNames(config: Pick<BanConfig, 'classNameType' | 'customClassNames' | 'classCount'>): CustomNames {
  const names = customClassNameList(config);
  const seen = new Set<string>();
  const duplicates: string[] = [];
  for (const n of names) {
    if (seen.has(n)) {
      if (!duplicates.includes(n)) duplicates.push(n);
    } else seen.add(n);
  }
  const valid = config.classNameType !== 'CUSTOM' || (names.length === config.classCount && duplicates.length === 0);
  return { names, duplicates, valid };
}

const duplicateNamesText = (duplicates: readonly string[]) =>
  `${duplicates.map((n) => `"${n}"`).join(', ')} 이(가) 두 번 이상 있습니다 — 반마다 다른 이름을 쓰세요`;

/** The line under the custom name input when the names do not fit, else null. */
export function customNamesProblem(state: CustomNames, classCount: number): string | null {
  if (state.valid) return null;
  const n = state.names.length;
  if (n < classCount) return `${classCount - n}개 더 필요합니다 (${classCount}개 반)`;
  if (n > classCount) return `${n - classCount}개 많습니다 — ${classCount}개만 남기세요`;
  return duplicateNamesText(state.duplicates);
}

const PLACEHOLDER_NAMES = ['해', '달', '별', '구름', '바다', '숲'];

export function customNamesPlaceholder(classCount: number): string {
  const n = Math.max(1, Math.min(classCount, PLACEHOLDER_NAMES.length));
  return `예: ${PLACEHOLDER_NAMES.slice(0, n).join(',')}`;
}

/** The KOREAN names of classes 1..k, joined by commas (the "가,나,다… 채우기" link). */
export function koreanNamesText(classCount: number): string {
  const names: string[] = [];
  for (let n = 1; n <= classCount; n++) names.push(className(n, { classNameType: 'KOREAN', customClassNames: '' }));
  return names.join(',');
}

export function rankWord(criterion: string): string {
  return criterion === 'GRADE' ? '등' : '번째';
}

const orderLabel = (order: string) => (caseConfigLabels.order as Record<string, string>)[order] ?? order;

export function numberingLine(config: BanConfig): string {
  if (!config.genderDistinct) return `→ 한 반 학생을 ${orderLabel(config.allOrder)}으로 놓고 1번부터 매깁니다`;
  const male = `남학생(${orderLabel(config.maleOrder)})`;
  const female = `여학생(${orderLabel(config.femaleOrder)})`;
  const [first, second] = config.seqType === 'F' ? [female, male] : [male, female];
  return `→ ${first} 이 1번부터, 이어서 ${second}`;
}

export function fixedRankLine(config: BanConfig, students: readonly Pick<Student, 'excluded' | 'prevClassNo'>[] | null | undefined): string {
  if (config.fixedRank >= 100) {
    return '→ 전원 고정 — 처음 자리는 모두 규칙대로 정해지고, 요청·그룹·인원·남녀를 맞출 때만 옮깁니다 (균등 맞추기는 같은 순위끼리 맞바꾸기뿐)';
  }
  const active = (students ?? []).filter((s) => !s.excluded);
  const prevClasses = new Set(active.filter((s) => s.prevClassNo !== null && s.prevClassNo !== undefined).map((s) => s.prevClassNo));
  if (prevClasses.size === 0) return '→ 명단을 올리면 몇 명이 고정되는지 여기 표시됩니다';
  const u = active.length;
  const o = Math.min(prevClasses.size * 2 * config.fixedRank, u);
  return `→ 현재 ${prevClasses.size}개 반 × 남·여 각 ${config.fixedRank}명 = 최대 ${o}명 고정, 나머지 ${Math.max(u - o, 0)}명은 자동 배정`;
}

const targetName = (config: BanConfig, gender: Gender, rule: number, position: number) =>
  className(fixedTargetClass(config, gender, rule, position), config);

export function ruleLine(config: BanConfig): string {
  const word = rankWord(config.criterion);
  const q = targetName(config, 'M', config.maleRankRule, 1);
  const r = targetName(config, 'F', config.femaleRankRule, 1);
  return `→ 현재 1반의 남자 1${word} → '${q}'반, 여자 1${word} → '${r}'반${q === r ? ' (같은 반)' : ' (다른 반)'}`;
}

interface Option {
  value: number;
  label: string;
}

/** The start-class choices of one gender: rules 0, 1 and 2 with where they lead. */
export function ruleOptions(config: BanConfig, gender: Gender): Option[] {
  const word = rankWord(config.criterion);
  const defaultRule = gender === 'M' ? 0 : 1;
  return [0, 1, 2].map((n) => {
    const a = targetName(config, gender, n, 1);
    const b = targetName(config, gender, n, 2);
    const label = `+${n} — 현재 1반 1${word} → '${a}'반, 2반 → '${b}'반${n === defaultRule ? ' (기본)' : ''}`;
    return { value: n, label };
  });
}

function fixedRankLabel(n: number, word: string): string {
  if (n >= 100) return '전원 — 모든 학생을 규칙대로 고정 (자동 균형 없음)';
  return `상위 ${n}${word}까지 — 현재 반마다 남·여 ${n}명씩 고정, 나머지는 자동`;
}

const FIXED_RANK_VALUES = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 100] as const;

export function fixedRankOptions(criterion: string, current?: number): Option[] {
  const word = rankWord(criterion);
  const values: number[] = [...FIXED_RANK_VALUES];
  // A stored value outside the list stays choosable, so opening the editor changes nothing.
  if (typeof current === 'number' && Number.isFinite(current) && !values.includes(current)) {
    values.push(current);
    values.sort((a, b) => a - b);
  }
  return values.map((n) => ({ value: n, label: fixedRankLabel(n, word) }));
}

/** The part of an option's label up to " — ", bold in the widening question. */
export function labelHead(label: string): string {
  const at = label.indexOf(' — ');
  return at < 0 ? label : label.slice(0, at);
}

export function fixedRankSummary(config: BanConfig): string {
  return config.fixedRank >= 100 ? '전원' : `상위 ${config.fixedRank}${rankWord(config.criterion)}`;
}

/** Some key of the opening configuration differs in the form. */
export function isDirty(initial: BanConfig, form: BanConfig): boolean {
  return Object.keys(initial).some((k) => initial[k] !== form[k]);
}

export interface SaveState {
  isAdmin: boolean;
  names: CustomNames;
  isNew: boolean;
  dirty: boolean;
  busy: boolean;
}

/** Why "💾 저장" is disabled (first match), or null. */
export function saveBlockReason(s: SaveState): string | null {
  return blockReason(s, true);
}

/** Why "💾 저장하고 ▶ 실행" is disabled: the same rules without the unchanged-form one. */
export function saveAndRunBlockReason(s: SaveState): string | null {
  return blockReason(s, false);
}

function blockReason(s: SaveState, needChange: boolean): string | null {
  if (!s.isAdmin) return '기준 저장은 관리자만 할 수 있습니다';
  if (!s.names.valid) {
    return s.names.duplicates.length > 0 ? '반 이름이 겹칩니다 — 반마다 다른 이름을 쓰세요' : '반 이름 개수를 학급수에 맞춰 주세요';
  }
  if (needChange && !s.isNew && !s.dirty) return '바뀐 내용이 없습니다';
  if (s.busy) return '저장 중…';
  return null;
}

/** The names message of "⧉ CASE B로 저장" when the names are invalid. */
export function namesMessage(names: CustomNames): string | null {
  if (names.valid) return null;
  return names.duplicates.length > 0 ? '반 이름이 겹칩니다 — 반마다 다른 이름을 쓰세요' : '반 이름 개수를 학급수에 맞춰 주세요';
}

interface LiveCheck {
  /** No conflict and nothing to check. */
  clear: boolean;
  /** "충돌 2건 확인 1건 — 실행할 때 다시 알려 드립니다" */
  summary: string;
  /** Conflicts and things to check, without notes. */
  issues: PreflightIssue[];
}

export function liveCheck(issues: readonly PreflightIssue[]): LiveCheck {
  const t = tallyIssues(issues);
  const shown = issues.filter((i) => i.level !== 'info');
  if (shown.length === 0) return { clear: true, summary: '✓ 같은반·다른반 요청과 비중복 그룹 사이에 충돌이 없습니다', issues: [] };
  const parts: string[] = [];
  if (t.error > 0) parts.push(`충돌 ${t.error}건 `);
  if (t.warn > 0) parts.push(`확인 ${t.warn}건`);
  return { clear: false, summary: `${parts.join('')} — 실행할 때 다시 알려 드립니다`, issues: shown };
}

/** The parked editor: what it was opened with and the unsaved form. */
export interface ParkedCaseDraft {
  caseCode: 'A' | 'B';
  initial: BanConfig;
  isNew: boolean;
  cfg: BanConfig;
}
