import { describe, expect, it } from 'vitest';
import type { BanGroup } from '../api/types';
import { groupChips, groupRecord, groupSaveRefusal, groupSaveToasts, isFormDirty, memberText } from './groupPage';

describe('group warning chips', () => {
  it.each([
    [0, 4, ['2명 미만']],
    [1, null, ['2명 미만']],
    [2, null, []],
    [4, 4, []],
    [5, 4, ['반 수(4) 초과']],
    [9, 4, ['반 수(4) 초과']],
  ])('%i members, case A with %s classes → %j', (members, classes, texts) => {
    expect(groupChips(members, classes).map((c) => c.text)).toEqual(texts);
  });

  it('names the ceiling of members over classes in the tooltip', () => {
    expect(groupChips(9, 4)[0].title).toBe('반 4개보다 많아 한 반에 3명까지는 같이 들어갑니다');
    expect(groupChips(1, null)[0].title).toBe('2명 이상이어야 분리할 게 있습니다');
  });
});

describe('group editor', () => {
  const group: BanGroup = { id: 7, schoolYear: 2027, grade: 3, groupCode: '운동부', description: null, memberIds: [3, 1] } as BanGroup;
  const auto: BanGroup = { ...group, groupCode: '다문화 학생 그룹' };

  it.each([
    [{ groupCode: '', description: null, memberIds: [] }, null, '그룹ID를 입력하세요'],
    [{ groupCode: '다문화 학생 그룹', description: null, memberIds: [] }, null, '"다문화 학생 그룹" 는 업로드할 때 자동으로 만드는 그룹 이름입니다 — 다른 이름을 쓰세요'],
    [{ groupCode: '다문화 학생 그룹', description: null, memberIds: [] }, group, '"다문화 학생 그룹" 는 업로드할 때 자동으로 만드는 그룹 이름입니다 — 다른 이름을 쓰세요'],
    [{ groupCode: '다문화 학생 그룹', description: '바꿈', memberIds: [1, 2] }, auto, null],
    [{ groupCode: '운동부', description: null, memberIds: [1] }, null, null],
  ])('%o over %o → %s', (record, edited, refusal) => {
    expect(groupSaveRefusal(record, edited)).toBe(refusal);
  });

  it('trims the code and the description, keeps the members in their order', () => {
    expect(groupRecord({ code: ' 운동부 ', desc: '  ', members: [5, 2] })).toEqual({ groupCode: '운동부', description: null, memberIds: [5, 2] });
  });

  it('is dirty when code, description or member order differ', () => {
    expect(isFormDirty({ code: '운동부', desc: '', members: [3, 1] }, group)).toBe(false);
    expect(isFormDirty({ code: '운동부', desc: '', members: [1, 3] }, group)).toBe(true);
    expect(isFormDirty({ code: '', desc: '', members: [] }, null)).toBe(false);
    expect(isFormDirty({ code: '', desc: 'x', members: [] }, null)).toBe(true);
  });

  it.each([
    [false, 0, '대상 학생이 2명 미만입니다 — 2명 이상이어야 서로 다른 반으로 나눌 수 있습니다', '등록했습니다. 대상 학생을 추가하세요'],
    [false, 3, null, '등록했습니다'],
    [true, 2, null, '수정했습니다'],
  ])('toasts after a save (modify %s, %i members)', (modify, n, info, ok) => {
    expect(groupSaveToasts(modify, n)).toEqual({ info, ok });
  });

  it('member text skips ids that are not listed', () => {
    const students = [
      { id: 1, prevClassNo: 2, prevClassName: null, prevClassOrder: 5, name: '가람' },
      { id: 3, prevClassNo: 1, prevClassName: null, prevClassOrder: 12, name: '나래' },
    ];
    expect(memberText([3, 99, 1], students as never)).toBe('1-12:나래, 2-5:가람');
  });
});
