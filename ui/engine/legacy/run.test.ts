import { describe, expect, it } from 'vitest';
import type { Student } from '../../api/types';
import { defaultCaseConfig, type BanConfig } from '../config';
import { isRegular } from '../students';
import type { StudentToBan } from '../classMap';
import { fnv1a36 } from '../fingerprint';
import { AssignmentInputError, toEngineStudent } from '../input';
import { placeNonRegular } from '../nonregular';
import { buildRunSaveRequest } from '../result';
import { runAssignment } from '../run';
import { generateRoster, makeStudent } from '../testing/roster';
import { costLess, repairLegacyResult, runLegacyAssignment } from './run';

function legacyConfig(k: number, over: Partial<BanConfig> = {}): BanConfig {
  return { ...defaultCaseConfig('A', k), criterion: 'GRADE', ...over };
}

describe('costLess', () => {
  it.each([
    [[0, 1, 5], [0, 2, 0], true],
    [[0, 2, 0], [0, 1, 5], false],
    [[1, 0], [0, 9], false],
    [[0, 1, 0.5], [0, 1, 0.5], false],
    [[], [], false],
    [[0, 1, 0.5], [0, 1, 0.5 + 5e-10], false],
    [[0, 1, 0.5], [0, 1, 0.5 + 2e-9], true],
    // The tolerance belongs to the last index only.
    [[0, 0.5, 3], [0, 0.5 + 5e-10, 3], true],
  ])('%j better than %j: %s', (a, b, better) => {
    expect(costLess(a, b)).toBe(better);
  });
});

describe('runLegacyAssignment', () => {
  const roster = generateRoster({ seed: 14, size: 120 });
  const rows = roster.students.map((s) => toEngineStudent(s, roster.groups));

  it('refuses a class count outside 1..30 before the engine runs', () => {
    for (const classCount of [0, -2, 31, 2.5, Number.NaN]) {
      expect(() => runLegacyAssignment(rows, roster.groups, legacyConfig(classCount))).toThrow(AssignmentInputError);
      expect(() => runAssignment(roster.students, roster.groups, legacyConfig(classCount))).toThrow(
        '배정 학급수는 1~30 사이의 정수여야 합니다',
      );
    }
  });

  it('places every active student and every non-regular one, the latter as placeNonRegular does', () => {
    const { mapping } = runLegacyAssignment(rows, roster.groups, legacyConfig(4));
    for (const s of rows) {
      const c = mapping[String(s.id)];
      if (s.excluded && isRegular(s)) expect(c).toBeUndefined();
      else expect(c).toBeGreaterThanOrEqual(1);
    }
    const regular: StudentToBan = {};
    for (const s of rows) if (isRegular(s) && mapping[String(s.id)] !== undefined) regular[String(s.id)] = mapping[String(s.id)];
    expect(mapping).toEqual(placeNonRegular(rows, regular, 4));
  });

  it('with every student fixed gives temporary places to those without a previous class and still finishes', () => {
    const { mapping, warnings } = runLegacyAssignment(rows, roster.groups, legacyConfig(4, { fixedRank: 100 }));
    const temporary = warnings.filter((w) => w.startsWith('엔진이 반을 못 준 학생 '));
    expect(temporary.length).toBe(roster.marks.noPrevClass.filter((id) => !roster.marks.excluded.includes(id)).length);
    expect(temporary[0]).toMatch(/^엔진이 반을 못 준 학생 0-\d+ 을\(를\) [1-4]반에 임시 배정 후 보정$/);
    for (const id of roster.marks.noPrevClass) expect(mapping[String(id)]).toBeGreaterThanOrEqual(1);
    expect(warnings.some((w) => w.startsWith('미배정'))).toBe(false);
  });

  it('gives one class to a single class and an empty mapping to no students', () => {
    const one = runLegacyAssignment(rows, roster.groups, legacyConfig(1));
    expect(new Set(Object.values(one.mapping))).toEqual(new Set([1]));
    expect(runLegacyAssignment([], [], legacyConfig(3))).toEqual({ mapping: {}, warnings: [] });
  });
});

describe('repairLegacyResult', () => {
  it('discards a repair that widens the head-count spread but keeps its warnings', () => {
    const students: Student[] = [
      makeStudent({ id: 1, name: '가', sameBanIds: [3], diffBanIds: [2] }),
      makeStudent({ id: 2, name: '나', guideScore: 1 }),
      makeStudent({ id: 3, name: '다', prevClassOrder: 3 }),
      makeStudent({ id: 4, name: '라', prevClassOrder: 4, guideScore: 1 }),
    ];
    const rows = students.map((s) => toEngineStudent(s, []));
    const mapping: StudentToBan = { 1: 1, 2: 1, 3: 2, 4: 2 };
    const warnings: string[] = [];
    repairLegacyResult(rows, mapping, legacyConfig(2), warnings, new Set());
    expect(mapping).toEqual({ 1: 1, 2: 1, 3: 2, 4: 2 });
    expect(warnings).toContain('diffBan 분리 실패: 학생 1(가) ↔ 학생 2 (swap 대상 없음)');
  });
});

describe('runAssignment with the automatic engine', () => {
  const roster = generateRoster({ seed: 21, size: 90 });

  it('runs for a missing or AUTO engine choice and is tagged jqv-auto-legacy-1', () => {
    const config = legacyConfig(3, { classNameType: 'CUSTOM', customClassNames: '해,달,별' });
    const { distributeType: _omitted, ...withoutEngine } = config;
    for (const c of [config, withoutEngine as BanConfig]) {
      const run = runAssignment(roster.students, roster.groups, c);
      expect(run.result.banStats.map((b) => b.banName)).toEqual(['해', '달', '별']);
      const req = buildRunSaveRequest({ schoolYear: 2027, grade: 3, schoolName: null, label: 'CASE A 자동배정', note: null, run });
      expect(req.algoVersion).toBe('jqv-auto-legacy-1');
      const transferring = roster.marks.transferring[0];
      expect(req.studentIds).toContain(transferring);
      expect(run.result.banStats.reduce((n, b) => n + b.totalCount, 0)).toBe(
        roster.students.filter((s) => isRegular(s) && !s.excluded).length,
      );
    }
  });
});

// Fingerprints of the results on the shared generated roster, so that any change of behaviour shows.
describe('golden results', () => {
  const roster = generateRoster({ seed: 14, size: 120 });
  const rows = roster.students.map((s) => toEngineStudent(s, roster.groups));
  const golden: [string, number, string, number][] = [
    ['GRADE', 1, '2nf1hc', 2],
    ['GRADE', 2, '28wrm8', 2],
    ['GRADE', 100, 'cyfsw0', 19],
    ['NAME', 1, 'vvrben', 3],
    ['NAME', 2, 'k7lm6b', 1],
    ['NAME', 100, 'r126fh', 19],
    // BIRTHDAY and ADDRESS fix only the first boy and girl of each previous class, whatever the rank says.
    ['BIRTHDAY', 1, '8to3a5', 1],
    ['BIRTHDAY', 2, '8to3a5', 1],
    ['BIRTHDAY', 100, '8to3a5', 1],
    ['ADDRESS', 1, '1ydgthv', 0],
    ['ADDRESS', 2, '1ydgthv', 0],
    ['ADDRESS', 100, '1ydgthv', 0],
  ];

  it.each(golden)('%s, fixed rank %i', (criterion, fixedRank, print, warnings) => {
    const result = runLegacyAssignment(rows, roster.groups, legacyConfig(4, { criterion, fixedRank }));
    expect([fnv1a36(JSON.stringify(result.mapping)), result.warnings.length]).toEqual([print, warnings]);
  });
});
