// Verification checks and tables of a class mapping: per-class summary,
// request, same-name and group checks, given-name clashes, the previous-class
// spread and the numbers within each new class. Plain functions, independent
// of the engines they measure.

import { isAutoGroup } from '../api/groupKinds';
import type { BanGroup } from '../api/types';
import { className, type BanConfig } from './config';
import { birthDayNumber, dayNumberText } from './dates';
import { classOf, type StudentToBan } from './classMap';
import { isOverQuota, isRegular, isTransferring } from './students';
import { sameClassRoots, type EngineStudent } from './input';

type NamingConfig = Pick<BanConfig, 'classCount' | 'classNameType' | 'customClassNames'>;
type NumberingConfig = Pick<
  BanConfig,
  'classCount' | 'genderDistinct' | 'allOrder' | 'maleOrder' | 'femaleOrder' | 'seqType'
>;

export interface ClassSummaryRow {
  ban: number;
  banName: string;
  m: number;
  f: number;
  total: number;
  transferMaleNames: string;
  transferFemaleNames: string;
  overQuotaNames: string;
  mReal: number;
  fReal: number;
  totalReal: number;
  avgReal: number | null;
  avgBirth: string | null;
  e1: number;
  e2: number;
  e3: number;
  eSum: number;
  e1High: number;
  e1Mid: number;
  e1Low: number;
  e2High: number;
  e2Mid: number;
  e2Low: number;
  e1Pts: number;
  e2Pts: number;
  ePts: number;
}

export interface ClassSummaryTotals {
  m: number;
  f: number;
  total: number;
  mReal: number;
  fReal: number;
  totalReal: number;
  e1: number;
  e2: number;
  e3: number;
  eSum: number;
  e1Pts: number;
  e2Pts: number;
  ePts: number;
  transferM: number;
  transferF: number;
  overQuota: number;
  avgReal: number | null;
  avgBirth: string | null;
}

export interface CheckPart {
  id: number;
  text: string;
}

export interface CheckRow {
  ok: boolean;
  subject: string;
  subjectId: number | null;
  detail: string;
  parts: CheckPart[];
  ids: number[];
}

export interface ClashStudent {
  id: number;
  name: string;
  label: string;
}

export interface ClashBan {
  ban: number | null;
  banName: string;
  students: ClashStudent[];
}

export interface GivenNameClash {
  given: string;
  clash: number;
  identical: boolean;
  bans: ClashBan[];
  ids: number[];
}

export type SpreadCell = [boys: number, girls: number, total: number];

export interface PrevClassSpreadRow {
  prevClass: number | null;
  prevClassLabel: string;
  cells: SpreadCell[];
}

export interface PrevClassSpreadTable {
  rows: PrevClassSpreadRow[];
  totals: SpreadCell[];
}

export const UNASSIGNED = '미배정';

const koCollator = new Intl.Collator('ko', { numeric: true });

/** The number of classes of a configuration, as a usable count (0 when unusable). */
export function classCountOf(config: Pick<BanConfig, 'classCount'>): number {
  const k = Math.floor(Number(config.classCount));
  return Number.isFinite(k) && k > 0 ? k : 0;
}

/** "<previous class name or number>-<order>", with "-" for what is missing. */
export function prevClassOrderLabel(
  s: Pick<EngineStudent, 'prevClassName' | 'prevClass' | 'prevClassOrder'>,
): string {
  const cls = s.prevClassName ? s.prevClassName : s.prevClass != null ? String(s.prevClass) : '-';
  const order = s.prevClassOrder != null ? String(s.prevClassOrder) : '-';
  return `${cls}-${order}`;
}

/** A student as shown in check and warning texts: "<class>-<order> <name>". */
export function studentText(s: Pick<EngineStudent, 'prevClassName' | 'prevClass' | 'prevClassOrder' | 'name'>): string {
  return `${prevClassOrderLabel(s)} ${s.name}`;
}

/** A name with every white space removed, as names are compared. */
export function compactName(name: string): string {
  return name.replace(/\s/gu, '');
}

function banNameOf(ban: number | null, config: NamingConfig): string {
  return ban === null ? UNASSIGNED : className(ban, config);
}

/** "<name>:<class name>" or "<name>:미배정". */
function classText(s: EngineStudent, mapping: StudentToBan, config: NamingConfig): string {
  return `${s.name}:${banNameOf(classOf(mapping, s.id), config)}`;
}

function round1(x: number): number {
  return Math.round(x * 10) / 10;
}

function mean(values: number[]): number | null {
  if (values.length === 0) return null;
  let sum = 0;
  for (const v of values) sum += v;
  return sum / values.length;
}

/** Failing rows first, otherwise in the order built. */
function failingFirst(rows: CheckRow[]): CheckRow[] {
  return [...rows.filter((r) => !r.ok), ...rows.filter((r) => r.ok)];
}

export function classSummaryTable(
  students: readonly EngineStudent[],
  mapping: StudentToBan,
  config: NamingConfig,
): { rows: ClassSummaryRow[]; totals: ClassSummaryTotals } {
  const k = classCountOf(config);
  const byBan = new Map<number, EngineStudent[]>();
  for (const s of students) {
    const ban = classOf(mapping, s.id);
    if (ban === null) continue;
    let list = byBan.get(ban);
    if (!list) byBan.set(ban, (list = []));
    list.push(s);
  }
  const rows: ClassSummaryRow[] = [];
  const birthMeans: number[] = [];
  const totals: ClassSummaryTotals = {
    m: 0, f: 0, total: 0, mReal: 0, fReal: 0, totalReal: 0, e1: 0, e2: 0, e3: 0, eSum: 0,
    e1Pts: 0, e2Pts: 0, ePts: 0, transferM: 0, transferF: 0, overQuota: 0, avgReal: null, avgBirth: null,
  };
  const classAverages: number[] = [];
  for (let ban = 1; ban <= k; ban++) {
    const inBan = byBan.get(ban) ?? [];
    const regular = inBan.filter(isRegular);
    const names = (list: EngineStudent[]) => list.map((s) => s.name).join(', ');
    const scores = regular.map((s) => s.scoreTotal).filter((v): v is number => typeof v === 'number' && Number.isFinite(v));
    const births = regular.map((s) => birthDayNumber(s.birth)).filter((v): v is number => v !== null);
    const avgScore = mean(scores);
    const avgBirthDay = mean(births);
    const count = (pred: (s: EngineStudent) => boolean) => regular.filter(pred).length;
    const row: ClassSummaryRow = {
      ban,
      banName: className(ban, config),
      m: inBan.filter((s) => s.gender === 'M').length,
      f: inBan.filter((s) => s.gender === 'F').length,
      total: inBan.length,
      transferMaleNames: names(inBan.filter((s) => isTransferring(s) && s.gender === 'M')),
      transferFemaleNames: names(inBan.filter((s) => isTransferring(s) && s.gender === 'F')),
      overQuotaNames: names(inBan.filter(isOverQuota)),
      mReal: count((s) => s.gender === 'M'),
      fReal: count((s) => s.gender === 'F'),
      totalReal: regular.length,
      avgReal: avgScore === null ? null : round1(avgScore),
      avgBirth: avgBirthDay === null ? null : dayNumberText(avgBirthDay),
      e1: count((s) => s.guideScore > 0),
      e2: count((s) => s.studyScore > 0),
      e3: count((s) => s.specialEdu),
      eSum: 0,
      e1High: count((s) => s.guideScore >= 3),
      e1Mid: count((s) => s.guideScore === 2),
      e1Low: count((s) => s.guideScore === 1),
      e2High: count((s) => s.studyScore >= 3),
      e2Mid: count((s) => s.studyScore === 2),
      e2Low: count((s) => s.studyScore === 1),
      e1Pts: regular.reduce((sum, s) => sum + Math.max(0, Math.min(s.guideScore, 3)), 0),
      e2Pts: regular.reduce((sum, s) => sum + Math.max(0, Math.min(s.studyScore, 3)), 0),
      ePts: 0,
    };
    row.eSum = row.e1 + row.e2 + row.e3;
    row.ePts = row.e1Pts + row.e2Pts + row.e3;
    rows.push(row);

    totals.m += row.m;
    totals.f += row.f;
    totals.total += row.total;
    totals.mReal += row.mReal;
    totals.fReal += row.fReal;
    totals.totalReal += row.totalReal;
    totals.e1 += row.e1;
    totals.e2 += row.e2;
    totals.e3 += row.e3;
    totals.eSum += row.eSum;
    totals.e1Pts += row.e1Pts;
    totals.e2Pts += row.e2Pts;
    totals.ePts += row.ePts;
    totals.transferM += inBan.filter((s) => isTransferring(s) && s.gender === 'M').length;
    totals.transferF += inBan.filter((s) => isTransferring(s) && s.gender === 'F').length;
    totals.overQuota += inBan.filter(isOverQuota).length;
    if (row.avgReal !== null) classAverages.push(row.avgReal);
    if (avgBirthDay !== null) birthMeans.push(avgBirthDay);
  }
  const avgOfAverages = mean(classAverages);
  totals.avgReal = avgOfAverages === null ? null : round1(avgOfAverages);
  const avgOfBirths = mean(birthMeans);
  totals.avgBirth = avgOfBirths === null ? null : dayNumberText(avgOfBirths);
  return { rows, totals };
}

function requestChecks(
  students: readonly EngineStudent[],
  mapping: StudentToBan,
  config: NamingConfig,
  key: 'sameBanIds' | 'diffBanIds',
): CheckRow[] {
  const byId = new Map(students.map((s) => [s.id, s]));
  const rows: CheckRow[] = [];
  for (const s of students) {
    // A request to oneself or repeated ids carry nothing to check.
    const partners = [...new Set(s[key])]
      .filter((id) => id !== s.id)
      .map((id) => byId.get(id))
      .filter((p): p is EngineStudent => p !== undefined);
    if (partners.length === 0) continue;
    const ban = classOf(mapping, s.id);
    const ok =
      ban !== null &&
      (key === 'sameBanIds'
        ? partners.every((p) => classOf(mapping, p.id) === ban)
        : partners.every((p) => classOf(mapping, p.id) !== ban));
    const parts = partners.map((p) => ({ id: p.id, text: classText(p, mapping, config) }));
    rows.push({
      ok,
      subject: `${s.name}(${banNameOf(ban, config)})`,
      subjectId: s.id,
      detail: parts.map((p) => p.text).join(', '),
      parts,
      ids: [s.id, ...partners.map((p) => p.id)],
    });
  }
  return failingFirst(rows);
}

/** One row per student with same-class requests: do they all share its class? */
export function sameRequestChecks(
  students: readonly EngineStudent[],
  mapping: StudentToBan,
  config: NamingConfig,
): CheckRow[] {
  return requestChecks(students, mapping, config, 'sameBanIds');
}

/** One row per student with different-class requests: does none share its class? */
export function diffRequestChecks(
  students: readonly EngineStudent[],
  mapping: StudentToBan,
  config: NamingConfig,
): CheckRow[] {
  return requestChecks(students, mapping, config, 'diffBanIds');
}

/**
 * Distinct units per class: a student's unit is its root in `roots` or the
 * student itself. Students without a class add a unit but no class entry.
 */
export function unitsPerClass(
  students: readonly Pick<EngineStudent, 'id'>[],
  mapping: StudentToBan,
  roots: ReadonlyMap<number, number>,
): { perBan: Map<number, number>; units: number } {
  const all = new Set<number>();
  const perBanSets = new Map<number, Set<number>>();
  for (const s of students) {
    const unit = roots.get(s.id) ?? s.id;
    all.add(unit);
    const ban = classOf(mapping, s.id);
    if (ban === null) continue;
    let set = perBanSets.get(ban);
    if (!set) perBanSets.set(ban, (set = new Set()));
    set.add(unit);
  }
  const perBan = new Map<number, number>();
  for (const [ban, set] of perBanSets) perBan.set(ban, set.size);
  return { perBan, units: all.size };
}

function maxPerBan(perBan: Map<number, number>): number {
  let max = 0;
  for (const v of perBan.values()) max = Math.max(max, v);
  return max;
}

/** One row per name held by two or more students: are they in different classes? */
export function sameNameChecks(
  students: readonly EngineStudent[],
  mapping: StudentToBan,
  config: NamingConfig,
): CheckRow[] {
  const k = classCountOf(config);
  const roots = sameClassRoots(students);
  const byName = new Map<string, EngineStudent[]>();
  for (const s of students) {
    const name = compactName(s.name);
    let list = byName.get(name);
    if (!list) byName.set(name, (list = []));
    list.push(s);
  }
  const rows: CheckRow[] = [];
  for (const [name, group] of byName) {
    if (group.length < 2) continue;
    const { perBan, units } = unitsPerClass(group, mapping, roots);
    let subject = `${name} ${group.length}명`;
    if (units < group.length) subject += ' (같은반 요청으로 묶인 학생은 같은 반 허용)';
    if (units > k) subject += ` (반이 ${k}개라 최대 ${k}명까지만 분리됩니다)`;
    const parts = group.map((s) => ({ id: s.id, text: `${prevClassOrderLabel(s)} ${classText(s, mapping, config)}` }));
    rows.push({
      ok: maxPerBan(perBan) <= 1,
      subject,
      subjectId: group[0].id,
      detail: parts.map((p) => p.text).join(', '),
      parts,
      ids: group.map((s) => s.id),
    });
  }
  return failingFirst(rows);
}

/** One row per group of two or more regular students: are they spread evenly? */
export function groupSpreadChecks(
  students: readonly EngineStudent[],
  groups: readonly BanGroup[],
  mapping: StudentToBan,
  config: NamingConfig,
): CheckRow[] {
  const k = classCountOf(config);
  const regular = students.filter(isRegular);
  const regularById = new Map(regular.map((s) => [s.id, s]));
  const roots = sameClassRoots(regular);
  const noRoots = new Map<number, number>();
  const rows: CheckRow[] = [];
  for (const group of groups) {
    const members = [...new Set(group.memberIds)]
      .map((id) => regularById.get(id))
      .filter((s): s is EngineStudent => s !== undefined);
    if (members.length < 2) continue;
    const { perBan, units } = unitsPerClass(members, mapping, isAutoGroup(group.groupCode) ? roots : noRoots);
    const cap = Math.ceil(units / Math.max(1, k));
    const parts = members.map((s) => ({ id: s.id, text: classText(s, mapping, config) }));
    rows.push({
      ok: maxPerBan(perBan) <= cap,
      subject: group.groupCode,
      subjectId: null,
      detail: parts.map((p) => p.text).join(', '),
      parts,
      ids: members.map((s) => s.id),
    });
  }
  return failingFirst(rows);
}

/** Students sharing a given name (the last two characters), per class. */
export function givenNameClashes(
  students: readonly EngineStudent[],
  mapping: StudentToBan,
  config: NamingConfig,
): GivenNameClash[] {
  const byGiven = new Map<string, EngineStudent[]>();
  for (const s of students) {
    const chars = Array.from(compactName(s.name));
    if (chars.length < 2) continue;
    const given = chars.slice(-2).join('');
    let list = byGiven.get(given);
    if (!list) byGiven.set(given, (list = []));
    list.push(s);
  }
  const records: GivenNameClash[] = [];
  for (const [given, group] of byGiven) {
    if (group.length < 2) continue;
    const perBan = new Map<number | null, EngineStudent[]>();
    for (const s of group) {
      const ban = classOf(mapping, s.id);
      let list = perBan.get(ban);
      if (!list) perBan.set(ban, (list = []));
      list.push(s);
    }
    let clash = 0;
    for (const [ban, list] of perBan) if (ban !== null && list.length > 1) clash += list.length - 1;
    const bans: ClashBan[] = [...perBan.entries()]
      .sort(([a], [b]) => (a === null ? 1 : b === null ? -1 : a - b))
      .map(([ban, list]) => ({
        ban,
        banName: banNameOf(ban, config),
        students: [...list]
          .sort((a, b) => koCollator.compare(a.name, b.name))
          .map((s) => ({ id: s.id, name: s.name, label: prevClassOrderLabel(s) })),
      }));
    const first = compactName(group[0].name);
    records.push({
      given,
      clash,
      identical: group.every((s) => compactName(s.name) === first),
      bans,
      ids: group.map((s) => s.id),
    });
  }
  return records.sort(
    (a, b) => b.clash - a.clash || b.ids.length - a.ids.length || koCollator.compare(a.given, b.given),
  );
}

/** Regular students of each previous class per new class: [boys, girls, total]. */
export function prevClassSpreadTable(
  students: readonly EngineStudent[],
  mapping: StudentToBan,
  config: Pick<BanConfig, 'classCount'>,
): PrevClassSpreadTable {
  const k = classCountOf(config);
  const emptyCells = (): SpreadCell[] => Array.from({ length: k }, () => [0, 0, 0] as SpreadCell);
  const rowsByPrev = new Map<number | null, PrevClassSpreadRow>();
  const totals = emptyCells();
  for (const s of students) {
    if (!isRegular(s)) continue;
    let row = rowsByPrev.get(s.prevClass);
    if (!row) {
      row = {
        prevClass: s.prevClass,
        prevClassLabel: s.prevClassName ? s.prevClassName : s.prevClass != null ? String(s.prevClass) : '-',
        cells: emptyCells(),
      };
      rowsByPrev.set(s.prevClass, row);
    }
    const ban = classOf(mapping, s.id);
    if (ban === null || !Number.isInteger(ban) || ban < 1 || ban > k) continue;
    for (const cells of [row.cells, totals]) {
      const cell = cells[ban - 1];
      if (s.gender === 'F') cell[1]++;
      else cell[0]++;
      cell[2]++;
    }
  }
  const rows = [...rowsByPrev.values()].sort((a, b) => (a.prevClass ?? 0) - (b.prevClass ?? 0));
  return { rows, totals };
}

type OrderStudent = Pick<EngineStudent, 'id' | 'name' | 'birth'>;

function codeUnitCompare(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

/** Comparator of the numbering order within a class; unknown orders keep roster order. */
export function classOrderComparator(order: string): (a: OrderStudent, b: OrderStudent) => number {
  const byId = (a: OrderStudent, b: OrderStudent) => a.id - b.id;
  const birth = (s: OrderStudent) => s.birth ?? '';
  switch (order) {
    case 'ASC':
      return (a, b) => codeUnitCompare(a.name, b.name) || byId(a, b);
    case 'DESC':
      return (a, b) => codeUnitCompare(b.name, a.name) || byId(a, b);
    case 'BOD_ASC':
      return (a, b) => codeUnitCompare(birth(a), birth(b)) || codeUnitCompare(a.name, b.name) || byId(a, b);
    case 'BOD_DESC':
      return (a, b) => codeUnitCompare(birth(b), birth(a)) || codeUnitCompare(b.name, a.name) || byId(a, b);
    default:
      return () => 0;
  }
}

/** The number of each regular student within its new class (배정번호). */
export function classOrderNumbers(
  students: readonly EngineStudent[],
  mapping: StudentToBan,
  config: NumberingConfig,
): Map<number, number> {
  const k = classCountOf(config);
  const numbers = new Map<number, number>();
  for (let ban = 1; ban <= k; ban++) {
    const inBan = students.filter((s) => isRegular(s) && classOf(mapping, s.id) === ban);
    let ordered: EngineStudent[];
    if (config.genderDistinct === true) {
      const firstGender = config.seqType === 'F' ? 'F' : 'M';
      const sorted = (gender: 'M' | 'F') =>
        inBan
          .filter((s) => s.gender === gender)
          .sort(classOrderComparator(gender === 'M' ? config.maleOrder : config.femaleOrder));
      ordered = [...sorted(firstGender), ...sorted(firstGender === 'F' ? 'M' : 'F')];
    } else {
      ordered = [...inBan].sort(classOrderComparator(config.allOrder));
    }
    ordered.forEach((s, i) => numbers.set(s.id, i + 1));
  }
  return numbers;
}
