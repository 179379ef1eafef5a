import { describe, expect, it } from 'vitest';
import { STUDENT_KEYS } from '../../api/types';
import { generateRoster } from './roster';

describe('generateRoster', () => {
  it('is deterministic per seed and differs between seeds', () => {
    expect(generateRoster({ seed: 7 })).toEqual(generateRoster({ seed: 7 }));
    expect(generateRoster({ seed: 7 }).students).not.toEqual(generateRoster({ seed: 8 }).students);
  });

  it.each([60, 300, 400])('holds every kind of special student (size %i)', (size) => {
    const { students, groups, marks } = generateRoster({ seed: 3, size });
    expect(students).toHaveLength(size);
    expect(new Set(students.map((s) => s.id)).size).toBe(size);
    for (const s of students) expect(Object.keys(s)).toEqual([...STUDENT_KEYS]);
    const byId = new Map(students.map((s) => [s.id, s]));

    for (const [a, b] of marks.twins) {
      expect(byId.get(a)!.twinIds).toEqual([b]);
      expect(byId.get(b)!.twinIds).toEqual([a]);
    }
    for (const chain of marks.chains) {
      for (let i = 0; i + 1 < chain.length; i++) expect(byId.get(chain[i])!.sameBanIds).toContain(chain[i + 1]);
      expect(byId.get(chain[chain.length - 1])!.sameBanIds).not.toContain(chain[chain.length - 2]);
    }
    for (const r of marks.hubRequesters) expect(byId.get(r)!.diffBanIds).toContain(marks.hub);
    for (const names of marks.namesakes) expect(new Set(names.map((id) => byId.get(id)!.name)).size).toBe(1);
    expect(marks.transferring.every((id) => ['전출', '전출예정'].includes(byId.get(id)!.transferType!))).toBe(true);
    expect(marks.overQuota.every((id) => byId.get(id)!.transferType === '정원외')).toBe(true);
    expect(marks.excluded.every((id) => byId.get(id)!.excluded)).toBe(true);
    expect(marks.noPrevClass.length).toBeGreaterThan(0);
    expect(students.some((s) => s.scoreTotal === null)).toBe(true);
    expect(students.some((s) => s.scoreTotal !== null && !Number.isInteger(s.scoreTotal))).toBe(true);
    expect(groups.some((g) => g.groupCode === '운동부')).toBe(true);
    expect(groups.some((g) => g.groupCode.startsWith('영어반 레벨'))).toBe(true);
  });

  it('lists students as the roster listing does', () => {
    const { students } = generateRoster({ seed: 11, size: 120 });
    const key = (s: (typeof students)[number]) => [s.prevClassNo ?? -1, s.prevClassOrder ?? -1, s.id];
    for (let i = 1; i < students.length; i++) {
      const [a, b] = [key(students[i - 1]), key(students[i])];
      const cmp = a[0] - b[0] || a[1] - b[1] || a[2] - b[2];
      expect(cmp).toBeLessThan(0);
    }
  });
});
