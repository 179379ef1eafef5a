// Applying the assignment columns of a workbook (a returned homeroom file, or
// an uploaded roster that carries them) onto the matched stored students. A
// returned file's snapshot tells which cells the teacher changed: only those
// are written, so edits made on screen after handing out stay.
import type { Student, StudentUpsert } from '../api/types';
import { applyRequestDirection, missingEqualNotes } from '../engine/preflight';
import type { DistSnapshot, RosterImport, RosterRow } from '../sheets/import';
import type { RelationItem, RosterKey } from '../sheets/schema';
import type { RosterClient } from './client';
import { classOrderKey, classOrderText, noSpace, oneCharDiffers, prevClassLabel, rowClassLabel, sameName } from './merge';
import { dropRelationBackRefs, normalizeTwins } from './twins';
import { SPECIAL_EDU_DEFAULT_NOTE, toStudentUpsert } from './upsert';

interface RelationResolution {
  ids: number[];
  unresolved: string[];
  ambiguous: string[];
}

/** The school year and grade whose students a file may name. */
export interface RosterScope {
  schoolYear: number;
  grade: number;
}

/** A class as compared: digits without leading zeros, any other label as written. */
function normClass(cls: string): string {
  const t = cls.trim();
  return /^[0-9]+$/.test(t) ? String(Number(t)) : t;
}

function labelOf(s: Student): string {
  return normClass(prevClassLabel(s));
}

/** Only the students of the scope count (snapshot ids and tokens of other grades are ignored). */
function inScope(students: readonly Student[], scope: RosterScope | null | undefined): Student[] {
  return scope ? students.filter((s) => s.schoolYear === scope.schoolYear && s.grade === scope.grade) : [...students];
}

/** The students of a scope looked up by id, class, class and order, and name: built once per list. */
interface RosterIndex {
  size: number;
  byId: Map<number, Student>;
  byLabel: Map<string, Student[]>;
  byKey: Map<string, Student[]>;
  byName: Map<string, Student[]>;
}

function push<K, V>(map: Map<K, V[]>, key: K, value: V): void {
  const list = map.get(key);
  if (list) list.push(value);
  else map.set(key, [value]);
}

const indexes = new WeakMap<readonly Student[], Map<string, RosterIndex>>();

/** The index of a list of students in a scope; the same list and scope give the same index. */
function rosterIndex(students: readonly Student[], scope: RosterScope | null | undefined): RosterIndex {
  const scopeKey = scope ? `${scope.schoolYear}/${scope.grade}` : '*';
  let perScope = indexes.get(students);
  if (!perScope) indexes.set(students, (perScope = new Map()));
  let index = perScope.get(scopeKey);
  // A list that grew or shrank since is indexed again.
  if (!index || index.size !== students.length) {
    index = { size: students.length, byId: new Map(), byLabel: new Map(), byKey: new Map(), byName: new Map() };
    for (const s of inScope(students, scope)) {
      index.byId.set(s.id, s);
      push(index.byLabel, labelOf(s), s);
      push(index.byKey, normKey(classOrderKey(s)), s);
      push(index.byName, noSpace(s.name), s);
    }
    perScope.set(scopeKey, index);
  }
  return index;
}

export function resolveRelationRefs(
  items: readonly RelationItem[],
  students: readonly Student[],
  ownId: number | null,
  options: { byToken: Record<string, number> | null; scope?: RosterScope | null },
): RelationResolution {
  const index = rosterIndex(students, options.scope);
  const byId = index.byId;
  const out: RelationResolution = { ids: [], unresolved: [], ambiguous: [] };
  const tokens = options.byToken ? Object.entries(options.byToken) : null;

  for (const item of items) {
    const cls = item.cls === null ? null : normClass(item.cls);
    let candidates: Student[] = [];
    let ambiguousText: string | null = null;
    if (tokens) {
      const fits = tokens.filter(([key]) => {
        const bar = key.indexOf('|');
        const place = key.slice(0, bar);
        const name = key.slice(bar + 1);
        if (cls !== null && item.order !== null && place !== `${cls}-${item.order}`) return false;
        if (item.name !== null && name !== noSpace(item.name)) return false;
        return true;
      });
      if (fits.length >= 2) {
        ambiguousText = `${item.raw} (${fits.map(([k]) => k.slice(0, k.indexOf('|'))).join(' / ')} 중 누구?)`;
      } else if (fits.length === 1) {
        const [key, id] = fits[0];
        const s = byId.get(id);
        const tokenName = key.slice(key.indexOf('|') + 1);
        if (s && (noSpace(s.name) === tokenName || oneCharDiffers(s.name, tokenName))) candidates = [s];
      } else if (cls !== null && item.order !== null && item.name !== null) {
        candidates = (index.byLabel.get(cls) ?? []).filter((s) => s.prevClassOrder === item.order && sameName(s.name, item.name));
      }
    } else if (cls !== null && item.order !== null) {
      const ofClass = index.byLabel.get(cls) ?? [];
      const atOrder = ofClass.filter((s) => s.prevClassOrder === item.order);
      if (item.name === null) candidates = atOrder;
      else {
        const named = atOrder.filter((s) => sameName(s.name, item.name));
        if (named.length > 0) candidates = named;
        else {
          const elsewhere = ofClass.filter((s) => sameName(s.name, item.name));
          if (atOrder.length > 0 && elsewhere.length > 0) {
            ambiguousText = `${item.raw} (지금 ${cls}-${item.order} 은 ${atOrder.map((s) => s.name).join('·')}, 같은 반 ${elsewhere
              .map((s) => `${classOrderText(s)} ${s.name}`)
              .join(' / ')} — 누구?)`;
          } else candidates = elsewhere;
        }
      }
    } else if (item.name !== null) {
      candidates = [...(index.byName.get(noSpace(item.name)) ?? [])];
    }
    if (ambiguousText !== null) {
      out.ambiguous.push(ambiguousText);
      continue;
    }
    const others = candidates.filter((s) => s.id !== ownId);
    if (others.length === 0 && candidates.length > 0) continue; // named only the student itself
    if (others.length === 1) {
      if (!out.ids.includes(others[0].id)) out.ids.push(others[0].id);
    } else if (others.length === 0) out.unresolved.push(item.raw);
    else out.ambiguous.push(`${item.raw} (${others.map(classOrderText).join(' / ')} 중 누구?)`);
  }
  return out;
}

interface DistMatch {
  student: Student | null;
  why: string | null;
}

export function distributionMatcher(
  students: readonly Student[],
  imp: Pick<RosterImport, 'distSnapshot' | 'distAt' | 'rows'>,
  scope?: RosterScope | null,
): (row: RosterRow) => DistMatch {
  const index = rosterIndex(students, scope);
  const byId = index.byId;
  const snapshot: DistSnapshot | null = imp.distSnapshot;
  if (snapshot) {
    // The first entry of each place and name, as a search in entry order finds it.
    const entries = new Map<string, { id: number; e: DistSnapshot[string] }>();
    for (const [id, e] of Object.entries(snapshot)) {
      const k = `${normKey(e.no)}|${noSpace(e.name)}`;
      if (!entries.has(k)) entries.set(k, { id: Number(id), e });
    }
    return (row) => {
      const hit = entries.get(`${normKey(classOrderKey(row))}|${noSpace(row.name)}`);
      if (!hit) return { student: null, why: '배부한 파일에 없던 줄' };
      const s = byId.get(hit.id);
      if (!s) return { student: null, why: '배부한 뒤 명단에서 빠진 학생' };
      if (imp.distAt && s.createdAt > imp.distAt) {
        return {
          student: null,
          why: `배부한 뒤에 새로 넣은 학생(${classOrderText(s)} ${s.name})과 번호가 겹침 — 담임 파일을 새로 배부하세요`,
        };
      }
      if (sameName(s.name, hit.e.name)) return { student: s, why: null };
      if (normKey(classOrderKey(s)) === normKey(hit.e.no) && oneCharDiffers(s.name, hit.e.name)) return { student: s, why: null };
      return {
        student: null,
        why: `배부할 때 학생(${hit.e.no} ${hit.e.name})과 지금 학생(${classOrderText(s)} ${s.name})이 다름 — 담임 파일을 새로 배부하세요`,
      };
    };
  }
  const fileRows = new Map<string, number>();
  for (const r of imp.rows) {
    const k = `${normClass(rowClassLabel(r))}|${noSpace(r.name)}`;
    fileRows.set(k, (fileRows.get(k) ?? 0) + 1);
  }
  return (row) => {
    const atKey = index.byKey.get(normKey(classOrderKey(row))) ?? [];
    const named = atKey.filter((s) => sameName(s.name, row.name));
    if (named.length === 1) return { student: named[0], why: null };
    const label = normClass(rowClassLabel(row));
    const classMates = (index.byLabel.get(label) ?? []).filter((s) => sameName(s.name, row.name));
    const fileMates = fileRows.get(`${label}|${noSpace(row.name)}`) ?? 0;
    if (named.length === 0 && classMates.length === 1 && fileMates === 1) return { student: classMates[0], why: null };
    if (named.length > 1) return { student: null, why: '같은 반-번호·이름의 학생이 둘 이상 — 2단계에서 번호를 고친 뒤 다시 취합하세요' };
    if (atKey.length > 0) {
      return { student: null, why: `지금 그 번호는 ${atKey.map((s) => s.name).join('·')} — 명단이 바뀐 뒤라면 담임 파일을 새로 배부하세요` };
    }
    if (classMates.length > 1 || fileMates > 1) {
      return { student: null, why: '같은 반에 같은 이름이 여럿이라 누구인지 모름 — 담임 파일을 새로 배부하세요' };
    }
    return { student: null, why: null };
  };
}

/** A class-order key compared with numeric classes without leading zeros. */
function normKey(key: string): string {
  const dash = key.lastIndexOf('-');
  return dash < 0 ? key : `${normClass(key.slice(0, dash))}-${key.slice(dash + 1)}`;
}

export interface AssignSummary {
  rows: number;
  applied: number;
  confirmed: number;
  unmatched: string[];
  unresolved: string[];
  changed: number;
  needNotes: string[];
}

interface ApplyOptions {
  overwriteBlank: boolean;
  confirm: boolean;
  /** The working school year and grade (only its students are matched or named). */
  scope?: RosterScope | null;
}

const RELATION_LABELS = { twin: '쌍생아', sameBan: '같은반요청', diffBan: '다른반요청' } as const;
const SNAPSHOT_KEY: Partial<Record<RosterKey, string>> = {
  multiCulture: 'multiCulture', welfare: 'welfare', teacherChild: 'teacherChild', specialEdu: 'specialEdu',
  address: 'address', phone: 'phone', guideNote: 'guideNote', studyNote: 'studyNote', specialNote: 'specialNote',
  transfer: 'transfer', memo: 'memo', guide: 'guide', study: 'study', twin: 'twin', sameBan: 'same', diffBan: 'diff',
};

function sortedNoSpace(list: readonly string[]): string {
  return JSON.stringify(list.map((t) => noSpace(t)).sort());
}

export async function applyAssignInputs(
  client: RosterClient,
  students: readonly Student[],
  imp: RosterImport,
  options: ApplyOptions,
): Promise<AssignSummary> {
  const summary: AssignSummary = { rows: imp.rows.length, applied: 0, confirmed: 0, unmatched: [], unresolved: [], changed: 0, needNotes: [] };
  const match = distributionMatcher(students, imp, options.scope);
  const current = new Map(students.map((s) => [s.id, s]));
  const has = new Set(imp.columns);
  const snapshot = imp.distSnapshot;
  const candidates: number[] = [];
  const removedPairs: Array<[number, number]> = [];
  let twinUpkeep = false;

  for (const row of imp.rows) {
    const m = match(row);
    if (!m.student) {
      summary.unmatched.push(`${rowClassLabel(row)}-${row.prevClassOrder} ${row.name}${m.why ? ` (${m.why})` : ''}`);
      continue;
    }
    const stored = current.get(m.student.id) ?? m.student;
    const entry = snapshot ? (snapshot[String(stored.id)] as unknown as Record<string, unknown> | undefined) : undefined;
    const unchanged = (key: RosterKey, fileValue: unknown): boolean => {
      const sk = SNAPSHOT_KEY[key];
      if (!entry || !sk || !(sk in entry)) return false;
      if (key === 'twin' || key === 'sameBan' || key === 'diffBan') {
        return sortedNoSpace(fileValue as string[]) === sortedNoSpace((entry[sk] as string[] | undefined) ?? []);
      }
      return JSON.stringify(fileValue ?? null) === JSON.stringify(entry[sk] ?? null);
    };
    const base = toStudentUpsert(stored);
    const rec: StudentUpsert = { ...base };
    const rowLabel = `${row.sourceLine}행`;
    let problems = 0;

    for (const key of ['multiCulture', 'welfare', 'teacherChild', 'specialEdu'] as const) {
      if (!has.has(key)) continue;
      const v = row[key];
      if (unchanged(key, v)) continue;
      rec[key] = options.overwriteBlank ? v : base[key] || v;
    }
    const texts: Array<[RosterKey, keyof StudentUpsert, string | null]> = [
      ['address', 'address', row.address],
      ['phone', 'phone', row.phone],
      ['guideNote', 'guideNote', row.assign.guideNote],
      ['studyNote', 'studyNote', row.assign.studyNote],
      ['specialNote', 'specialNote', row.assign.specialNote],
      ['transfer', 'transferType', row.assign.transferType],
      ['memo', 'notes', row.assign.memo],
    ];
    for (const [key, field, v] of texts) {
      if (!has.has(key) || unchanged(key, v)) continue;
      if (v === null && !options.overwriteBlank) continue;
      (rec as unknown as Record<string, unknown>)[field] = v;
    }
    for (const [key, field, v] of [
      ['guide', 'guideScore', row.assign.guideScore],
      ['study', 'studyScore', row.assign.studyScore],
    ] as const) {
      if (!has.has(key) || unchanged(key, v)) continue;
      if (v === 0 && !options.overwriteBlank) continue;
      rec[field] = v;
    }
    const untouched = new Set<RosterKey>();
    const fields = { twin: 'twinIds', sameBan: 'sameBanIds', diffBan: 'diffBanIds' } as const;
    for (const key of ['twin', 'sameBan', 'diffBan'] as const) {
      if (!has.has(key)) {
        untouched.add(key);
        continue;
      }
      const items = row.assign[key];
      if (unchanged(key, items.map((i) => i.raw))) {
        untouched.add(key);
        continue;
      }
      if (items.length === 0) {
        if (options.overwriteBlank) rec[fields[key]] = [];
        continue;
      }
      const res = resolveRelationRefs(items, students, stored.id, { byToken: imp.distTokens, scope: options.scope });
      for (const raw of res.unresolved) {
        summary.unresolved.push(`${rowLabel} ${row.name}: ${RELATION_LABELS[key]} "${raw}" 를 찾지 못해 이 칸은 반영하지 않았고 확정하지 않았습니다`);
      }
      for (const text of res.ambiguous) {
        summary.unresolved.push(`${rowLabel} ${row.name}: ${RELATION_LABELS[key]} ${text} — 이 칸은 반영하지 않았고 확정하지 않았습니다`);
      }
      problems += res.unresolved.length + res.ambiguous.length;
      if (res.unresolved.length + res.ambiguous.length === 0) rec[fields[key]] = res.ids;
    }

    // Twins taken away in the file lose the requests they brought.
    const gone = base.twinIds.filter((id) => !rec.twinIds.includes(id));
    if (gone.length > 0) {
      if (untouched.has('sameBan')) rec.sameBanIds = rec.sameBanIds.filter((id) => !gone.includes(id));
      if (untouched.has('diffBan')) rec.diffBanIds = rec.diffBanIds.filter((id) => !gone.includes(id));
      for (const t of gone) removedPairs.push([stored.id, t]);
    }
    if (base.twinIds.length > 0 || rec.twinIds.length > 0) {
      twinUpkeep = true;
      for (const t of rec.twinIds) {
        // The pair's default (different-class) request is held by the twin with
        // the smaller id; the twin normalisation below puts it there, so the
        // other twin does not get one only to lose it again.
        if (t < stored.id && !rec.sameBanIds.includes(t) && !rec.diffBanIds.includes(t)) continue;
        const dir = rec.sameBanIds.includes(t) ? 'same' : 'diff';
        ({ sameBanIds: rec.sameBanIds, diffBanIds: rec.diffBanIds } = applyRequestDirection([t], rec.sameBanIds, rec.diffBanIds, dir));
      }
    }

    if (rec.specialEdu && (rec.specialNote === null || rec.specialNote.trim() === '')) rec.specialNote = SPECIAL_EDU_DEFAULT_NOTE;
    if (!rec.specialEdu && rec.specialNote === SPECIAL_EDU_DEFAULT_NOTE) rec.specialNote = null;

    const missing = missingEqualNotes(rec);
    if (missing.length > 0 || problems > 0) rec.confirmed = false;
    if (JSON.stringify(rec) !== JSON.stringify(base)) {
      const saved = await client.studentsUpdate(stored.id, rec);
      current.set(stored.id, saved);
      summary.changed++;
    }
    summary.applied++;
    if (missing.length > 0) {
      summary.needNotes.push(`${rowClassLabel(row)}-${row.prevClassOrder} ${row.name} (${missing.join('·')})`);
    } else if (problems === 0 && !(current.get(stored.id) ?? stored).confirmed) {
      // Only students not confirmed yet: confirming again would change nothing but their time stamp.
      candidates.push(stored.id);
    }
  }

  if (twinUpkeep && students.length > 0) {
    const { schoolYear, grade } = students[0];
    await dropRelationBackRefs(client, schoolYear, grade, removedPairs);
    await normalizeTwins(client, schoolYear, grade);
  }
  if (options.confirm && candidates.length > 0) summary.confirmed = await client.studentsSetConfirmed(candidates, true);
  return summary;
}
