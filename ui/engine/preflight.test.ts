import { describe, expect, it } from 'vitest';
import type { BanGroup } from '../api/types';
import { prevClassOrderLabel } from './checks';
import { toEngineStudent, toEngineStudents, type EngineStudent } from './input';
import {
  applyRequestDirection,
  canColourGraph,
  missingEqualNotes,
  preflightCheck,
  requestDirectionOf,
  requestIssueCheck,
  type RequestCheckStudent,
} from './preflight';
import { conflictZoo, ZOO_CLASS_COUNT } from './testing/conflictZoo';
import { makeGroup, makeStudent } from './testing/roster';

function zooRows() {
  const { students, groups } = conflictZoo();
  return { rows: toEngineStudents(students, groups), groups };
}

const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);

describe('preflightCheck on the conflict zoo', () => {
  it('reports every conflict, errors first, text by text', () => {
    const { rows, groups } = zooRows();
    expect(preflightCheck(rows, groups, ZOO_CLASS_COUNT)).toEqual([
      {
        level: 'error',
        ids: [1, 2, 3],
        text: '같은반 요청으로 이어진 묶음(1-1 강가온, 2-1 고나래, 3-1 구다온) 안에 1-1 강가온 ↔ 3-1 구다온 다른반 요청이 있습니다 — 둘 다 지킬 수 없습니다',
      },
      {
        level: 'error',
        ids: [19, 20],
        text: '비중복 그룹 "합창단" 의 3-5 박다솜, 4-5 박라희 이(가) 같은반 요청으로 묶여 있습니다 — 그룹은 서로 다른 반이어야 합니다',
      },
      {
        level: 'error',
        ids: [31, 32],
        text: '3-8 오가을, 4-8 우나린: 같은반 요청으로 묶였지만 모두 생활지도 학생입니다 — 균등배정은 반마다 1명이라 균등이 먼저 지켜지고 이 요청은 지켜지지 않습니다',
      },
      {
        level: 'error',
        ids: [33, 34],
        text: '1-9 원다빈 ↔ 2-9 유리안: 같은반 요청과 다른반 요청이 함께 있습니다 — 한쪽을 지우세요',
      },
      {
        level: 'error',
        ids: [4, 5, 6, 7, 8],
        text: '다른반 요청·비중복 그룹이 서로 얽혀 4개 반으로는 모두 나눌 수 없습니다 (4-1 권라온, 1-2 김마루, 2-2 김바다, 3-2 김사랑, 4-2 김아라) — 요청을 줄이거나 학급수를 늘리세요',
      },
      {
        level: 'warn',
        ids: [9, 10],
        text: '1-3 김자람 → 2-3 나차오: 같은반 요청 대상이 편성 제외 학생입니다 — 편성 대상이 아니라 마지막에 반을 얹을 때만 맞춥니다',
      },
      {
        level: 'warn',
        ids: [11, 12],
        text: '3-3 남카이 → 4-3 노타미: 같은반 요청 대상이 전출 학생입니다 — 편성 대상이 아니라 마지막에 반을 얹을 때만 맞춥니다',
      },
      {
        level: 'info',
        ids: [15, 16, 17, 18],
        text: '3-4 도파랑, 4-4 류하람, 1-5 문가람, 2-5 민나비: 같은반 요청이 있어 "다문화 학생 그룹" 이지만 같은 반에 배정합니다',
      },
    ]);
  });

  it('drops the clique error once there are enough classes', () => {
    const { rows, groups } = zooRows();
    const texts = preflightCheck(rows, groups, 5).map((i) => i.text);
    expect(texts.some((t) => t.startsWith('다른반 요청·비중복 그룹이'))).toBe(false);
    expect(texts).toHaveLength(7);
  });

  it('counts class counts below 1 as one class', () => {
    const { rows, groups } = zooRows();
    const capacityErrors = preflightCheck(rows, groups, 0).filter((i) => i.text.includes('1개 반이면'));
    expect(capacityErrors).toEqual([]);
    expect(preflightCheck(rows, groups, 0)).toEqual(preflightCheck(rows, groups, 1));
  });
});

describe('preflightCheck cases', () => {
  const student = (id: number, over: Partial<Parameters<typeof makeStudent>[0]> = {}) =>
    makeStudent({ id, name: `학생${id}`, prevClassNo: 1, prevClassOrder: id, ...over });

  it('names only the pair when a same-class request sits beside a different-class one', () => {
    const students = [
      student(1, { sameBanIds: [2, 3] }),
      student(2, { sameBanIds: [3] }),
      student(3, { diffBanIds: [1] }),
      ...range(4, 8).map((id) => student(id)),
    ];
    const issues = preflightCheck(toEngineStudents(students, []), [], 2);
    expect(issues).toEqual([
      {
        level: 'error',
        ids: [3, 1],
        text: '1-3 학생3 ↔ 1-1 학생1: 같은반 요청과 다른반 요청이 함께 있습니다 — 한쪽을 지우세요',
      },
    ]);
  });

  it('reports a same-class cluster larger than a class', () => {
    const students = range(1, 100).map((id) => student(id, { sameBanIds: id < 30 ? [id + 1] : [] }));
    const issues = preflightCheck(toEngineStudents(students, []), [], 4);
    expect(issues).toEqual([
      {
        level: 'error',
        ids: range(1, 30),
        text: '같은반 요청으로 30명이 한 묶음입니다 (1-1 학생1, 1-2 학생2, 1-3 학생3, 1-4 학생4, 1-5 학생5 외 25명) — 4개 반이면 한 반 정원이 25명이라 다 들어갈 수 없습니다',
      },
    ]);
  });

  it('links user groups of at most k members into the conflict graph', () => {
    // Three groups of three over four students: a triangle of groups that
    // forces 1..4 into pairwise different classes; fine with 4 classes.
    const students = range(1, 4).map((id) => student(id));
    const groups: BanGroup[] = [
      makeGroup(1, 'a', [1, 2, 3]),
      makeGroup(2, 'b', [1, 2, 4]),
      makeGroup(3, 'c', [3, 4, 1]),
      makeGroup(4, '다문화 학생 그룹', [1, 2, 3, 4]),
    ];
    expect(preflightCheck(toEngineStudents(students, groups), groups, 4)).toEqual([]);
    // A fifth student in pairwise conflict with all four cannot fit.
    const five = [...students, student(5, { diffBanIds: [1, 2, 3, 4] })];
    const issues = preflightCheck(toEngineStudents(five, groups), groups, 4);
    expect(issues.map((i) => i.ids)).toEqual([[1, 2, 3, 4, 5]]);
  });

  it('ignores requests of non-targets and to unknown ids', () => {
    const students = [student(1, { excluded: true, sameBanIds: [2] }), student(2, { diffBanIds: [99, 2] })];
    expect(preflightCheck(toEngineStudents(students, []), [], 2)).toEqual([]);
  });
});

describe('canColourGraph', () => {
  const complete = (n: number) => {
    const adjacency = new Map<number, Set<number>>();
    for (let a = 1; a <= n; a++) adjacency.set(a, new Set(range(1, n).filter((b) => b !== a)));
    return adjacency;
  };

  it.each([
    [5, 4, false],
    [5, 5, true],
    [1, 1, true],
  ])('K%i with %i colours: %s', (n, k, answer) => {
    expect(canColourGraph(range(1, n), complete(n), k)).toBe(answer);
  });

  it('colours an odd cycle with three colours, not two', () => {
    const cycle = new Map<number, Set<number>>();
    for (let i = 0; i < 7; i++) cycle.set(i, new Set([(i + 1) % 7, (i + 6) % 7]));
    expect(canColourGraph(range(0, 6), cycle, 2)).toBe(false);
    expect(canColourGraph(range(0, 6), cycle, 3)).toBe(true);
  });

  it('gives up as undecided after its step limit', () => {
    // Three K5,5 (degree 5, coloured first in many ways) beside a K5 that
    // cannot take 4 colours: refuting it means trying every colouring of the rest.
    const adjacency = complete(5);
    const nodes = range(1, 5);
    for (let copy = 0; copy < 3; copy++) {
      const left = range(100 + copy * 10, 104 + copy * 10);
      const right = left.map((id) => id + 5);
      for (const a of left) adjacency.set(a, new Set(right));
      for (const b of right) adjacency.set(b, new Set(left));
      nodes.push(...left, ...right);
    }
    expect(canColourGraph(nodes, adjacency, 4, 50)).toBe('undecided');
    expect(canColourGraph(nodes, adjacency, 4)).toBe('undecided');
    expect(canColourGraph(range(1, 5), adjacency, 4)).toBe(false);
  });
});

describe('requestIssueCheck', () => {
  const asRequestStudents = (rows: EngineStudent[]): RequestCheckStudent[] =>
    rows.map((r) => ({ ...r, label: prevClassOrderLabel(r) }));

  it('reports the zoo text by text', () => {
    const { rows } = zooRows();
    expect(requestIssueCheck(asRequestStudents(rows))).toEqual([
      {
        kind: 'contradiction',
        ids: [34, 33],
        text: '2-9 유리안 ↔ 1-9 원다빈: 같은반 요청과 다른반 요청이 함께 있습니다 — 한쪽을 지우세요',
      },
      {
        kind: 'transferTarget',
        ids: [11, 12],
        text: '3-3 남카이 → 4-3 노타미: 같은반 요청 대상이 전출 학생입니다 (배정에서 빠집니다)',
      },
      {
        kind: 'bigChain',
        ids: range(35, 40),
        text: '같은반 요청으로 6명이 한 묶음입니다 (3-9 윤마음, 4-9 이보미, 1-10 임새롬, 2-10 장은솔 …) — 반 하나에 다 들어갑니다. 의도한 것인지 확인하세요',
      },
      {
        kind: 'hub',
        ids: [25],
        text: '1-7 손자운: 다른반 요청을 5명이 걸었습니다 — 반 수보다 많으면 전부 만족할 수 없습니다',
      },
    ]);
  });

  it('needs more than maxHub requests for a hub and respects the options', () => {
    const { rows } = zooRows();
    const withoutOne = asRequestStudents(rows).map((s) => (s.id === 30 ? { ...s, diffBanIds: [] } : s));
    expect(requestIssueCheck(withoutOne).some((i) => i.kind === 'hub')).toBe(false);
    const strict = requestIssueCheck(asRequestStudents(rows), { maxChain: 3, maxHub: 3 });
    expect(strict.filter((i) => i.kind === 'bigChain').map((i) => i.ids.length)).toEqual([4, 6]);
    expect(strict.filter((i) => i.kind === 'hub').map((i) => i.ids)).toEqual([[8], [25]]);
  });

  it('shows unknown-looking students by id and skips excluded requesters', () => {
    const issues = requestIssueCheck([
      { id: 1, name: '가', label: '1-1', sameBanIds: [2], diffBanIds: [2], transferType: null, excluded: true },
      { id: 2, name: '나', label: '1-2', sameBanIds: [], diffBanIds: [], transferType: '정원외', excluded: false },
    ]);
    expect(issues).toEqual([]);
  });
});

describe('request direction helpers', () => {
  it.each([
    [[7, 9], [9, 7, 3], 'same'],
    [[7, 9], [9], 'diff'],
    [[], [1], 'diff'],
  ] as const)('requestDirectionOf(%j, %j) = %s', (twins, same, direction) => {
    expect(requestDirectionOf(twins, same)).toBe(direction);
  });

  it('moves ids between the request lists', () => {
    expect(applyRequestDirection([7], [3], [7, 8], 'same')).toEqual({ sameBanIds: [3, 7], diffBanIds: [8] });
    expect(applyRequestDirection([7], [3, 7], [8], 'diff')).toEqual({ sameBanIds: [3], diffBanIds: [8, 7] });
    expect(applyRequestDirection([7, 7], [7], [], 'same')).toEqual({ sameBanIds: [7], diffBanIds: [] });
  });
});

describe('missingEqualNotes', () => {
  const base = { guideScore: 0, studyScore: 0, specialEdu: false };
  it.each([
    [{ ...base }, []],
    [{ ...base, guideScore: 1, guideNote: '  ' }, ['균등1 생활지도']],
    [{ ...base, guideScore: 1, guideNote: '\u3000' }, ['균등1 생활지도']],
    [{ ...base, guideScore: 1, guideNote: '교우' }, []],
    [{ ...base, studyScore: 2, studyNote: null }, ['균등2 학습지도']],
    [{ ...base, specialEdu: true, specialNote: '특수교육' }, ['균등3 특수교육']],
    [{ ...base, specialEdu: true, specialNote: '특수교육 (자폐)' }, []],
    [{ guideScore: 3, studyScore: 3, specialEdu: true }, ['균등1 생활지도', '균등2 학습지도', '균등3 특수교육']],
  ])('%j → %j', (student, labels) => {
    expect(missingEqualNotes(student)).toEqual(labels);
  });
});

it('keeps engine rows untouched', () => {
  const { rows, groups } = zooRows();
  const before = JSON.stringify(rows);
  preflightCheck(rows, groups, 3);
  requestIssueCheck(rows.map((r) => ({ ...r, label: '' })));
  expect(JSON.stringify(rows)).toBe(before);
  expect(toEngineStudent(makeStudent(), []).groupIds).toEqual([]);
});
