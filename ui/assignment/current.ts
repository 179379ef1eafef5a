// Which result of a case counts, whether it is stale, and the freshness
// signature of the notices. Plain functions over plain records: the pages,
// the step progress and the dashboard all decide with these.
import type { BanConfigEntry, CaseCode, KvEntry, RunDetail, RunSummary } from '../api/records';
import type { BanGroup, Student } from '../api/types';
import { className, parseCaseConfig, type BanConfig } from '../engine/config';
import type { StudentToBan } from '../engine/classMap';
import { configPrint, fnv1a36, groupsPrint, studentPrint } from '../engine/fingerprint';
import { readBaseRunAt, readInputPrint, readStudentToBan } from '../engine/result';

/** The newest run of a case that is not archived; runs without a case code never count. */
export function currentRun(runs: readonly RunSummary[] | null | undefined, caseCode: CaseCode): RunSummary | null {
  let best: RunSummary | null = null;
  for (const r of runs ?? []) {
    if (r.caseCode === caseCode && r.status !== 'ARCHIVED' && (best === null || r.id > best.id)) best = r;
  }
  return best;
}

/** A run adjusted by hand carries "조정" in its label. */
export function isAdjustedRun(run: Pick<RunSummary, 'label'> | null | undefined): boolean {
  return (run?.label ?? '').includes('조정');
}

export interface StudentCounts {
  total: number;
  confirmed: number;
  unconfirmed: number;
  m: number;
  f: number;
}

export function studentCounts(students: readonly Student[] | null | undefined): StudentCounts {
  const list = students ?? [];
  let confirmed = 0;
  let m = 0;
  let f = 0;
  for (const s of list) {
    if (s.confirmed) confirmed++;
    if (s.gender === 'M') m++;
    else if (s.gender === 'F') f++;
  }
  return { total: list.length, confirmed, unconfirmed: list.length - confirmed, m, f };
}

/** The configuration of a stored case row; the case code always follows the row. */
export function caseConfigOf(entry: Pick<BanConfigEntry, 'configJson' | 'caseCode'>): BanConfig {
  return parseCaseConfig(entry.configJson, entry.caseCode);
}

/** The first stored row of a case, or null. */
export function caseEntryOf(entries: readonly BanConfigEntry[] | null | undefined, caseCode: CaseCode): BanConfigEntry | null {
  return (entries ?? []).find((e) => e.caseCode === caseCode) ?? null;
}

const DISPLAY_KEYS = [
  'classNameType',
  'customClassNames',
  'genderDistinct',
  'allOrder',
  'maleOrder',
  'femaleOrder',
  'seqType',
] as const;

/**
 * A run's configuration with the saved case's class names and numbering laid
 * over it, as long as the class count is the same; placement keys stay the run's.
 */
export function withDisplayKeys(runConfig: BanConfig, saved: BanConfig | null | undefined): BanConfig {
  if (!saved || saved.classCount !== runConfig.classCount) return runConfig;
  const out: BanConfig = { ...runConfig };
  for (const k of DISPLAY_KEYS) (out as Record<string, unknown>)[k] = saved[k];
  return out;
}

export interface CurrentResult {
  summary: RunSummary;
  detail: RunDetail;
  config: BanConfig;
  mapping: StudentToBan;
}

interface ParsedResult {
  run: RunSummary;
  caseCode: CaseCode;
  saved: string | null;
  result: CurrentResult;
}

/**
 * Results already made from a loaded detail. The pages derive their columns,
 * checks and tables from the result's objects, so one run gives the same
 * objects on every render and on every page while its detail stays loaded,
 * and its texts are read once.
 */
const parsedResults = new WeakMap<RunDetail, ParsedResult[]>();
const KEPT_PER_DETAIL = 4;

/**
 * The current result of a case from its run, the loaded detail and the saved
 * case text; null when they do not match. The same arguments give the same
 * object back.
 */
export function currentResultOf(
  run: RunSummary | null,
  detail: RunDetail | null | undefined,
  caseCode: CaseCode,
  savedConfigJson: string | null,
): CurrentResult | null {
  if (!run || !detail || detail.summary.id !== run.id) return null;
  const kept = parsedResults.get(detail) ?? [];
  const hit = kept.find((p) => p.run === run && p.caseCode === caseCode && p.saved === savedConfigJson);
  if (hit) return hit.result;
  const saved = savedConfigJson === null ? null : parseCaseConfig(savedConfigJson, caseCode);
  const result: CurrentResult = {
    summary: run,
    detail,
    config: withDisplayKeys(parseCaseConfig(detail.configJson, caseCode), saved),
    mapping: kept[0]?.result.mapping ?? readStudentToBan(detail.resultJson),
  };
  parsedResults.set(detail, [{ run, caseCode, saved: savedConfigJson, result }, ...kept].slice(0, KEPT_PER_DETAIL));
  return result;
}

// ---- stale detection ----

export interface StaleInfo {
  changed: Student[];
  added: Student[];
  removed: number;
  groups: boolean;
  config: boolean;
  approx?: boolean;
}

export function emptyStale(): StaleInfo {
  return { changed: [], added: [], removed: 0, groups: false, config: false };
}

/**
 * What changed since a run: placed students whose assignment data changed,
 * students added to the roster, placed students gone, and changes of the
 * groups and of the case configuration. Runs with an input print compare
 * exactly; older runs fall back to update times.
 */
export function detectStale(
  summary: RunSummary | null | undefined,
  detail: RunDetail | null | undefined,
  students: readonly Student[] | null | undefined,
  groups: readonly BanGroup[] | null | undefined,
  current: BanConfig | null | undefined,
): StaleInfo {
  const info = emptyStale();
  if (!summary || !detail || !students || detail.summary.id !== summary.id) return info;

  const placed = new Set(Object.keys(readStudentToBan(detail.resultJson)));
  const present = new Set<string>();
  for (const s of students) {
    const id = String(s.id);
    present.add(id);
    if (!placed.has(id) && !s.excluded) info.added.push(s);
  }
  for (const id of placed) if (!present.has(id)) info.removed++;

  const runConfig = parseCaseConfig(detail.configJson, summary.caseCode ?? 'A');
  const print = readInputPrint(detail.resultJson);
  if (print) {
    for (const s of students) {
      const id = String(s.id);
      if (!placed.has(id)) continue;
      const recorded = print.students?.[id];
      if (typeof recorded === 'string' && recorded !== studentPrint(s, runConfig.criterion)) info.changed.push(s);
    }
    if (groups) info.groups = groupsPrint(groups) !== print.groups;
    if (current) info.config = configPrint(current) !== print.config;
  } else {
    const since = readBaseRunAt(detail.resultJson) ?? summary.createdAt;
    for (const s of students) if (placed.has(String(s.id)) && s.updatedAt > since) info.changed.push(s);
    if (groups) info.groups = groups.some((g) => (g.updatedAt ?? '') > since);
    if (current) info.config = configPrint(current) !== configPrint(runConfig);
    info.approx = true;
  }
  return info;
}

export function staleCount(info: StaleInfo): number {
  return info.changed.length + info.added.length + info.removed + (info.groups ? 1 : 0) + (info.config ? 1 : 0);
}

// ---- notice freshness ----

/** The notice wording used when no text of the school is stored, keys in their order. */
export const noticeDefaults = {
  content1: '모든 학생의 꿈과 희망을 키우는 행복한 교육',
  content2: '생 활 통 지 표',
  content3: '학부모님께',
  content4:
    '한 해 동안 학교 교육 활동에 적극적으로 협조해 주시고, 자녀들의 성장을 위해 애써 주심에 진심으로 감사드립니다. 지난 1년 동안 여러 가지 어려운 상황에서도 우리 어린이들은 선생님들의 지도에 힘입어 각자 교육 활동을 열심히 하였습니다.',
  content5:
    '이 통지표에는 교과평가, 교과학습 발달 상황, 출결 상황, 창의적 체험 활동 상황, 봉사 활동 상황, 행동 특성 및 종합 의견이 모두 기록되어 있습니다. 학부모님께서 내용을 확인하시어 자녀들이 더 발전할 수 있도록 많은 칭찬과 격려 부탁드립니다.',
  content6: '앞으로도 더욱 밝고 건강하고 지혜롭게 발전하는 자녀가 될 수 있도록 열심히 지도하겠습니다.',
  content8: '⇨ 최종 반배정 결과는 학교홈페이지 공지사항에서 확인 가능합니다.',
} as const;

export type NoticeTexts = Record<keyof typeof noticeDefaults, string>;

const noticeKeys = Object.keys(noticeDefaults) as (keyof typeof noticeDefaults)[];

/** The default texts with the stored ones (entries under the prefix) laid over them. */
export function noticeTextsOf(entries: readonly KvEntry[] | null | undefined, prefix: string): NoticeTexts {
  const texts: NoticeTexts = { ...noticeDefaults };
  for (const e of entries ?? []) {
    if (!e.key.startsWith(prefix)) continue;
    const name = e.key.slice(prefix.length);
    if ((noticeKeys as string[]).includes(name)) texts[name as keyof NoticeTexts] = e.value;
  }
  return texts;
}

/** The run time notices must be newer than: B's when B has its own class count and is later. */
export function noticeBaseTime(runA: RunSummary, runB: RunSummary | null | undefined): string {
  if (runB && runB.classCount !== runA.classCount && runB.createdAt > runA.createdAt) return runB.createdAt;
  return runA.createdAt;
}

function classNames(run: RunSummary, config: BanConfig | null | undefined): string {
  if (!config || config.classCount !== run.classCount) return '';
  const names: string[] = [];
  for (let n = 1; n <= run.classCount; n++) names.push(className(n, config));
  return names.join('/');
}

/** What the notices were made from: the runs, their class names and the content print ("17|가/나/다#k3x9"). */
export function noticeRunsSignature(
  runA: RunSummary,
  runB: RunSummary | null | undefined,
  configs: { A: BanConfig | null | undefined; B: BanConfig | null | undefined },
  contentPrint: string | null | undefined,
): string {
  const two = !!runB && runB.classCount !== runA.classCount;
  let sig = two ? `${runA.id},${runB!.id}` : String(runA.id);
  sig += '|' + classNames(runA, configs.A);
  if (two) sig += ',' + classNames(runB!, configs.B);
  if (contentPrint !== null && contentPrint !== undefined) sig += '#' + contentPrint;
  return sig;
}

/** A print of the school name, the notice texts and the students' names and previous classes. */
export function noticeContentPrint(
  schoolName: string,
  texts: NoticeTexts,
  students: readonly Pick<Student, 'id' | 'name' | 'prevClassName' | 'prevClassNo' | 'prevClassOrder'>[] | null | undefined,
): string {
  const lines: string[] = [];
  for (const s of students ?? []) {
    const prev = s.prevClassName !== null && s.prevClassName !== '' ? s.prevClassName : s.prevClassNo;
    if (prev === null || prev === undefined) continue;
    lines.push(`${s.id}:${s.name}:${prev}:${s.prevClassOrder ?? ''}`);
  }
  lines.sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  const ordered: Record<string, string> = {};
  for (const k of noticeKeys) ordered[k] = texts[k];
  return fnv1a36(JSON.stringify([schoolName, ordered, lines.join('|')]));
}

const pad = (n: number) => String(n).padStart(2, '0');

/** A date text as local "YYYY-MM-DD HH:mm:ss", or null when it is no date. */
export function localTimeText(text: string | null | undefined): string | null {
  if (!text) return null;
  const d = new Date(text);
  if (Number.isNaN(d.getTime())) return null;
  return (
    `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ` +
    `${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`
  );
}

interface NoticeState {
  schoolName: string;
  /** Entries under "ui.notice.<year>.<grade>.". */
  texts: readonly KvEntry[];
  textsPrefix: string;
  /** First entry under "ui.noticeRuns.<year>.<grade>", if any. */
  storedSignature: string | null;
  /** First entry under "ui.noticeAt.<year>.<grade>", if any. */
  storedAt: string | null;
}

/**
 * Whether the notices of the current runs were saved: the stored signature
 * must equal today's, or, with none stored, the stored time must not be
 * earlier than the run they must follow.
 */
export function noticesFresh(
  runA: RunSummary | null,
  runB: RunSummary | null,
  entries: { A: BanConfigEntry | null; B: BanConfigEntry | null },
  students: readonly Student[] | null | undefined,
  notice: NoticeState,
): boolean {
  if (!runA) return false;
  if (notice.storedSignature !== null) {
    const print = noticeContentPrint(notice.schoolName, noticeTextsOf(notice.texts, notice.textsPrefix), students);
    const configs = {
      A: entries.A ? caseConfigOf(entries.A) : null,
      B: entries.B ? caseConfigOf(entries.B) : null,
    };
    return notice.storedSignature === noticeRunsSignature(runA, runB, configs, print);
  }
  const at = localTimeText(notice.storedAt);
  return at !== null && !(at < noticeBaseTime(runA, runB));
}
