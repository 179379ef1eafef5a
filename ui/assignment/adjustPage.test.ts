import { describe, expect, it } from 'vitest';
import { defaultCaseConfig } from '../engine/config';
import type { StudentToBan } from '../engine/classMap';
import { buildInputPrint, studentPrint } from '../engine/fingerprint';
import { toEngineStudent } from '../engine/input';
import { classOrderNumbers } from '../engine/checks';
import { createRng, generateRoster, makeStudent } from '../engine/testing/roster';
import {
  UNDO_LIMIT,
  adjustedOutcome,
  boardColumns,
  cardLabel,
  changedCount,
  digitOfKey,
  incomingStudent,
  problemTarget,
  pushUndo,
  readSwapHints,
  selectionSummary,
  cardTooltip,
  nameRanks,
  scanProblems,
  typedClass,
  withMove,
  withSwap,
  type BoardColumn,
  type IncomingForm,
  type ProblemScan,
} from './adjustPage';
import { columnOrder, openProblems } from './adjustPage.naive';

describe('undo stack', () => {
  it('keeps the newest fifty: after 51 moves the first can no longer be undone', () => {
    let stack: StudentToBan[] = [];
    for (let i = 0; i < 51; i += 1) stack = pushUndo(stack, { '1': i });
    expect(stack).toHaveLength(UNDO_LIMIT);
    expect(stack[0]).toEqual({ '1': 1 });
    expect(stack[UNDO_LIMIT - 1]).toEqual({ '1': 50 });
  });
});

describe('changedCount', () => {
  it('counts students away from their loaded class, new students included; moving back lowers it', () => {
    const base = { '1': 1, '2': 2, '3': 3 };
    expect(changedCount(base, { '1': 2, '2': 2, '3': 1, '4': 1 })).toBe(3);
    expect(changedCount(base, { ...base })).toBe(0);
  });
});

describe('problemTarget', () => {
  const mapping = { '1': 1, '2': 2, '3': 2, '4': 1, '5': 3 };
  it.each([
    ['the subject of a request row', { subjectId: 9, ids: [1, 2] }, 9],
    ['the first of the class holding most', { subjectId: null, ids: [1, 2, 3, 4, 5, 3] }, 2],
    ['the class met first on a tie', { subjectId: null, ids: [5, 1, 2, 4, 3] }, 1],
    ['unplaced members are passed over', { subjectId: null, ids: [7, 5] }, 5],
    ['else the first id', { subjectId: null, ids: [7, 8] }, 7],
    ['nobody at all', { subjectId: null, ids: [] }, null],
  ])('%s', (_, row, target) => {
    expect(problemTarget(row, mapping)).toBe(target);
  });
});

describe('digitOfKey', () => {
  it.each([
    [{ key: '3' }, 3],
    [{ key: '0' }, null],
    [{ key: '3', ctrlKey: true }, null],
    [{ key: '3', altKey: true }, null],
    [{ key: 'Process', code: 'Digit4' }, 4],
    [{ key: 'Process', code: 'Numpad9' }, 9],
    [{ key: 'Process', code: 'Digit4', shiftKey: true }, null],
    [{ key: 'Process', code: 'KeyA' }, null],
  ])('%j → %s', (e, digit) => {
    expect(digitOfKey(e)).toBe(digit);
  });
});

describe('cardLabel and the swap-hint switch', () => {
  it('pads the number to two digits and marks what is missing', () => {
    expect(cardLabel({ prevClassName: null, prevClass: 2, prevClassOrder: 3 })).toBe('2-03');
    expect(cardLabel({ prevClassName: '별', prevClass: 5, prevClassOrder: null })).toBe('별---');
    expect(cardLabel({ prevClassName: null, prevClass: null, prevClassOrder: 12 })).toBe('--12');
  });
  it('is off only for a stored "off", and on when storage fails', () => {
    expect(readSwapHints({ getItem: () => 'off' })).toBe(false);
    expect(readSwapHints({ getItem: () => 'on' })).toBe(true);
    expect(readSwapHints({ getItem: () => null })).toBe(true);
    expect(
      readSwapHints({
        getItem: () => {
          throw new Error('denied');
        },
      }),
    ).toBe(true);
  });
});

describe('incomingStudent', () => {
  const roster = [
    makeStudent({ id: 1, name: '김하나', prevClassNo: 3, prevClassOrder: 5 }),
    makeStudent({ id: 2, name: '이둘', prevClassNo: 4, prevClassName: '달', prevClassOrder: 1 }),
    makeStudent({ id: 3, name: '박셋', prevClassNo: 7, prevClassOrder: 2 }),
  ];
  const form = (over: Partial<IncomingForm>): IncomingForm => ({
    name: '전학생',
    gender: 'F',
    prevClass: '',
    prevOrder: '',
    score: '',
    birthDate: '',
    phone: '',
    ban: 2,
    ...over,
  });
  it.each([
    ['3반 without a number: class 3, no order', { prevClass: '3반' }, { prevClassNo: 3, prevClassName: null, prevClassOrder: null }],
    ['a class name nobody has: the next free number', { prevClass: '별', prevOrder: '4' }, { prevClassNo: 8, prevClassName: '별', prevClassOrder: 4 }],
    ['a class name in use: its number', { prevClass: '달반', prevOrder: '9' }, { prevClassNo: 4, prevClassName: '달', prevClassOrder: 9 }],
    ['another school: nothing', {}, { prevClassNo: null, prevClassName: null, prevClassOrder: null }],
  ])('%s', (_, over, expected) => {
    const out = incomingStudent(form(over), roster);
    expect('upsert' in out && out.upsert).toMatchObject({ ...expected, name: '전학생', gender: 'F', notes: '전입생', confirmed: true });
  });
  it.each([
    ['an empty name', { name: '  ' }, '성명을 입력하세요'],
    ['a taken class and number', { prevClass: '03반', prevOrder: '5' }, '03반 5번은 이미 김하나 학생입니다 — 다른 학교에서 왔으면 현재반·번호를 비워 두세요'],
    ['a taken named class', { prevClass: '달', prevOrder: '1' }, '달반 1번은 이미 이둘 학생입니다 — 다른 학교에서 왔으면 현재반·번호를 비워 두세요'],
    ['a number that is no number', { prevOrder: '두' }, '현재 번호는 숫자로 입력하세요'],
    ['a score that is no number', { score: '많음' }, '성적은 숫자로 입력하세요'],
  ])('refuses %s', (_, over, error) => {
    expect(incomingStudent(form(over), roster)).toEqual({ error });
  });
});

describe('adjustedOutcome', () => {
  const config = defaultCaseConfig('A', 2);
  const a = makeStudent({ id: 1, name: '가', scoreTotal: 80 });
  const b = makeStudent({ id: 2, name: '나' });
  const late = makeStudent({ id: 3, name: '다' });
  const printed = JSON.stringify({
    studentToBan: { '1': 1, '2': 2 },
    banStats: [{ ban: 1 }],
    warnings: ['w1'],
    durationMillis: 12,
    inputPrint: { ...buildInputPrint([a, b], [], config), students: { '1': 'old-print', '2': studentPrint(b, config.criterion) } },
  });

  it('adds prints only for newly placed students, keeps the old ones, and marks the warnings', () => {
    const mapping = { '1': 2, '2': 1, '3': 1 };
    const out = adjustedOutcome(printed, '2026-12-01 09:00:00', config, mapping, [a, b, late]);
    expect(out.result.warnings).toEqual(['w1', '수동 조정됨']);
    expect(out.result.inputPrint?.students).toEqual({
      '1': 'old-print',
      '2': studentPrint(b, config.criterion),
      '3': studentPrint(late, config.criterion),
    });
    expect(out.result.banStats).toEqual([{ ban: 1 }]);
    expect(out.result.durationMillis).toBe(12);
    expect(out.result.baseRunAt).toBeUndefined();
    expect(out.mapping).toBe(mapping);
    // Saving the adjusted result again adds a second mark.
    const again = adjustedOutcome(JSON.stringify(out.result), '2026-12-02 09:00:00', config, mapping, [a, b, late]);
    expect(again.result.warnings).toEqual(['w1', '수동 조정됨', '수동 조정됨']);
  });

  it('without a print carries the base time: the stored one, else the run time', () => {
    const old = JSON.stringify({ studentToBan: { '1': 1 }, banStats: [], warnings: [], durationMillis: 1 });
    expect(adjustedOutcome(old, '2026-12-01 09:00:00', config, { '1': 2 }, [a]).result.baseRunAt).toBe('2026-12-01 09:00:00');
    const adjusted = JSON.stringify({ ...JSON.parse(old), baseRunAt: '2026-11-20 08:00:00' });
    expect(adjustedOutcome(adjusted, '2026-12-01 09:00:00', config, { '1': 2 }, [a]).result.baseRunAt).toBe('2026-11-20 08:00:00');
  });
});

describe('typedClass', () => {
  // [classes, digits typed in a row, class moved to after each digit, digit left waiting at the end]
  it.each([
    [4, '3', [3], ''],
    [4, '5', [null], ''],
    [4, '0', [null], ''],
    [9, '9', [9], ''],
    [14, '12', [null, 12], ''],
    [14, '10', [null, 10], ''],
    [14, '1', [null], '1'],
    [14, '2', [2], ''],
    [14, '17', [null, null], ''],
    [14, '151', [null, null, null], '1'],
    [30, '30', [null, 30], ''],
    [30, '3', [null], '3'],
    [30, '4', [4], ''],
  ] as const)('%i classes, typed %s', (k, typed, bans, left) => {
    let pending = '';
    const got: (number | null)[] = [];
    for (const ch of typed) {
      const step = typedClass(pending, Number(ch), k);
      got.push(step.ban);
      pending = step.pending;
    }
    expect(got).toEqual(bans);
    expect(pending).toBe(left);
  });
});

const toEngine = (s: ReturnType<typeof makeStudent>) => toEngineStudent(s, []);

describe('card texts', () => {
  it('write the birth date as on step 1', () => {
    const s = makeStudent({ id: 1, name: '김하나', birthDate: '20170920' });
    const byId = new Map([[1, toEngine(s)]]);
    expect(selectionSummary(toEngine(s), byId)).toContain('생년월일 2017.09.20 ·');
    expect(cardTooltip(toEngine(s), byId, 2, '성적순위').split('\n')).toContain('생년월일: 2017.09.20');
    const none = toEngine(makeStudent({ id: 2, name: '박둘', birthDate: null }));
    expect(selectionSummary(none, byId)).toContain('생년월일 - ·');
  });
});

describe('boardColumns against a plain build of every column', () => {
  it('gives the same columns through random moves and swaps, and keeps the untouched ones', () => {
    const orders = [
      { genderDistinct: false, allOrder: 'ASC' },
      { genderDistinct: true, maleOrder: 'DESC', femaleOrder: 'BOD_ASC', seqType: 'F' },
      { genderDistinct: false, allOrder: 'BOD_DESC' },
    ];
    for (let seed = 1; seed <= 6; seed++) {
      const rng = createRng(seed * 104729);
      const roster = generateRoster({ size: 90 + seed * 20, seed });
      // Namesakes of either gender, so that the class numbers decide some places.
      roster.students.forEach((s, i) => {
        if (i % 7 === 0) s.name = i % 2 ? '김하늘' : '김 하늘';
      });
      const records = roster.students.map((s) => toEngineStudent(s, roster.groups));
      const k = 3 + (seed % 5);
      const config = { ...defaultCaseConfig('A', k), ...orders[seed % orders.length] };
      const names = Array.from({ length: k }, (_, i) => `${i + 1}`);
      const ranks = nameRanks(records);
      const pick = () => records[Math.floor(rng() * records.length)].id;
      let map: StudentToBan = {};
      for (const r of records) if (rng() > 0.04) map[String(r.id)] = 1 + Math.floor(rng() * k);
      let columns: BoardColumn[] = [];
      for (let step = 0; step < 40; step++) {
        const before = columns;
        const next = boardColumns(records, map, config, names, ranks, before);
        const numbers = classOrderNumbers(records, map, config);
        const plain = [...names.map((name, i) => ({ ban: i + 1 as number | null, name })), { ban: null, name: '미배정' }]
          .map((c) => ({ ...c, students: columnOrder(records.filter((r) => (map[String(r.id)] ?? null) === c.ban), numbers) }))
          .filter((c) => c.ban !== null || c.students.length > 0);
        expect(next.map((c) => [c.ban, c.name, c.students.map((s) => s.id)])).toEqual(
          plain.map((c) => [c.ban, c.name, c.students.map((s) => s.id)]),
        );
        for (const col of next) {
          const old = before.find((c) => c.ban === col.ban);
          const sameIds = old !== undefined && old.students.map((s) => s.id).sort().join() === col.students.map((s) => s.id).sort().join();
          expect(col === old).toBe(sameIds);
        }
        columns = next;
        const a = pick();
        const b = records.find((r) => map[String(r.id)] !== undefined && map[String(r.id)] !== map[String(a)]);
        if (step % 3 === 2 && map[String(a)] !== undefined && b) map = withSwap(map, a, b.id);
        else map = withMove(map, a, 1 + Math.floor(rng() * k));
      }
    }
  });
});

describe('scanProblems against a fresh list of open problems', () => {
  it('stays equal through random moves and swaps, and leaves untouched checks as they were', () => {
    let reused = 0;
    for (let seed = 1; seed <= 6; seed++) {
      const rng = createRng(seed * 7727);
      const roster = generateRoster({ size: 100 + seed * 25, seed });
      roster.students.forEach((s, i) => {
        if (i % 11 === 0) s.name = '이하늘';
      });
      const records = roster.students.map((s) => toEngineStudent(s, roster.groups));
      const k = 3 + (seed % 4);
      const config = defaultCaseConfig('A', k);
      const ids = records.map((r) => r.id);
      let map: StudentToBan = {};
      for (const id of ids) if (rng() > 0.03) map[String(id)] = 1 + Math.floor(rng() * k);
      let scan: ProblemScan | null = null;
      for (let step = 0; step < 60; step++) {
        const next = scanProblems(records, roster.groups, map, config, scan);
        expect(next.problems).toEqual(openProblems(records, roster.groups, map, config));
        if (scan) reused += next.lists.filter((l, i) => l === scan!.lists[i]).length;
        scan = next;
        const a = ids[Math.floor(rng() * ids.length)];
        const b = ids[Math.floor(rng() * ids.length)];
        if (step % 4 === 3 && map[String(a)] !== undefined && map[String(b)] !== undefined) map = withSwap(map, a, b);
        else if (step % 9 === 8) map = { ...map };
        else map = withMove(map, a, 1 + Math.floor(rng() * k));
      }
      // Another config starts afresh.
      const other = { ...config };
      expect(scanProblems(records, roster.groups, map, other, scan).lists.some((l, i) => l === scan!.lists[i])).toBe(false);
    }
    expect(reused).toBeGreaterThan(100);
  });
});
