// The student editor's rules: save checks in order, what a save sends and
// unconfirms, twin rules, and the picker's order and choice.
import { describe, expect, it } from 'vitest';
import type { Student, StudentUpsert } from '../api/types';
import { makeStudent } from '../engine/testing/roster';
import type { RosterClient } from './client';
import {
  classList,
  partialSaveText,
  planSave,
  relationLabel,
  runSave,
  saveCheckMessage,
  specialNoteShown,
  twinRule,
  withLevel,
  withPicked,
  withSpecialEdu,
  withTwinRule,
} from './editor';
import { choiceChanged, headTicked, pickerRows, setHead, toggleChosen } from './picker';
import { toStudentUpsert } from './upsert';

const s = (id: number, prevClassNo: number | null, prevClassOrder: number | null, name: string, over: Partial<Student> = {}) =>
  makeStudent({ id, prevClassNo, prevClassOrder, name, confirmed: false, ...over });

const roster = [
  s(1, 3, 5, '김하늘'),
  s(2, 3, 12, '이도윤'),
  s(3, 1, 2, '박서준'),
  s(4, null, null, '전입생'),
  s(5, 12, 1, '최유나', { prevClassName: '한빛1단지' }),
  s(6, 3, 4, '정민호'),
];
const [haneul] = roster;
const work = (over: Partial<StudentUpsert> = {}): StudentUpsert => ({ ...toStudentUpsert(haneul), ...over });

describe('save checks', () => {
  const cases: Array<[string, Partial<StudentUpsert>, string | null]> = [
    ['a clean copy passes', {}, null],
    ['level 2 without a note', { guideScore: 2 }, '균등1 생활지도 참고사항을 입력하세요 — 새 담임이 아이를 이해하는 데 꼭 필요합니다'],
    [
      'two missing notes, the roster default special note among them',
      { studyScore: 1, studyNote: '  ', specialEdu: true, specialNote: '특수교육' },
      '균등2 학습지도·균등3 특수교육 참고사항을 입력하세요 — 새 담임이 아이를 이해하는 데 꼭 필요합니다 (균등3 은 "특수교육" 말고 필요한 지원을 적어 주세요)',
    ],
    ['notes come before the order number', { guideScore: 1, prevClassOrder: 0 }, '균등1 생활지도 참고사항을 입력하세요 — 새 담임이 아이를 이해하는 데 꼭 필요합니다'],
    ['order 0', { prevClassOrder: 0 }, '현재학급내번호를 1 이상으로 입력하세요'],
    ['order empty, before the duplicate check', { prevClassOrder: null }, '현재학급내번호를 1 이상으로 입력하세요'],
    ['a taken number names its student', { prevClassOrder: 12 }, '3반 12번은 이미 이도윤 학생입니다 — 번호를 확인하세요'],
    ['the same number in another class is free', { prevClassNo: 1, prevClassOrder: 5 }, null],
    ['a named class compares by its name', { prevClassNo: 12, prevClassName: '한빛1단지', prevClassOrder: 1 }, '한빛1단지반 1번은 이미 최유나 학생입니다 — 번호를 확인하세요'],
    ['a note with text passes', { guideScore: 3, guideNote: '교우 관계', specialEdu: true, specialNote: '보조인력 필요' }, null],
  ];
  it.each(cases)('%s', (_what, over, want) => {
    expect(saveCheckMessage(work(over), haneul.id, roster)).toBe(want);
  });
});

describe('what a save sends', () => {
  const confirmed = { ...haneul, confirmed: true, twinIds: [2], diffBanIds: [2] } as Student;
  const cases: Array<[string, Student, Partial<StudentUpsert>, boolean, Partial<ReturnType<typeof planSave>>]> = [
    ['direct save, phone only: stays confirmed', confirmed, { phone: '010' }, true, { unconfirm: false, syncGroups: false, normalizeTwins: true }],
    ['direct save, class changed: unconfirmed', confirmed, { prevClassNo: 1 }, true, { unconfirm: true }],
    ['direct save, level changed: unconfirmed', confirmed, { guideScore: 1, guideNote: 'x' }, true, { unconfirm: true }],
    ['direct save, note only: stays confirmed', confirmed, { notes: '축구부' }, true, { unconfirm: false }],
    ['outside direct save a confirmed copy is never unconfirmed here', confirmed, { prevClassNo: 1 }, false, { unconfirm: false }],
    ['a flag change rebuilds the groups', haneul, { welfare: true }, false, { syncGroups: true, normalizeTwins: false }],
    ['a level text from absent to blank is no change', haneul, { engLevel: '' }, false, { syncGroups: false }],
    ['a new English level rebuilds the groups', haneul, { engLevel: 'A' }, false, { syncGroups: true }],
    ['a removed twin drops its back references', confirmed, { twinIds: [], diffBanIds: [] }, false, { dropPairs: [[1, 2]], normalizeTwins: true }],
  ];
  it.each(cases)('%s', (_what, stored, over, direct, want) => {
    const plan = planSave(stored, { ...toStudentUpsert(stored), ...over }, direct);
    expect(plan).toMatchObject(want);
    expect(plan.record.confirmed).toBe(plan.unconfirm ? false : stored.confirmed);
  });

  it('stops at the first failing command and says what was stored', async () => {
    const calls: string[] = [];
    const fail = new Error('학생 없음');
    const client = {
      studentsUpdate: async (id: number) => (calls.push(`update ${id}`), haneul),
      studentsList: async () => {
        calls.push('list');
        throw fail;
      },
    } as unknown as RosterClient;
    const stored = { ...haneul, twinIds: [2] } as Student;
    const plan = planSave(stored, { ...toStudentUpsert(stored), twinIds: [], welfare: true }, false);
    const out = await runSave(client, stored, plan);
    expect(calls).toEqual(['update 1', 'list']);
    expect(out.done).toEqual(['update']);
    expect(out.failed).toMatchObject({ step: 'backRefs', left: ['twins', 'groups'] });
    expect(partialSaveText(out, '학생 없음')).toBe(
      '일부만 저장됐습니다 — 된 것: 학생 정보 저장. 안 된 것: 뺀 쌍생아의 목록에서 이 학생 지우기, 쌍생아 요청 맞추기, 비중복 그룹(자동) 갱신 (학생 없음). 다시 [저장]을 누르면 안 된 것을 마저 합니다.',
    );
    // A refused update stored nothing: the failure speaks for itself.
    expect(partialSaveText({ done: [], failed: { step: 'update', error: fail, left: [] }, saved: null }, 'x')).toBeNull();
  });
});

describe('edits of the working copy', () => {
  it('follows the twin rules', () => {
    let w = withPicked(work(), 'twin', [2]);
    expect([w.twinIds, w.sameBanIds, w.diffBanIds, twinRule(w)]).toEqual([[2], [], [2], 'diff']);
    w = withTwinRule(w, 'same');
    expect([w.sameBanIds, w.diffBanIds, twinRule(w)]).toEqual([[2], [], 'same']);
    // A second twin follows the rule as it stood: same class.
    w = withPicked(w, 'twin', [2, 6]);
    expect([w.sameBanIds, w.diffBanIds]).toEqual([[2, 6], []]);
    w = withPicked(w, 'twin', []);
    expect([w.twinIds, w.sameBanIds, w.diffBanIds]).toEqual([[], [], []]);
    // Request pickers replace their own list only.
    w = withPicked(withPicked(work({ diffBanIds: [3] }), 'same', [3, 5]), 'diff', [6]);
    expect([w.sameBanIds, w.diffBanIds]).toEqual([[3, 5], [6]]);
  });

  it('clears a note with its level and shows the roster default special note as empty', () => {
    expect(withLevel(work({ guideScore: 2, guideNote: 'a' }), 'guide', 0)).toMatchObject({ guideScore: 0, guideNote: null });
    expect(withLevel(work({ studyScore: 2, studyNote: 'a' }), 'study', 3)).toMatchObject({ studyScore: 3, studyNote: 'a' });
    expect(withSpecialEdu(work({ specialEdu: true, specialNote: '보조' }), false)).toMatchObject({ specialEdu: false, specialNote: null });
    expect([specialNoteShown('특수교육'), specialNoteShown(null), specialNoteShown('보조')]).toEqual(['', '', '보조']);
  });

  it('names classes and relations', () => {
    expect(classList(roster).map((c) => c.label)).toEqual(['-', '1', '3', '한빛1단지']);
    expect(classList(roster).find((c) => c.label === '3')).toEqual({ label: '3', prevClassNo: 3, prevClassName: null });
    expect(relationLabel([2, 99, 5], roster)).toBe('3-12:이도윤, 한빛1단지-1:최유나');
  });
});

describe('relation picker', () => {
  it('orders by class number then order, ties in roster order, and filters by class and search', () => {
    expect(pickerRows(roster, null, '').map((x) => x.id)).toEqual([4, 3, 6, 1, 2, 5]);
    expect(pickerRows(roster, '3', '').map((x) => x.id)).toEqual([6, 1, 2]);
    expect(pickerRows(roster, null, ' 3-12 ').map((x) => x.id)).toEqual([2]);
    expect(pickerRows(roster, null, '하늘').map((x) => x.id)).toEqual([1]);
    const tie = [s(10, 2, 1, '나'), s(11, 2, 1, '가')];
    expect(pickerRows(tie, null, '').map((x) => x.id)).toEqual([10, 11]);
  });

  it('keeps the chosen ids in the order chosen and ticks only the shown rows', () => {
    let chosen = toggleChosen(toggleChosen([5], 2), 3);
    expect(chosen).toEqual([5, 2, 3]);
    chosen = toggleChosen(toggleChosen(chosen, 5), 5);
    expect(chosen).toEqual([2, 3, 5]);
    const class3 = pickerRows(roster, '3', '');
    expect(headTicked(class3, chosen, haneul.id)).toBe(false);
    chosen = setHead(class3, chosen, haneul.id, true);
    // Oneself is never chosen; other classes are not touched.
    expect(chosen).toEqual([2, 3, 5, 6]);
    expect(headTicked(class3, chosen, haneul.id)).toBe(true);
    expect(setHead(class3, chosen, haneul.id, false)).toEqual([3, 5]);
    expect(headTicked([haneul], [], haneul.id)).toBe(false);
  });

  it.each([
    [[], [], false],
    [[5, 2], [5, 2], false],
    [[], [3], true],
    [[5, 2], [5], true],
    [[5, 2], [2, 5], true],
    [[5], toggleChosen(toggleChosen([5], 2), 2), false],
  ])('a choice %j → %j is changed: %s', (selected, chosen, changed) => {
    expect(choiceChanged(selected, chosen)).toBe(changed);
  });
});
