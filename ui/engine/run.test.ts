import { describe, expect, it } from 'vitest';
import type { Student } from '../api/types';
import { defaultCaseConfig, type BanConfig } from './config';
import { buildInputPrint, configPrint, fnv1a36, groupsPrint, printJson, studentPrint } from './fingerprint';
import { AssignmentInputError } from './input';
import {
  buildRunSaveRequest,
  readBaseRunAt,
  readInputPrint,
  readStudentToBan,
} from './result';
import { runAssignment } from './run';
import { generateRoster, makeGroup, makeStudent } from './testing/roster';

const hybrid = (k: number, over: Partial<BanConfig> = {}): BanConfig => ({
  ...defaultCaseConfig('A', k),
  distributeType: 'HYBRID',
  criterion: 'GRADE',
  ...over,
});

describe('fnv1a36 and prints', () => {
  it('hashes UTF-16 code units', () => {
    expect(fnv1a36('abc')).toBe('7aigaz');
    expect(fnv1a36('')).toBe((2166136261).toString(36));
    expect(fnv1a36('가')).not.toBe(fnv1a36('가 '));
  });

  it('writes compact JSON with only the required escapes', () => {
    expect(printJson(['a"b\\c\n\u0001é', 85, 85.5, null, undefined, true, [1, 2]])).toBe(
      '["a\\"b\\\\c\\n\\u0001é",85,85.5,null,null,true,[1,2]]',
    );
    expect(printJson('\ud800')).toBe('"\ud800"');
  });

  it('prints a student, the groups and the configuration from their listed values, in order', () => {
    const s = makeStudent({
      id: 7,
      name: '김 민준',
      gender: 'M',
      prevClassNo: 2,
      prevClassName: '2반',
      prevClassOrder: 7,
      scoreTotal: 85.5,
      birthDate: '2015.03.01',
      address: '행복로 1',
      twinIds: [9, 3],
      sameBanIds: [4, 2],
      diffBanIds: [8, 5],
      guideScore: 1,
      studyScore: 2,
      specialEdu: true,
      multiCulture: false,
      welfare: true,
      teacherChild: false,
      otherFlag: true,
      transferType: '전출예정',
      excluded: false,
      engLevel: 'A',
      vietLevel: 'B',
      phone: '010-0000-0000',
      notes: '메모',
    });
    expect(studentPrint(s, 'ADDRESS')).toBe(
      fnv1a36(
        '["김민준","M",2,"2반",7,85.5,"2015.03.01","행복로 1",[3,9],[2,4],[5,8],1,2,true,false,true,false,true,"전출예정",false,"A","B"]',
      ),
    );
    expect(studentPrint(s, 'GRADE')).toBe(
      fnv1a36('["김민준","M",2,"2반",7,85.5,null,null,[3,9],[2,4],[5,8],1,2,true,false,true,false,true,"전출예정",false,"A","B"]'),
    );
    const groups = [makeGroup(1, '나반 모둠', [5, 2]), makeGroup(2, '가반 모둠', [3])];
    expect(groupsPrint(groups)).toBe(fnv1a36('[["가반 모둠",[3]],["나반 모둠",[2,5]]]'));
    expect(configPrint({ ...defaultCaseConfig('A', 6), criterion: 'GRADE', distributeType: 'HYBRID', fixedRank: 2 })).toBe(
      fnv1a36('[6,"GRADE",2,0,1,"HYBRID"]'),
    );
  });

  it('reads birth date and address only under the criteria that use them', () => {
    const s = makeStudent({ id: 1, birthDate: '2015.03.01', address: '행복로 1' });
    const moved = { ...s, address: '행복로 2' };
    const reborn = { ...s, birthDate: '2015.03.02' };
    for (const criterion of ['NAME', 'GRADE', 'BIRTHDAY', 'ADDRESS']) {
      expect(studentPrint(moved, criterion) !== studentPrint(s, criterion)).toBe(criterion === 'ADDRESS');
      expect(studentPrint(reborn, criterion) !== studentPrint(s, criterion)).toBe(
        criterion === 'BIRTHDAY' || criterion === 'ADDRESS',
      );
    }
  });

  it('ignores spaces in names and the order of request lists', () => {
    const s = makeStudent({ id: 1, name: '김민준', sameBanIds: [3, 2], diffBanIds: [9, 4] });
    const same = { ...s, name: '김 민 준', sameBanIds: [2, 3], diffBanIds: [4, 9] };
    expect(studentPrint(same, 'NAME')).toBe(studentPrint(s, 'NAME'));
    expect(studentPrint({ ...s, guideScore: 2 }, 'NAME')).not.toBe(studentPrint(s, 'NAME'));
  });

  it('prints groups by code in Korean order and configurations by their placement keys only', () => {
    const a = [makeGroup(1, '나 그룹', [2, 1]), makeGroup(2, '가 그룹', [3])];
    const b = [makeGroup(2, '가 그룹', [3]), makeGroup(1, '나 그룹', [1, 2])];
    expect(groupsPrint(a)).toBe(groupsPrint(b));
    const c = defaultCaseConfig('A', 4);
    expect(configPrint({ ...c, classNameType: 'CUSTOM', customClassNames: 'x,y', allOrder: 'DESC' })).toBe(configPrint(c));
    expect(configPrint({ ...c, fixedRank: 2 })).not.toBe(configPrint(c));
  });
});

describe('runAssignment', () => {
  const { students, groups } = generateRoster({ seed: 5, size: 180 });

  it('gives the same document twice, apart from the duration', () => {
    const a = runAssignment(students, groups, hybrid(6)).result;
    const b = runAssignment(students, groups, hybrid(6)).result;
    expect({ ...a, durationMillis: 0 }).toEqual({ ...b, durationMillis: 0 });
    expect(JSON.stringify({ ...a, durationMillis: 0 })).toBe(JSON.stringify({ ...b, durationMillis: 0 }));
  });

  it('places every active and non-regular student, and counts only the active regular ones', () => {
    const { result, mapping } = runAssignment(students, groups, hybrid(6));
    expect(Object.keys(result)).toEqual(['studentToBan', 'banStats', 'warnings', 'durationMillis', 'inputPrint']);
    const ids = Object.keys(mapping).map(Number);
    expect(ids).toEqual([...ids].sort((x, y) => x - y));
    for (const s of students) {
      const placed = mapping[String(s.id)] !== undefined;
      const nonRegular = s.transferType !== null && s.transferType !== '';
      expect(placed, `student ${s.id}`).toBe(nonRegular || !s.excluded);
    }
    const active = students.filter((s) => !s.excluded && !s.transferType).length;
    expect(result.banStats.reduce((n, st) => n + st.totalCount, 0)).toBe(active);
    expect(result.banStats.map((st) => st.banName)).toEqual(['가반', '나반', '다반', '라반', '마반', '바반']);
    expect(Object.keys(result.inputPrint!.students)).toHaveLength(students.length);
  });

  it('runs every criterion and fixed-rank rule to a full, balanced placement', () => {
    for (const criterion of ['NAME', 'BIRTHDAY', 'ADDRESS', 'GRADE']) {
      for (const fixedRank of [0, 2, 100]) {
        const { result } = runAssignment(students, groups, hybrid(5, { criterion, fixedRank }));
        const sizes = result.banStats.map((st) => st.totalCount);
        expect(Math.max(...sizes) - Math.min(...sizes), `${criterion} ${fixedRank}`).toBeLessThanOrEqual(1);
      }
    }
  });

  it('uses custom class names in the statistics', () => {
    const config = hybrid(3, { classNameType: 'CUSTOM', customClassNames: '해, 달, 별' });
    expect(runAssignment(students, groups, config).result.banStats.map((s) => s.banName)).toEqual(['해', '달', '별']);
  });

  it('refuses a class count that is not a whole number from 1 to 30 before running', () => {
    for (const k of [0, 31, 2.5, Number.NaN, '4' as unknown as number]) {
      expect(() => runAssignment(students, groups, hybrid(k))).toThrow('배정 학급수는 1~30 사이의 정수여야 합니다');
    }
    expect(() => runAssignment([], [], hybrid(2))).toThrow(AssignmentInputError);
  });

  it('runs the legacy branch for every other engine choice and tags it', () => {
    const legacy = runAssignment(students, groups, { ...hybrid(4), distributeType: 'AUTO' }, (rows) => ({
      mapping: Object.fromEntries(rows.filter((r) => !r.excluded).map((r, i) => [String(r.id), (i % 4) + 1])),
      warnings: ['경고'],
    }));
    const req = buildRunSaveRequest({ schoolYear: 2027, grade: 3, schoolName: null, label: 'CASE A 자동배정', note: null, run: legacy });
    expect(req.algoVersion).toBe('jqv-auto-legacy-1');
    expect(legacy.result.warnings).toEqual(['경고']);
    // Without a runner of the caller's, the automatic engine runs.
    const auto = runAssignment(students, groups, { ...hybrid(4), distributeType: 'AUTO' });
    expect(auto.result.banStats.reduce((n, b) => n + b.totalCount, 0)).toBe(
      legacy.result.banStats.reduce((n, b) => n + b.totalCount, 0),
    );
  });

  it('builds the save request with ordered keys and ascending ids', () => {
    const config = { ...hybrid(4), extraKey: 1 } as BanConfig;
    const run = runAssignment(students, groups, config);
    const req = buildRunSaveRequest({ schoolYear: 2027, grade: 3, schoolName: '학교', label: 'CASE A 자동배정', note: null, run });
    expect(req.algoVersion).toBe('v2-ts-hybrid-jqv-1');
    expect(req.caseCode).toBe('A');
    expect(req.classCount).toBe(4);
    expect(req.studentIds).toEqual(Object.keys(run.mapping).map(Number).sort((a, b) => a - b));
    expect(Object.keys(JSON.parse(req.configJson))).toEqual([
      'caseCode',
      'distributeType',
      'classCount',
      'criterion',
      'fixedRank',
      'maleRankRule',
      'femaleRankRule',
      'genderDistinct',
      'allOrder',
      'maleOrder',
      'femaleOrder',
      'seqType',
      'classNameType',
      'customClassNames',
      'extraKey',
    ]);
    expect(readStudentToBan(req.resultJson)).toEqual(run.mapping);
    const print = readInputPrint(req.resultJson)!;
    expect(print.v).toBe(2);
    expect(print.config).toBe(fnv1a36('[4,"GRADE",1,0,1,"HYBRID"]'));
    expect(print).toEqual(buildInputPrint(students, groups, config));
    const transferring = students.find((s) => s.transferType === '전출예정')!;
    expect(req.studentIds).toContain(transferring.id);
  });
});

describe('readers', () => {
  it('never throw and treat old or damaged documents as empty', () => {
    expect(readStudentToBan('not json')).toEqual({});
    expect(readStudentToBan('{"banStats":[]}')).toEqual({});
    expect(readInputPrint('{"inputPrint":{"v":1,"students":{}}}')).toBeNull();
    expect(readInputPrint('[')).toBeNull();
    expect(readInputPrint('{"inputPrint":{"v":2,"students":{},"groups":"a","config":"b"}}')).toEqual({
      v: 2,
      students: {},
      groups: 'a',
      config: 'b',
    });
    expect(readBaseRunAt('{"baseRunAt":""}')).toBeNull();
    expect(readBaseRunAt('{"baseRunAt":"2027-03-02 10:00:00"}')).toBe('2027-03-02 10:00:00');
    expect(readBaseRunAt(null)).toBeNull();
  });

  it('prints a roster of the shared generator without failing on any student', () => {
    const roster: Student[] = generateRoster({ seed: 3, size: 100 }).students;
    const print = buildInputPrint(roster, [], defaultCaseConfig('A'));
    expect(print.v).toBe(2);
    expect(new Set(Object.values(print.students)).size).toBeGreaterThan(90);
  });
});
