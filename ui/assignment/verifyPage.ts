// What the verification page (step 5) shows of a result: the selected case,
// the head counts and the summary line, the cells of the class summary, the
// check-card figures, the student lists behind the numbers and the links to
// the adjustment page. Plain functions over plain records.
import type { BanConfigEntry, CaseCode, KvEntry } from '../api/records';
import type { BanGroup, Student } from '../api/types';
import {
  classCountOf,
  classSummaryTable,
  diffRequestChecks,
  givenNameClashes,
  groupSpreadChecks,
  prevClassSpreadTable,
  sameNameChecks,
  sameRequestChecks,
  type CheckRow,
  type ClassSummaryRow,
  type ClassSummaryTotals,
  type GivenNameClash,
  type PrevClassSpreadTable,
} from '../engine/checks';
import { caseConfigLabels, className, type BanConfig } from '../engine/config';
import { classOf, type StudentToBan } from '../engine/classMap';
import { isOverQuota, isRegular } from '../engine/students';
import { toEngineStudents, type EngineStudent } from '../engine/input';
import { scoreModeKey } from '../api/kvKeys';
import { hasSeveralScores } from '../sheets/resultReport';

// ---- the checks of a result ----

/** Everything the page shows of a result, computed in one go. */
export interface VerifyChecks {
  summary: { rows: ClassSummaryRow[]; totals: ClassSummaryTotals };
  diff: CheckRow[];
  same: CheckRow[];
  sameName: CheckRow[];
  group: CheckRow[];
  cross: PrevClassSpreadTable;
  given: GivenNameClash[];
}

export function verifyChecks(
  records: readonly EngineStudent[],
  groups: readonly BanGroup[],
  mapping: StudentToBan,
  config: BanConfig,
): VerifyChecks {
  return {
    summary: classSummaryTable(records, mapping, config),
    diff: diffRequestChecks(records, mapping, config),
    same: sameRequestChecks(records, mapping, config),
    sameName: sameNameChecks(records, mapping, config),
    group: groupSpreadChecks(records, groups, mapping, config),
    cross: prevClassSpreadTable(records, mapping, config),
    given: givenNameClashes(records, mapping, config),
  };
}

/**
 * A function remembering its last answer: called again with the very same
 * arguments (the cached query data and the parsed result are kept objects),
 * it answers without computing. The page opens again on the same grade
 * without building its records and checks anew.
 */
function lastOf<A extends readonly unknown[], R>(fn: (...args: A) => R): (...args: A) => R {
  let last: { args: A; value: R } | null = null;
  return (...args: A) => {
    if (last && last.args.length === args.length && last.args.every((a, i) => a === args[i])) return last.value;
    const value = fn(...args);
    last = { args, value };
    return value;
  };
}

/** The engine records of the roster, kept for the same roster and groups. */
export const verifyRecords = lastOf((students: readonly Student[], groups: readonly BanGroup[]) => toEngineStudents(students, groups));

/** The checks of a result, kept for the same records, groups, mapping and configuration. */
export const keptVerifyChecks = lastOf(verifyChecks);

// ---- case and address ----

/** The case the address asks for: "B" only for case=B. */
export function caseFromSearch(search: URLSearchParams): CaseCode {
  return search.get('case') === 'B' ? 'B' : 'A';
}

/** The case codes of the saved cases, in code order; "A" alone when none is saved. */
export function availableCases(entries: readonly Pick<BanConfigEntry, 'caseCode'>[] | null | undefined): CaseCode[] {
  const codes = (['A', 'B'] as const).filter((c) => (entries ?? []).some((e) => e.caseCode === c));
  return codes.length > 0 ? [...codes] : ['A'];
}

/** The options of the case select: the available codes plus the case shown, in code order. */
export function caseOptions(value: CaseCode, available: readonly CaseCode[]): CaseCode[] {
  const codes = available.length > 0 ? [...available] : (['A'] as CaseCode[]);
  if (!codes.includes(value)) codes.push(value);
  return codes.sort();
}

/** The adjustment page with a student picked. */
export function pickLink(id: number, caseCode: string): string {
  return `/step6?pick=${id}&case=${caseCode}`;
}

/** The adjustment page of a case, with nobody picked. */
function caseLink(caseCode: string): string {
  return `/step6?case=${caseCode}`;
}

/** Where a check row leads: its subject, or its first student for a group. */
export function checkRowTarget(row: Pick<CheckRow, 'subjectId' | 'ids'>): number | null {
  return row.subjectId ?? row.ids[0] ?? null;
}

/** The adjustment link of a student list: its first student, else the case. */
export function listLink(ids: readonly number[], caseCode: string): string {
  return ids.length > 0 ? pickLink(ids[0], caseCode) : caseLink(caseCode);
}

// ---- score use ----

/**
 * Whether scores count: the stored score mode decides when there is one
 * ("없음" means no), else more than one distinct score in the records.
 */
export function scoreUsedOf(
  entries: readonly KvEntry[] | null | undefined,
  schoolYear: number,
  grade: number,
  records: readonly Pick<EngineStudent, 'scoreTotal'>[],
): boolean {
  const key = scoreModeKey(schoolYear, grade);
  const entry = (entries ?? []).find((e) => e.key === key);
  if (entry && entry.value) return entry.value !== '없음';
  return hasSeveralScores(records);
}

// ---- counts and the summary line ----

interface ResultCounts {
  /** Every record of the scope. */
  uploaded: number;
  /** Records with a class. */
  assigned: number;
  /** Assigned regular records. */
  afterTransfer: number;
  /** Assigned records that are not regular. */
  transferring: number;
}

export function resultCounts(records: readonly EngineStudent[], mapping: StudentToBan): ResultCounts {
  let assigned = 0;
  let afterTransfer = 0;
  for (const r of records) {
    if (classOf(mapping, r.id) === null) continue;
    assigned++;
    if (isRegular(r)) afterTransfer++;
  }
  return { uploaded: records.length, assigned, afterTransfer, transferring: assigned - afterTransfer };
}

/** The Korean label of a criterion, or the stored value when unknown. */
export function criterionLabel(criterion: string): string {
  return (caseConfigLabels.criterion as Record<string, string>)[criterion] ?? criterion;
}

/** The summary card's headline. */
export function summaryHeadline(caseCode: string, config: Pick<BanConfig, 'classCount' | 'criterion'>, counts: ResultCounts): string {
  return (
    `📚 CASE ${caseCode} [ 배정학급수 : ${config.classCount} , 배정기준 : ${criterionLabel(config.criterion)} ]` +
    ' \u00a0 ' +
    `🎓 배정결과 [ 업로드 : ${counts.uploaded}명 , 배정 : ${counts.assigned}명 , 전출후 : ${counts.afterTransfer}명 , 전출예정 : ${counts.transferring}명 ]`
  );
}

interface SummaryBadge {
  tone: 'ok' | 'danger';
  text: string;
}

export function summaryBadge(counts: ResultCounts): SummaryBadge {
  const missing = counts.uploaded - counts.assigned;
  return missing <= 0
    ? { tone: 'ok', text: `전체 ${counts.assigned}명 성공` }
    : { tone: 'danger', text: `미배정 ${missing}명 — 조정 화면에서 전입생 추가/배정하세요` };
}

// ---- the class summary table ----

export type AverageKind = 'score' | 'birth';

/** Which average the table shows: the score under GRADE, the birth date under BIRTHDAY, else none. */
export function averageKind(criterion: string): AverageKind | null {
  return criterion === 'GRADE' ? 'score' : criterion === 'BIRTHDAY' ? 'birth' : null;
}

/** The average cell of a row (or of the totals) for the shown kind. */
export function averageCell(row: Pick<ClassSummaryRow, 'avgReal' | 'avgBirth'>, kind: AverageKind): string {
  const v = kind === 'score' ? row.avgReal : row.avgBirth;
  return v === null ? '' : String(v);
}

/** Points with the non-zero 고·중·저 counts in brackets: "7(고1·중2)". */
export function pointsCell(points: number, high: number, mid: number, low: number): string {
  const parts = [
    ['고', high],
    ['중', mid],
    ['저', low],
  ]
    .filter(([, n]) => n !== 0)
    .map(([word, n]) => `${word}${n}`);
  return parts.length > 0 ? `${points}(${parts.join('·')})` : String(points);
}

/** The tooltip of a points cell; area is "생활지도" or "학습지도". */
export function pointsTooltip(area: string, points: number, high: number, mid: number, low: number): string {
  return `${area} 점수 합 ${points} — 고(3점) ${high}명 · 중(2점) ${mid}명 · 저(1점) ${low}명`;
}

/** The over-quota students of a class: how many, and their names for the tooltip. */
export function overQuotaCell(records: readonly EngineStudent[], mapping: StudentToBan, ban: number): { count: number; names: string } {
  const list = records.filter((r) => isOverQuota(r) && classOf(mapping, r.id) === ban);
  return { count: list.length, names: list.map((r) => r.name).join(', ') };
}

/** The ids of every record placed in a class, in roster order. */
export function classIds(records: readonly EngineStudent[], mapping: StudentToBan, ban: number): number[] {
  return records.filter((r) => classOf(mapping, r.id) === ban).map((r) => r.id);
}

/** The title of a class's student list: "<grade>-<class name>반". */
export function classListTitle(grade: number, banName: string): string {
  return `${grade}-${banName}반`;
}

// ---- check cards ----

interface CheckFigures {
  total: number;
  ok: number;
  failed: number;
}

export function checkFigures(rows: readonly Pick<CheckRow, 'ok'>[]): CheckFigures {
  const failed = rows.filter((r) => !r.ok).length;
  return { total: rows.length, ok: rows.length - failed, failed };
}

// ---- the previous-class spread ----

export type SpreadWhich = 'M' | 'F' | 'all';

const whichWord: Record<SpreadWhich, string> = { M: '남', F: '여', all: '전체' };

/** The regular records of a previous class placed in a class, of a gender or all. */
export function spreadIds(
  records: readonly EngineStudent[],
  mapping: StudentToBan,
  prevClass: number | null,
  ban: number,
  which: SpreadWhich,
): number[] {
  return records
    .filter(
      (r) =>
        isRegular(r) &&
        r.prevClass === prevClass &&
        classOf(mapping, r.id) === ban &&
        (which === 'all' || r.gender === which),
    )
    .map((r) => r.id);
}

export function spreadListTitle(prevLabel: string, banName: string, which: SpreadWhich): string {
  return `현재 ${prevLabel}반 → ${banName}반 ${whichWord[which]}`;
}

/** The first column of the spread table: the grade the students come from. */
export function spreadGradeCell(grade: number): string {
  return grade - 1 <= 0 ? '신입생' : String(grade - 1);
}

// ---- the student list dialog ----

export interface StudentListRow {
  id: number;
  label: string;
  name: string;
  gender: string;
  score: number | null;
  banName: string;
  transfer: string;
  equal: string;
}

/** The rows of a student list: the listed records in roster order. */
export function studentListRows(
  records: readonly EngineStudent[],
  ids: readonly number[],
  mapping: StudentToBan,
  config: Pick<BanConfig, 'classNameType' | 'customClassNames'>,
): StudentListRow[] {
  const wanted = new Set(ids);
  return records
    .filter((r) => wanted.has(r.id))
    .map((r) => {
      const ban = classOf(mapping, r.id);
      const cls = r.prevClassName ? r.prevClassName : r.prevClass != null ? String(r.prevClass) : '';
      return {
        id: r.id,
        label: `${cls}-${r.prevClassOrder ?? ''}`,
        name: r.name,
        gender: r.gender === 'M' ? '남' : '여',
        score: r.scoreTotal,
        banName: ban === null ? '미배정' : className(ban, config),
        transfer: r.transferType ?? '',
        equal: [r.guideScore ? String(r.guideScore) : '', r.studyScore ? String(r.studyScore) : '', r.specialEdu ? '1' : ''].join('/'),
      };
    });
}

/** The class names of a configuration, 1 to k. */
export function classNames(config: BanConfig): string[] {
  return Array.from({ length: classCountOf(config) }, (_, i) => className(i + 1, config));
}
