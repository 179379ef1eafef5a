// Rows of the automatic engine: students keyed by an upload number, with the
// equal-distribution attributes carried as short reason texts.

import type { BanGroup } from '../../api/types';
import type { EngineStudent } from '../input';

export interface LegacyStudent {
  id: number;
  uploadNo: string;
  name: string;
  gender: 'M' | 'F';
  address: string | null;
  /** Previous class number as text; "0" when there is none. */
  curBan: string;
  /** Order number in the previous class; the id when there is none. */
  curClassorder: number;
  /** Score; 0 when absent. */
  gradeSeq: number;
  birthDt: string | null;
  /** Behaviour guidance (균등1). */
  reason1: string | null;
  /** Learning support (균등2). */
  reason2: string | null;
  /** Special education (균등3). */
  reason3: string | null;
  /** Transfer type of a transferring or over-quota student. */
  reason4: string | null;
  /** Same-class partners as "<uploadNo>:<name>" joined by ", "; null without any. */
  reqSameText: string | null;
  /** Same-class partners' labels, the structured form of `reqSameText`. */
  reqSameLabels: string[];
  sameBanNos: string[];
  diffBanNos: string[];
  /** Rank within previous class and gender; set by the engine's preparation. */
  udval2: number;
}

export interface LegacyGroup {
  groupid: string;
  memberNos: string[];
}

/** "<prevClass>-<prevClassOrder>" when both are known, otherwise "0-<id>". */
export function uploadNoOf(student: Pick<EngineStudent, 'id' | 'prevClass' | 'prevClassOrder'>): string {
  if (student.prevClass != null && student.prevClassOrder != null) {
    return `${student.prevClass}-${student.prevClassOrder}`;
  }
  return `0-${student.id}`;
}

/** Label that requests name a student by. */
export function labelOf(student: Pick<LegacyStudent, 'uploadNo' | 'name'>): string {
  return `${student.uploadNo}:${student.name}`;
}

export function isBlank(text: string | null | undefined): boolean {
  return text == null || text.trim() === '';
}

/** "<score>.<note>", "<score>", or null when the score is 0 or less. */
export function reasonText(score: number | null | undefined, note: string | null | undefined): string | null {
  if (score == null || !(score > 0)) return null;
  return typeof note === 'string' && note !== '' ? `${score}.${note}` : String(score);
}

/** Points of a reason text: its first character as a decimal digit, 0 otherwise. */
export function reasonPoints(text: string | null | undefined): number {
  if (!text) return 0;
  const c = text.charCodeAt(0) - 48;
  return c >= 0 && c <= 9 ? c : 0;
}

/** Engine rows of the students that are not excluded, in input order. */
export function toLegacyStudents(rows: readonly EngineStudent[]): LegacyStudent[] {
  const present = rows.filter((r) => !r.excluded);
  const byId = new Map<number, EngineStudent>();
  for (const r of present) if (!byId.has(r.id)) byId.set(r.id, r);
  // A request names a student of the input who is not excluded; a student
  // naming itself is dropped as well.
  const partners = (self: number, ids: readonly number[]) =>
    ids.filter((id) => id !== self && byId.has(id)).map((id) => byId.get(id)!);
  return present.map((r) => {
    const same = partners(r.id, r.sameBanIds);
    const diff = partners(r.id, r.diffBanIds);
    const sameLabels = same.map((p) => `${uploadNoOf(p)}:${p.name}`);
    return {
      id: r.id,
      uploadNo: uploadNoOf(r),
      name: r.name,
      gender: r.gender === 'M' ? 'M' : 'F',
      address: r.address,
      curBan: r.prevClass != null ? String(r.prevClass) : '0',
      curClassorder: r.prevClassOrder ?? r.id,
      gradeSeq: r.scoreTotal ?? 0,
      birthDt: r.birth,
      reason1: reasonText(r.guideScore, r.guideNote),
      reason2: reasonText(r.studyScore, r.studyNote),
      reason3: r.specialEdu ? `1.${r.specialNote != null && r.specialNote !== '' ? r.specialNote : '특수교육'}` : null,
      reason4: isBlank(r.transferType) ? null : r.transferType,
      reqSameText: sameLabels.length > 0 ? sameLabels.join(', ') : null,
      reqSameLabels: sameLabels,
      sameBanNos: same.map(uploadNoOf),
      diffBanNos: diff.map(uploadNoOf),
      udval2: 0,
    };
  });
}

/** Every group, with the upload numbers of its members that are students of the input and not excluded. */
export function toLegacyGroups(rows: readonly EngineStudent[], groups: readonly BanGroup[]): LegacyGroup[] {
  const byId = new Map<number, EngineStudent>();
  for (const r of rows) if (!r.excluded && !byId.has(r.id)) byId.set(r.id, r);
  return groups.map((g) => ({
    groupid: g.groupCode,
    memberNos: g.memberIds.filter((id) => byId.has(id)).map((id) => uploadNoOf(byId.get(id)!)),
  }));
}
