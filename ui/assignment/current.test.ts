import { describe, expect, it } from 'vitest';
import type { RunDetail, RunSummary } from '../api/records';
import type { BanGroup } from '../api/types';
import { defaultCaseConfig } from '../engine/config';
import { buildInputPrint } from '../engine/fingerprint';
import {
  currentResultOf,
  currentRun,
  detectStale,
  isAdjustedRun,
  localTimeText,
  noticeBaseTime,
  noticeContentPrint,
  noticeRunsSignature,
  noticesFresh,
  noticeTextsOf,
  noticeDefaults,
  staleCount,
  studentCounts,
  withDisplayKeys,
} from './current';
import { entry, run, student } from './current.fixtures';

describe('current run', () => {
  const cases: [string, RunSummary[] | null, 'A' | 'B', number | null][] = [
    ['newest non-archived of the case', [run(7), run(9), run(12, { status: 'ARCHIVED' })], 'A', 9],
    ['only archived runs', [run(3, { status: 'ARCHIVED' }), run(4, { status: 'ARCHIVED' })], 'A', null],
    ['confirmed counts', [run(2, { status: 'CONFIRMED' }), run(1)], 'A', 2],
    ['other case ignored', [run(5, { caseCode: 'B' }), run(4)], 'A', 4],
    ['case B', [run(5, { caseCode: 'B' }), run(4)], 'B', 5],
    ['a run without a case code is never current', [run(8, { caseCode: null })], 'A', null],
    ['no list', null, 'A', null],
    ['archiving the current run falls back to the next newest', [run(3), run(6, { status: 'ARCHIVED' })], 'A', 3],
  ];
  it.each(cases)('%s', (_name, runs, code, want) => {
    expect(currentRun(runs, code)?.id ?? null).toBe(want);
  });

  it.each([
    ['결과 조정 저장', true],
    ['조정', true],
    ['A안', false],
    [null, false],
  ] as const)('label %s adjusted: %s', (label, want) => {
    expect(isAdjustedRun(run(1, { label }))).toBe(want);
  });

  it('counts students, absent lists as zero', () => {
    expect(studentCounts(undefined)).toEqual({ total: 0, confirmed: 0, unconfirmed: 0, m: 0, f: 0 });
    const list = [student(1), student(2, { confirmed: false }), student(3)];
    expect(studentCounts(list)).toEqual({ total: 3, confirmed: 2, unconfirmed: 1, m: 2, f: 1 });
  });

  it('lays the saved class names over the run only with the same class count', () => {
    const runCfg = { ...defaultCaseConfig('A', 5), classNameType: 'KOREAN' };
    const saved6 = { ...defaultCaseConfig('A', 6), classNameType: 'NUMBER', criterion: 'GRADE' };
    const saved5 = { ...saved6, classCount: 5 };
    expect(withDisplayKeys(runCfg, saved6).classNameType).toBe('KOREAN');
    const merged = withDisplayKeys(runCfg, saved5);
    expect(merged.classNameType).toBe('NUMBER');
    expect(merged.criterion).toBe('NAME'); // placement keys stay the run's
    expect(withDisplayKeys(runCfg, null)).toBe(runCfg);
  });

  it('makes a result only from the detail of the same run', () => {
    const r = run(9);
    const detail: RunDetail = {
      summary: r,
      algoVersion: 'x',
      configJson: JSON.stringify(defaultCaseConfig('A', 3)),
      resultJson: JSON.stringify({ studentToBan: { '1': 2 } }),
      studentIds: [1],
    };
    expect(currentResultOf(r, { ...detail, summary: run(7) }, 'A', null)).toBeNull();
    expect(currentResultOf(r, undefined, 'A', null)).toBeNull();
    const res = currentResultOf(r, detail, 'A', JSON.stringify({ classCount: 3, classNameType: 'NUMBER' }));
    expect(res?.mapping).toEqual({ '1': 2 });
    expect(res?.config.classNameType).toBe('NUMBER');
  });

  it('gives the same result objects back while the run, its detail and the saved case stay the same', () => {
    // The pages derive everything from these objects on every render: a new
    // object per render made each click of the adjustment board recompute all.
    const r = run(9);
    const detail: RunDetail = {
      summary: r,
      algoVersion: 'x',
      configJson: JSON.stringify(defaultCaseConfig('A', 3)),
      resultJson: JSON.stringify({ studentToBan: { '1': 2, '2': 1 } }),
      studentIds: [1, 2],
    };
    const numbered = JSON.stringify({ classCount: 3, classNameType: 'NUMBER' });
    const first = currentResultOf(r, detail, 'A', numbered);
    expect(currentResultOf(r, detail, 'A', numbered)).toBe(first);
    // Another saved case text, another summary object or a reloaded detail make a new result, read afresh.
    const renamed = currentResultOf(r, detail, 'A', null);
    expect(renamed).not.toBe(first);
    expect(renamed?.config.classNameType).not.toBe('NUMBER');
    expect(renamed?.mapping).toBe(first?.mapping);
    const again = currentResultOf({ ...r }, detail, 'A', numbered);
    expect(again).not.toBe(first);
    expect(again?.summary).not.toBe(r);
    const reloaded = currentResultOf(r, { ...detail, resultJson: JSON.stringify({ studentToBan: { '1': 3, '2': 1 } }) }, 'A', numbered);
    expect(reloaded?.mapping).toEqual({ '1': 3, '2': 1 });
    expect(currentResultOf(r, detail, 'A', numbered)).toBe(first);
  });
});

describe('stale detection', () => {
  const cfg = defaultCaseConfig('A', 2);
  const roster = [student(1), student(2), student(3)];
  const groups: BanGroup[] = [
    { id: 1, schoolYear: 2027, grade: 3, groupCode: 'g', description: null, memberIds: [1, 2], updatedAt: '2026-11-01 09:00:00' },
  ];
  const summary = run(4, { createdAt: '2026-12-01 10:00:00' });
  const printed = (mapping: Record<string, number>): RunDetail => ({
    summary,
    algoVersion: 'x',
    configJson: JSON.stringify(cfg),
    resultJson: JSON.stringify({ studentToBan: mapping, inputPrint: buildInputPrint(roster, groups, cfg) }),
    studentIds: [],
  });

  it('finds nothing when nothing changed, and nothing without a detail of the run', () => {
    const d = printed({ '1': 1, '2': 2, '3': 1 });
    expect(staleCount(detectStale(summary, d, roster, groups, cfg))).toBe(0);
    expect(detectStale(summary, { ...d, summary: run(5) }, [student(9)], groups, cfg)).toEqual({
      changed: [], added: [], removed: 0, groups: false, config: false,
    });
  });

  it('reports changed, added, removed, groups and configuration', () => {
    const d = printed({ '1': 1, '2': 2, '3': 1, '99': 2 });
    const now = [
      student(1, { sameBanIds: [3] }), // request changed
      student(2, { notes: '메모' }), // outside the print
      student(3),
      student(4), // added
      student(5, { excluded: true }), // added but excluded
    ];
    const info = detectStale(summary, d, now, [{ ...groups[0], memberIds: [1] }], { ...cfg, classCount: 3 });
    expect(info.changed.map((s) => s.id)).toEqual([1]);
    expect(info.added.map((s) => s.id)).toEqual([4]);
    expect(info.removed).toBe(1);
    expect(info.groups).toBe(true);
    expect(info.config).toBe(true);
    expect(info.approx).toBeUndefined();
    expect(staleCount(info)).toBe(5);
  });

  it('falls back to update times for a run without a print', () => {
    const d: RunDetail = {
      summary,
      algoVersion: 'x',
      configJson: JSON.stringify(cfg),
      resultJson: JSON.stringify({ studentToBan: { '1': 1, '2': 2 } }),
      studentIds: [],
    };
    const quiet = detectStale(summary, d, [student(1), student(2)], groups, cfg);
    expect(quiet.approx).toBe(true);
    expect(staleCount(quiet)).toBe(0);
    const later = detectStale(summary, d, [student(1, { updatedAt: '2026-12-02 08:00:00' }), student(2)], groups, cfg);
    expect(later.changed.map((s) => s.id)).toEqual([1]);
  });
});

describe('notice freshness', () => {
  const cfgA = defaultCaseConfig('A', 3);

  it('builds the signature', () => {
    const a = run(17);
    expect(noticeRunsSignature(a, null, { A: cfgA, B: null }, 'k3x9')).toBe('17|가/나/다#k3x9');
    // B of the same class count is ignored
    expect(noticeRunsSignature(a, run(18, { caseCode: 'B' }), { A: cfgA, B: cfgA }, null)).toBe('17|가/나/다');
    // configuration of another class count gives no names
    expect(noticeRunsSignature(a, null, { A: defaultCaseConfig('A', 4), B: null }, null)).toBe('17|');
    const b = run(18, { caseCode: 'B', classCount: 2 });
    const cfgB = { ...defaultCaseConfig('B', 2), classNameType: 'NUMBER' };
    expect(noticeRunsSignature(a, b, { A: cfgA, B: cfgB }, 'p')).toBe('17,18|가/나/다,1/2#p');
  });

  it('takes the later B time only when B has its own class count', () => {
    const a = run(1, { createdAt: '2026-12-01 10:00:00' });
    const sameCount = run(2, { caseCode: 'B', createdAt: '2026-12-03 10:00:00' });
    const otherCount = run(3, { caseCode: 'B', classCount: 4, createdAt: '2026-12-03 10:00:00' });
    const earlier = run(4, { caseCode: 'B', classCount: 4, createdAt: '2026-11-03 10:00:00' });
    expect(noticeBaseTime(a, null)).toBe(a.createdAt);
    expect(noticeBaseTime(a, sameCount)).toBe(a.createdAt);
    expect(noticeBaseTime(a, otherCount)).toBe(otherCount.createdAt);
    expect(noticeBaseTime(a, earlier)).toBe(a.createdAt);
  });

  it('reads stored texts over the defaults and ignores other keys', () => {
    const p = 'ui.notice.2027.3.';
    const t = noticeTextsOf([{ key: p + 'content2', value: '통지' }, { key: p + 'content7', value: 'x' }], p);
    expect(t.content2).toBe('통지');
    expect(t.content1).toBe(noticeDefaults.content1);
    expect(Object.keys(t)).toEqual(['content1', 'content2', 'content3', 'content4', 'content5', 'content6', 'content8']);
  });

  it('prints names and previous classes, not other fields, independent of order', () => {
    const texts = noticeTextsOf([], '');
    const a = [student(1), student(2, { prevClassName: '사랑' })];
    const base = noticeContentPrint('한빛초', texts, a);
    expect(noticeContentPrint('한빛초', texts, [...a].reverse())).toBe(base);
    expect(noticeContentPrint('한빛초', texts, [student(1, { notes: 'x' }), a[1]])).toBe(base);
    expect(noticeContentPrint('한빛초', texts, [student(1, { name: '다른' }), a[1]])).not.toBe(base);
    expect(noticeContentPrint('다른초', texts, a)).not.toBe(base);
    expect(noticeContentPrint('한빛초', { ...texts, content3: '안녕' }, a)).not.toBe(base);
    // a student without a previous class is left out
    expect(noticeContentPrint('한빛초', texts, [...a, student(3, { prevClassNo: null })])).toBe(base);
  });

  it('writes local times and refuses non-dates', () => {
    expect(localTimeText('garbage')).toBeNull();
    expect(localTimeText('')).toBeNull();
    const d = new Date(2026, 11, 5, 7, 8, 9);
    expect(localTimeText(d.toISOString())).toBe('2026-12-05 07:08:09');
  });

  it('holds only while the stored signature matches, else by the stored time', () => {
    const a = run(17, { createdAt: '2026-12-01 10:00:00' });
    const entries = { A: entry('A', { classCount: 3 }), B: null };
    const roster = [student(1)];
    const prefix = 'ui.notice.2027.3.';
    const sig = noticeRunsSignature(a, null, { A: cfgA, B: null }, noticeContentPrint('한빛초', noticeTextsOf([], prefix), roster));
    const state = { schoolName: '한빛초', texts: [], textsPrefix: prefix, storedSignature: sig, storedAt: null };
    expect(noticesFresh(a, null, entries, roster, state)).toBe(true);
    expect(noticesFresh(null, null, entries, roster, state)).toBe(false);
    // renaming the classes (same count) makes it stale
    expect(noticesFresh(a, null, { A: entry('A', { classCount: 3, classNameType: 'NUMBER' }), B: null }, roster, state)).toBe(false);
    // a newer run of A too
    expect(noticesFresh(run(18), null, entries, roster, state)).toBe(false);

    const byTime = { ...state, storedSignature: null, storedAt: new Date(2026, 11, 1, 10, 0, 0).toISOString() };
    expect(noticesFresh(a, null, entries, roster, byTime)).toBe(true);
    expect(noticesFresh(run(18, { createdAt: '2026-12-02 09:00:00' }), null, entries, roster, byTime)).toBe(false);
    expect(noticesFresh(a, null, entries, roster, { ...byTime, storedAt: 'nope' })).toBe(false);
    expect(noticesFresh(a, null, entries, roster, { ...byTime, storedAt: null })).toBe(false);
  });
});
