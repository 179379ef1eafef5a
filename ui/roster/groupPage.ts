// What the group page (step 3) decides: warning chips, member texts, when the
// editor holds changes, and what a save is refused for or answers with.
import { isAutoGroup } from '../api/groupKinds';
import type { BanGroup, BanGroupUpsert, Student } from '../api/types';
import { classOrderText } from './merge';

export const groupDraftKey = (schoolYear: number, grade: number, username: string | null | undefined) =>
  `groups.${schoolYear}.${grade}.${username ?? ''}`;

/** The parked state of the group editor. */
export interface GroupDraft {
  groupId: number | null;
  code: string;
  desc: string;
  members: number[];
}

interface GroupChip {
  text: string;
  title: string;
}

/** The warning chips of a group with `members` members, c being case A's class count (null without case A). */
export function groupChips(members: number, classCount: number | null): GroupChip[] {
  const chips: GroupChip[] = [];
  if (members < 2) chips.push({ text: '2명 미만', title: '2명 이상이어야 분리할 게 있습니다' });
  if (classCount !== null && classCount > 0 && members > classCount) {
    chips.push({
      text: `반 수(${classCount}) 초과`,
      title: `반 ${classCount}개보다 많아 한 반에 ${Math.ceil(members / classCount)}명까지는 같이 들어갑니다`,
    });
  }
  return chips;
}

/** "<class>-<order>:<name>" for each listed member, joined by ", ". */
export function memberText(ids: readonly number[], students: readonly Student[]): string {
  const byId = new Map(students.map((s) => [s.id, s]));
  return ids
    .map((id) => byId.get(id))
    .filter((s): s is Student => s !== undefined)
    .map((s) => `${classOrderText(s)}:${s.name}`)
    .join(', ');
}

export interface GroupForm {
  code: string;
  desc: string;
  members: number[];
}

export function initialForm(group: BanGroup | null, draft: GroupDraft | null): GroupForm {
  return {
    code: draft?.code ?? group?.groupCode ?? '',
    desc: draft?.desc ?? group?.description ?? '',
    members: draft?.members ?? group?.memberIds ?? [],
  };
}

export function isFormDirty(form: GroupForm, group: BanGroup | null): boolean {
  return (
    form.code !== (group?.groupCode ?? '') ||
    form.desc !== (group?.description ?? '') ||
    form.members.join(',') !== (group?.memberIds ?? []).join(',')
  );
}

export function groupRecord(form: GroupForm): BanGroupUpsert {
  const desc = form.desc.trim();
  return { groupCode: form.code.trim(), description: desc === '' ? null : desc, memberIds: [...form.members] };
}

/** Why a save is refused before anything is sent, or null. */
export function groupSaveRefusal(record: BanGroupUpsert, edited: BanGroup | null): string | null {
  if (record.groupCode === '') return '그룹ID를 입력하세요';
  const editedIsAuto = edited !== null && isAutoGroup(edited.groupCode);
  if (!editedIsAuto && isAutoGroup(record.groupCode)) {
    return `"${record.groupCode}" 는 업로드할 때 자동으로 만드는 그룹 이름입니다 — 다른 이름을 쓰세요`;
  }
  return null;
}

interface SaveToasts {
  info: string | null;
  ok: string;
}

export function groupSaveToasts(modify: boolean, members: number): SaveToasts {
  return {
    info: members < 2 ? '대상 학생이 2명 미만입니다 — 2명 이상이어야 서로 다른 반으로 나눌 수 있습니다' : null,
    ok: modify ? '수정했습니다' : members > 0 ? '등록했습니다' : '등록했습니다. 대상 학생을 추가하세요',
  };
}

export function groupGuardMessage(edited: BanGroup | null): string {
  return edited === null
    ? '새 비중복 학생그룹을 아직 등록하지 않았습니다.'
    : `비중복 학생그룹 "${edited.groupCode}" 을(를) 바꾸고 아직 저장하지 않았습니다.`;
}
