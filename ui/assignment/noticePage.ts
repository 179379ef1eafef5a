// What the notice page decides: the wording it stores, when the download
// button works and what it reads, the notice input for the workbook, the
// students a result leaves out, and the marks a download leaves behind.
import type { BanConfigEntry, KvEntry, RunSummary } from '../api/records';
import type { Student } from '../api/types';
import type { EngineStudent } from '../engine/input';
import {
  caseConfigOf,
  noticeContentPrint,
  noticeDefaults,
  noticeRunsSignature,
  type CurrentResult,
  type NoticeTexts,
} from './current';
import { noticeKvKeys } from '../api/kvKeys';
import { isTwoLineNotice, noticeNameList, unplacedNoticeStudents, type NoticeInput } from './noticeText';

type NoticeContentKey = keyof NoticeTexts;

/** The stored wording keys in their order (content7 is not used). */
const noticeContentKeys = Object.keys(noticeDefaults) as NoticeContentKey[];

/** One entry per wording key under "ui.notice.<year>.<grade>.". */
export function noticeContentEntries(schoolYear: number, grade: number, content: NoticeTexts): KvEntry[] {
  const prefix = noticeKvKeys.texts(schoolYear, grade);
  return noticeContentKeys.map((k) => ({ key: prefix + k, value: content[k] }));
}

export function noticeContentChanged(a: NoticeTexts, b: NoticeTexts): boolean {
  return noticeContentKeys.some((k) => a[k] !== b[k]);
}

export const NOTICE_GUARD_MESSAGE = '통지문 문구를 고치고 아직 [➡] 로 저장하지 않았습니다.';

interface DownloadButtonState {
  label: string;
  disabled: boolean;
  title?: string;
}

/**
 * The download button: it needs case A's result, no download under way and
 * every requested result loaded.
 */
export function noticeDownloadButton(s: { busy: boolean; hasResult: boolean; hasRun: boolean; ready: boolean }): DownloadButtonState {
  const label = s.busy ? '만드는 중…' : s.hasRun && !s.ready ? '결과 읽는 중…' : '⬇ 통지표 다운로드';
  return {
    label,
    disabled: s.busy || !s.hasResult || !s.ready,
    ...(s.ready ? {} : { title: '결과를 읽는 중입니다' }),
  };
}

/** The notice input of the scope: every student, case A's result and case B's when there is one. */
export function noticeInputOf(p: {
  records: readonly EngineStudent[];
  schoolName: string;
  schoolYear: number;
  grade: number;
  content: NoticeTexts;
  resultA: CurrentResult;
  resultB: CurrentResult | null;
}): NoticeInput {
  return {
    records: p.records,
    schoolName: p.schoolName,
    schoolYear: p.schoolYear,
    grade: p.grade,
    content: p.content,
    caseA: { config: p.resultA.config, mapping: p.resultA.mapping },
    caseB: p.resultB ? { config: p.resultB.config, mapping: p.resultB.mapping } : null,
  };
}

interface UnplacedSummary {
  count: number;
  /** "A·B" in two-line mode, else "A". */
  cases: string;
  /** The first six names, then " 외 n명". */
  names: string;
}

export function unplacedSummary(input: Pick<NoticeInput, 'records' | 'caseA' | 'caseB'>): UnplacedSummary | null {
  const out = unplacedNoticeStudents(input);
  if (out.length === 0) return null;
  return { count: out.length, cases: isTwoLineNotice(input) ? 'A·B' : 'A', names: noticeNameList(out.map((s) => s.name)) };
}

/** The student the preview shows: the first with a previous class, in roster order. */
export function previewStudentOf<S extends Pick<EngineStudent, 'prevClass'>>(records: readonly S[]): S | null {
  return records.find((s) => s.prevClass !== null) ?? null;
}

/**
 * The signature stored with a download: the current runs, the class names
 * under the saved case settings, and a print of the school name, the wording
 * used and the students' names and previous classes. The step progress
 * recomputes it to tell whether the notices are still those of today.
 */
export function noticeDownloadSignature(p: {
  runA: RunSummary;
  runB: RunSummary | null;
  entries: { A: BanConfigEntry | null; B: BanConfigEntry | null };
  schoolName: string;
  content: NoticeTexts;
  students: readonly Student[];
}): string {
  const configs = {
    A: p.entries.A ? caseConfigOf(p.entries.A) : null,
    B: p.entries.B ? caseConfigOf(p.entries.B) : null,
  };
  return noticeRunsSignature(p.runA, p.runB, configs, noticeContentPrint(p.schoolName, p.content, p.students));
}

/** The two marks of a download: its time (ISO, UTC, milliseconds) and its signature. */
export function noticeMarkEntries(schoolYear: number, grade: number, now: Date, signature: string): KvEntry[] {
  return [
    { key: noticeKvKeys.at(schoolYear, grade), value: now.toISOString() },
    { key: noticeKvKeys.runs(schoolYear, grade), value: signature },
  ];
}
