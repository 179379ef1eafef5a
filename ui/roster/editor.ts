// What the student editor decides: the working copy and its edits, the save
// checks in their order, and the chain of commands a save sends. The dialog
// itself only shows the copy and wires these functions to its controls.
import type { Student, StudentUpsert } from '../api/types';
import { applyRequestDirection, missingEqualNotes, requestDirectionOf, type RequestDirection } from '../engine/preflight';
import { koCollator } from '../sheets';
import type { RosterClient } from './client';
import { syncAutoGroups } from './autoGroups';
import { classOrderText } from './merge';
import { dropRelationBackRefs, normalizeTwins } from './twins';
import { SPECIAL_EDU_DEFAULT_NOTE, toStudentUpsert } from './upsert';

/** The fields whose change takes a confirmed student out of the next run's input. */
const assignmentKeyFields = [
  'name', 'gender', 'prevClassNo', 'prevClassOrder', 'twinIds', 'sameBanIds', 'diffBanIds',
  'guideScore', 'studyScore', 'specialEdu', 'transferType', 'multiCulture', 'welfare', 'teacherChild',
] as const satisfies readonly (keyof StudentUpsert)[];

function keyFieldsDiffer(a: StudentUpsert, b: StudentUpsert): boolean {
  return assignmentKeyFields.some((k) => JSON.stringify(a[k]) !== JSON.stringify(b[k]));
}

type ClassOf = Pick<Student, 'prevClassName' | 'prevClassNo'>;

/** A student's class as shown: its name, else its number, else "-". */
export function editorClassLabel(s: ClassOf): string {
  if (s.prevClassName !== null && s.prevClassName !== undefined) return s.prevClassName;
  return s.prevClassNo === null || s.prevClassNo === undefined ? '-' : String(s.prevClassNo);
}

/** The value of the class select of a working copy ("" when it has no class). */
export function classSelectValue(s: ClassOf): string {
  if (s.prevClassName !== null && s.prevClassName !== undefined) return s.prevClassName;
  return s.prevClassNo === null || s.prevClassNo === undefined ? '' : String(s.prevClassNo);
}

export interface ClassEntry {
  label: string;
  prevClassNo: number | null;
  prevClassName: string | null;
}

/** The classes of a roster, by class number and then label; each as its first student writes it. */
export function classList(all: readonly Student[]): ClassEntry[] {
  const first = new Map<string, Student>();
  for (const s of all) {
    const label = editorClassLabel(s);
    const had = first.get(label);
    if (!had || (s.prevClassOrder ?? 0) < (had.prevClassOrder ?? 0)) first.set(label, s);
  }
  return [...first]
    .map(([label, s]) => ({ label, prevClassNo: s.prevClassNo, prevClassName: s.prevClassName }))
    .sort((a, b) => (a.prevClassNo ?? 0) - (b.prevClassNo ?? 0) || koCollator.compare(a.label, b.label));
}

/** "3-12:김하늘, 4-1:박서준": the listed students of an id list, unknown ids left out. */
export function relationLabel(ids: readonly number[], all: readonly Student[]): string {
  const byId = new Map(all.map((s) => [s.id, s]));
  return ids
    .map((id) => byId.get(id))
    .filter((s): s is Student => s !== undefined)
    .map((s) => `${classOrderText(s)}:${s.name}`)
    .join(', ');
}

/** Locked: a confirmed student opened outside direct-save mode. */
export function isLockedAtOpen(student: Pick<Student, 'confirmed'>, directSave: boolean): boolean {
  return student.confirmed && !directSave;
}

// ---------------------------------------------------------------------------
// Edits of the working copy

/** Sets a class from the class list: number and name together. */
export function withClass(work: StudentUpsert, entry: ClassEntry): StudentUpsert {
  return { ...work, prevClassNo: entry.prevClassNo, prevClassName: entry.prevClassName };
}

/** A level of 균등1 or 균등2; level 0 also clears its note. */
export function withLevel(work: StudentUpsert, which: 'guide' | 'study', level: number): StudentUpsert {
  return which === 'guide'
    ? { ...work, guideScore: level, guideNote: level === 0 ? null : work.guideNote }
    : { ...work, studyScore: level, studyNote: level === 0 ? null : work.studyNote };
}

/** 균등3: off also clears its note. */
export function withSpecialEdu(work: StudentUpsert, on: boolean): StudentUpsert {
  return { ...work, specialEdu: on, specialNote: on ? work.specialNote : null };
}

/** A text input's value: emptied means no value. */
export function textValue(input: string): string | null {
  return input === '' ? null : input;
}

/** The special-education note as the input shows it: the roster's default note reads as empty. */
export function specialNoteShown(note: string | null): string {
  return note === null || note === SPECIAL_EDU_DEFAULT_NOTE ? '' : note;
}

export function isBlankNote(note: string | null | undefined): boolean {
  return note === null || note === undefined || note.trim() === '';
}

/** The twin rule of a working copy: same class only when every twin is requested there. */
export function twinRule(work: Pick<StudentUpsert, 'twinIds' | 'sameBanIds'>): RequestDirection {
  return requestDirectionOf(work.twinIds, work.sameBanIds);
}

/** Moves every twin into the request list of the chosen rule. */
export function withTwinRule(work: StudentUpsert, rule: RequestDirection): StudentUpsert {
  return { ...work, ...applyRequestDirection(work.twinIds, work.sameBanIds, work.diffBanIds, rule) };
}

export type PickerKind = 'twin' | 'same' | 'diff' | 'group';

/** The picker's choice written into the working copy. */
export function withPicked(work: StudentUpsert, kind: Exclude<PickerKind, 'group'>, ids: readonly number[]): StudentUpsert {
  if (kind === 'same') return { ...work, sameBanIds: [...ids] };
  if (kind === 'diff') return { ...work, diffBanIds: [...ids] };
  const rule = twinRule(work);
  const removed = work.twinIds.filter((id) => !ids.includes(id));
  const same = work.sameBanIds.filter((id) => !removed.includes(id));
  const diff = work.diffBanIds.filter((id) => !removed.includes(id));
  return { ...work, twinIds: [...ids], ...applyRequestDirection(ids, same, diff, rule) };
}

// ---------------------------------------------------------------------------
// Saving

/** The message of the first failed save check, or null when the copy may be sent. */
export function saveCheckMessage(work: StudentUpsert, selfId: number, all: readonly Student[]): string | null {
  const missing = missingEqualNotes(work);
  if (missing.length > 0) {
    let text = `${missing.join('·')} 참고사항을 입력하세요 — 새 담임이 아이를 이해하는 데 꼭 필요합니다`;
    if (missing.includes('균등3 특수교육')) text += ' (균등3 은 "특수교육" 말고 필요한 지원을 적어 주세요)';
    return text;
  }
  if (work.prevClassOrder === null || work.prevClassOrder < 1) return '현재학급내번호를 1 이상으로 입력하세요';
  const cls = classSelectValue(work);
  const taken = all.find((s) => s.id !== selfId && editorClassLabel(s) === cls && s.prevClassOrder === work.prevClassOrder);
  if (taken) return `${cls}반 ${work.prevClassOrder}번은 이미 ${taken.name} 학생입니다 — 번호를 확인하세요`;
  return null;
}

export interface SavePlan {
  /** The record sent with `students_update`. */
  record: StudentUpsert;
  /** A confirmed student whose assignment fields changed in direct-save mode. */
  unconfirm: boolean;
  /** (this student, former twin) pairs whose back references go. */
  dropPairs: Array<[number, number]>;
  normalizeTwins: boolean;
  syncGroups: boolean;
}

const groupFlags = ['specialEdu', 'multiCulture', 'welfare', 'teacherChild'] as const;
const levelTexts = ['engLevel', 'vietLevel'] as const;

export function planSave(stored: Student, work: StudentUpsert, directSave: boolean): SavePlan {
  const before = toStudentUpsert(stored);
  const unconfirm = directSave && stored.confirmed && keyFieldsDiffer(before, work);
  return {
    record: unconfirm ? { ...work, confirmed: false } : work,
    unconfirm,
    dropPairs: stored.twinIds.filter((t) => !work.twinIds.includes(t)).map((t): [number, number] => [stored.id, t]),
    normalizeTwins: stored.twinIds.length > 0 || work.twinIds.length > 0,
    syncGroups:
      groupFlags.some((k) => before[k] !== work[k]) || levelTexts.some((k) => (before[k] ?? '') !== (work[k] ?? '')),
  };
}

type SaveStep = 'update' | 'backRefs' | 'twins' | 'groups';

const stepLabels: Record<SaveStep, string> = {
  update: '학생 정보 저장',
  backRefs: '뺀 쌍생아의 목록에서 이 학생 지우기',
  twins: '쌍생아 요청 맞추기',
  groups: '비중복 그룹(자동) 갱신',
};

export interface SaveOutcome {
  /** The steps that went through, in order. */
  done: SaveStep[];
  /** The step that failed and the steps it left unsent. */
  failed: { step: SaveStep; error: unknown; left: SaveStep[] } | null;
  saved: Student | null;
}

/** Sends a planned save, one command after the other, stopping at the first failure. */
export async function runSave(
  client: RosterClient,
  stored: Student,
  plan: SavePlan,
): Promise<SaveOutcome> {
  const steps: Array<[SaveStep, () => Promise<unknown>]> = [];
  let saved: Student | null = null;
  steps.push(['update', async () => (saved = await client.studentsUpdate(stored.id, plan.record))]);
  if (plan.dropPairs.length > 0) {
    steps.push(['backRefs', () => dropRelationBackRefs(client, stored.schoolYear, stored.grade, plan.dropPairs)]);
  }
  if (plan.normalizeTwins) steps.push(['twins', () => normalizeTwins(client, stored.schoolYear, stored.grade)]);
  if (plan.syncGroups) steps.push(['groups', () => syncAutoGroups(client, stored.schoolYear, stored.grade)]);
  const done: SaveStep[] = [];
  for (let i = 0; i < steps.length; i++) {
    const [step, run] = steps[i];
    try {
      await run();
    } catch (error) {
      return { done, failed: { step, error, left: steps.slice(i + 1).map(([s]) => s) }, saved };
    }
    done.push(step);
  }
  return { done, failed: null, saved };
}

/** The toast of a completed save. */
export function savedToast(plan: SavePlan): { kind: 'ok' | 'info'; text: string } {
  return plan.unconfirm
    ? { kind: 'info', text: '저장했습니다 — 배정 정보가 바뀌어 2단계 입력확정에서 이 학생의 확정을 해제했습니다' }
    : { kind: 'ok', text: '저장했습니다' };
}

/**
 * What a save that failed after the student was stored says: what is stored
 * and what is not. Null when nothing was stored (the failure itself is shown).
 */
export function partialSaveText(outcome: SaveOutcome, errorMessage: string): string | null {
  if (!outcome.failed || outcome.done.length === 0) return null;
  const notDone = [outcome.failed.step, ...outcome.failed.left].map((s) => stepLabels[s]);
  return (
    `일부만 저장됐습니다 — 된 것: ${outcome.done.map((s) => stepLabels[s]).join(', ')}. ` +
    `안 된 것: ${notDone.join(', ')} (${errorMessage}). 다시 [저장]을 누르면 안 된 것을 마저 합니다.`
  );
}
