// The class-assignment notice for parents: the text lines of one student's
// notice, the row heights they need in the printed sheet, and how one notice
// is fitted onto one A4 page. Plain functions: the notice page previews with
// them and the notice workbook is written from them.
import { className, type BanConfig } from '../engine/config';
import { classOf, type StudentToBan } from '../engine/classMap';
import type { EngineStudent } from '../engine/input';
import type { NoticeTexts } from './current';

/** What a notice shows of a student. */
export type NoticeStudent = Pick<EngineStudent, 'id' | 'name' | 'prevClass' | 'prevClassName' | 'prevClassOrder' | 'excluded'>;

interface NoticeCase {
  config: Pick<BanConfig, 'classCount' | 'classNameType' | 'customClassNames'>;
  mapping: StudentToBan;
}

export interface NoticeInput {
  /** Every student of the scope, excluded ones too. */
  records: readonly NoticeStudent[];
  schoolName: string;
  schoolYear: number;
  grade: number;
  content: NoticeTexts;
  caseA: NoticeCase;
  caseB: NoticeCase | null;
}

/** Two assignment lines are printed when case B forms a different number of classes. */
export function isTwoLineNotice(input: Pick<NoticeInput, 'caseA' | 'caseB'>): boolean {
  return input.caseB !== null && input.caseB.config.classCount !== input.caseA.config.classCount;
}

/** The previous class as printed: its name, else its number, else nothing. */
export function prevClassLabel(s: Pick<NoticeStudent, 'prevClass' | 'prevClassName'>): string {
  if (s.prevClassName !== null && s.prevClassName !== '') return s.prevClassName;
  return s.prevClass === null ? '' : String(s.prevClass);
}

export const ASSIGNMENT_LINE_START = '귀댁의 자녀는';
const UNPLACED = '미배정';

function assignmentLine(input: NoticeInput, c: NoticeCase, s: NoticeStudent): string {
  const n = classOf(c.mapping, s.id);
  const label = n === null ? UNPLACED : className(n, c.config);
  return (
    `${ASSIGNMENT_LINE_START} ${c.config.classCount}개 반 배정 시 ${input.schoolYear}학년도 ` +
    `( ${input.grade} )학년 ( ${label} )반으로 배정되었습니다.`
  );
}

/** The lines of one student's notice, top to bottom; the last is the school name. */
export function noticeText(input: NoticeInput, s: NoticeStudent): string[] {
  const c = input.content;
  const lines = [
    `${input.schoolYear - 1}학년도 2학기`,
    c.content1,
    c.content2,
    `제 ${input.grade - 1}학년  ${prevClassLabel(s)}반  ${s.prevClassOrder ?? ''}번`,
    `이 름   ${s.name}`,
    c.content3,
    `  ${c.content4}`,
    `  ${c.content5}`,
    `  ${c.content6}`,
    assignmentLine(input, input.caseA, s),
  ];
  if (input.caseB && isTwoLineNotice(input)) {
    lines.push(assignmentLine(input, input.caseB, s));
    if (c.content8.trim() !== '') lines.push(c.content8);
  }
  lines.push(input.schoolName);
  return lines;
}

/**
 * Students that a case left without a class: those with a previous class
 * number, not excluded, missing from case A (or, with two lines, from case B).
 * Their notices say "( 미배정 )반".
 */
export function unplacedNoticeStudents<S extends NoticeStudent>(
  input: Pick<NoticeInput, 'caseA' | 'caseB'> & { records: readonly S[] },
): S[] {
  const two = isTwoLineNotice(input);
  return input.records.filter(
    (s) =>
      s.prevClass !== null &&
      !s.excluded &&
      (classOf(input.caseA.mapping, s.id) === null || (two && classOf(input.caseB!.mapping, s.id) === null)),
  );
}

/** "a, b, c" for up to six names, then " 외 n명" for the rest. */
export function noticeNameList(names: readonly string[], shown = 6): string {
  const head = names.slice(0, shown).join(', ');
  return names.length > shown ? `${head} 외 ${names.length - shown}명` : head;
}

// ---- line estimate and layout ----

/** Characters of a printed line at the notice's column width (78, less a margin of 4). */
const NOTICE_LINE_WIDTH = 74;

const WIDE_RANGES: ReadonlyArray<readonly [number, number]> = [
  [0x1100, 0x11ff],
  [0x2e80, 0xa4cf],
  [0xac00, 0xd7a3],
  [0xf900, 0xfaff],
  [0xfe30, 0xfe4f],
  [0xff00, 0xff60],
  [0xffe0, 0xffe6],
];

function charWidth(cp: number): number {
  for (const [lo, hi] of WIDE_RANGES) if (cp >= lo && cp <= hi) return 2;
  return 1;
}

/**
 * Printed lines a text needs: Hangul and other wide characters count two
 * columns, the rest one; every typed line break starts a new line.
 */
export function noticeLineEstimate(text: string): number {
  let total = 0;
  for (const part of text.split(/\r\n|\r|\n/)) {
    let width = 0;
    for (const ch of part) width += charWidth(ch.codePointAt(0)!);
    total += Math.max(1, Math.ceil(width / NOTICE_LINE_WIDTH));
  }
  return total;
}

interface NoticeLineStyle {
  bold: boolean;
  size: number;
  horizontal: 'left' | 'center';
  /** Absent: the sheet's default (bottom). */
  vertical?: 'top' | 'middle';
  wrap: boolean;
  /** Solid fill colour (ARGB), for the assignment lines. */
  fill?: string;
}

interface NoticeLineLayout {
  style: NoticeLineStyle;
  height: number;
  /** Weight of the empty row before this line (0: none). */
  gapBefore: number;
  /** Weight of the empty row after this line (0: none). */
  gapAfter: number;
}

const ASSIGNMENT_FILL = 'FFFFFF99';

const fixed = (bold: boolean, size: number, horizontal: 'left' | 'center', height: number, vertical?: 'middle') => ({
  style: { bold, size, horizontal, ...(vertical ? { vertical } : {}), wrap: false },
  height,
});

const wrapped = (bold: boolean, size: number, horizontal: 'left' | 'center', vertical: 'top' | 'middle', lineHeight: number, pad: number, text: string, fill?: string) => ({
  style: { bold, size, horizontal, vertical, wrap: true, ...(fill ? { fill } : {}) },
  height: noticeLineEstimate(text) * lineHeight + pad,
});

/** Style, height and surrounding gaps of line i of a notice with `count` lines. */
export function noticeLineLayout(i: number, text: string, count: number): NoticeLineLayout {
  const last = count - 1;
  let base: { style: NoticeLineStyle; height: number };
  if (i === 0) base = fixed(true, 11, 'left', 20, 'middle');
  else if (i === 1) base = fixed(true, 15, 'center', 32);
  else if (i === 2) base = fixed(true, 19, 'center', 46);
  else if (i === 3 || i === 4 || i === 5) base = fixed(true, 12.5, 'center', 28);
  else if (i === last) base = fixed(true, 14, 'center', 32);
  else if (i === 8) base = wrapped(false, 11.5, 'left', 'top', 19, 9, text);
  else if (text.startsWith(ASSIGNMENT_LINE_START)) base = wrapped(true, 12, 'center', 'middle', 22, 12, text, ASSIGNMENT_FILL);
  else if (i > 8) base = wrapped(true, 11.5, 'center', 'middle', 19, 9, text);
  else base = wrapped(false, 11.5, 'left', 'top', 19, 9, text);
  const gapAfter = i === last ? 0 : i === 0 ? 0.9 : i === 2 ? 1.2 : i === 4 ? 0.8 : i === 8 ? 1.4 : 0;
  const gapBefore = i === last && i > 0 ? 1.1 : 0;
  return { ...base, gapBefore, gapAfter };
}

/** Printable height of one A4 page at the notice margins, in points. */
const NOTICE_PAGE_BUDGET = 779;
const NOTICE_BANNER_HEIGHT = 150;
const NOTICE_MIN_GAP_UNIT = 8;

export type NoticeRow =
  | { kind: 'text'; text: string; style: NoticeLineStyle; height: number }
  | { kind: 'gap'; weight: number; height: number }
  | { kind: 'banner'; height: number };

interface NoticeFit {
  rows: NoticeRow[];
  /** Sum of the text rows' heights. */
  textHeight: number;
  /** Sum of the gap weights. */
  gapWeight: number;
  bannerFits: boolean;
  /** Height of a gap of weight 1. */
  unit: number;
}

/**
 * The rows of one notice on its page: text rows at their heights, gap rows
 * sharing the height left over, and the banner row when everything fits.
 */
export function fitNotice(lines: readonly string[]): NoticeFit {
  const layouts = lines.map((text, i) => noticeLineLayout(i, text, lines.length));
  const textHeight = layouts.reduce((sum, l) => sum + l.height, 0);
  const gapWeight = layouts.reduce((sum, l) => sum + l.gapBefore + l.gapAfter, 0);
  const bannerFits = textHeight + NOTICE_MIN_GAP_UNIT * gapWeight + NOTICE_BANNER_HEIGHT <= NOTICE_PAGE_BUDGET;
  const free = NOTICE_PAGE_BUDGET - textHeight - (bannerFits ? NOTICE_BANNER_HEIGHT : 0);
  const unit = Math.max(NOTICE_MIN_GAP_UNIT, free / Math.max(gapWeight, 1));
  const gap = (weight: number): NoticeRow => ({ kind: 'gap', weight, height: Math.round(unit * weight) });
  const rows: NoticeRow[] = [];
  layouts.forEach((l, i) => {
    if (l.gapBefore) rows.push(gap(l.gapBefore));
    rows.push({ kind: 'text', text: lines[i], style: l.style, height: l.height });
    if (l.gapAfter) rows.push(gap(l.gapAfter));
  });
  if (bannerFits) rows.push({ kind: 'banner', height: NOTICE_BANNER_HEIGHT });
  return { rows, textHeight, gapWeight, bannerFits, unit };
}
