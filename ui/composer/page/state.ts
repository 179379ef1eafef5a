// The composer page's state and everything derived from it, as plain data and
// plain functions: the page only renders these and calls the transitions.
import { checkClassComments, type ClassEntry } from '../checks';
import { composeAndPolish, polishText, type ComposedComment } from '../compose';
import { limitBytesOf, type SchoolLevel } from '../checks';
import type { CheckIssue } from '../types';
import { parseNameList, tsvCell } from './tsv';

const DEFAULT_CLASS_SIZE = 25;
const MAX_CLASS_SIZE = 60;

/** What a teacher chose for one tag of one student. */
export interface TagPick {
  example: string;
  details: string[];
  lead: string;
}

export interface ComposerStudent {
  no: number;
  name: string;
  picks: Record<string, TagPick>;
  shuffle: number;
  /** null: the composed text is shown; text: the teacher's own version. */
  edited: string | null;
  copied: boolean;
}

type ComposerTab = 'compose' | 'check';

export interface ComposerState {
  tab: ComposerTab;
  preset: SchoolLevel;
  customBytes: number;
  students: ComposerStudent[];
  current: number;
  checkInput: string;
}

export const UNSAVED_WARNING =
  '행동특성·종합의견 쓰기에서 만든 문장은 저장되지 않습니다 — 로그아웃하거나 창을 닫으면 사라집니다. [전체 다운로드]나 [복사]로 먼저 옮겨 두세요.';

export const emptyPick = (): TagPick => ({ example: '', details: [], lead: '' });

export const newStudent = (no: number, name = ''): ComposerStudent => ({
  no,
  name,
  picks: {},
  shuffle: 0,
  edited: null,
  copied: false,
});

export function initialState(): ComposerState {
  return {
    tab: 'compose',
    preset: 'ELEMENTARY',
    customBytes: 1500,
    students: Array.from({ length: DEFAULT_CLASS_SIZE }, (_, i) => newStudent(i + 1)),
    current: 0,
    checkInput: '',
  };
}

/** The page-draft key of the signed-in user. */
export const draftKey = (username: string | null | undefined) => `notes:${username ?? ''}`;

/** A stored state read back; a pick kept as plain text becomes a pick with that example. */
export function migrateState(stored: unknown): ComposerState {
  const base = initialState();
  if (typeof stored !== 'object' || stored === null) return base;
  const s = stored as Partial<ComposerState>;
  const students = Array.isArray(s.students) && s.students.length > 0 ? s.students.slice(0, MAX_CLASS_SIZE) : base.students;
  const migrated = students.map((st, i): ComposerStudent => {
    const picks: Record<string, TagPick> = {};
    for (const [tagId, value] of Object.entries(st?.picks ?? {})) {
      if (typeof value === 'string') picks[tagId] = { example: value, details: [], lead: '' };
      else if (value && typeof value === 'object') {
        const v = value as Partial<TagPick>;
        picks[tagId] = {
          example: typeof v.example === 'string' ? v.example : '',
          details: Array.isArray(v.details) ? v.details.filter((d) => typeof d === 'string') : [],
          lead: typeof v.lead === 'string' ? v.lead : '',
        };
      }
    }
    return {
      no: Number.isInteger(st?.no) ? st.no : i + 1,
      name: typeof st?.name === 'string' ? st.name : '',
      picks,
      shuffle: Number.isInteger(st?.shuffle) ? st.shuffle : 0,
      edited: typeof st?.edited === 'string' ? st.edited : null,
      copied: st?.copied === true,
    };
  });
  return {
    tab: s.tab === 'check' ? 'check' : 'compose',
    preset: s.preset === 'SECONDARY' || s.preset === 'CUSTOM' ? s.preset : 'ELEMENTARY',
    customBytes: typeof s.customBytes === 'number' && s.customBytes >= 0 ? Math.trunc(s.customBytes) : base.customBytes,
    students: migrated,
    current: Math.max(0, Math.min(Number.isInteger(s.current) ? (s.current as number) : 0, migrated.length - 1)),
    checkInput: typeof s.checkInput === 'string' ? s.checkInput : '',
  };
}

// ── derived values ──────────────────────────────────────────────────────────

export const studentLabel = (s: { no: number; name: string }) => (s.name.trim() ? `${s.no}번 ${s.name.trim()}` : `${s.no}번`);

export const hasPicks = (s: ComposerStudent) => Object.keys(s.picks).length > 0;

const hasContent = (s: ComposerStudent) => hasPicks(s) || s.edited !== null || s.name.trim() !== '';

export const isDirty = (state: ComposerState) => state.students.some(hasContent) || state.checkInput.trim() !== '';

export const limitOf = (state: ComposerState) => limitBytesOf(state.preset, state.customBytes);

export interface StudentView {
  student: ComposerStudent;
  composed: ComposedComment;
  /** The texts of the composed example pieces, for polishing edited text. */
  examples: string[];
  shown: string;
  final: string;
}

export function viewOf(student: ComposerStudent): StudentView {
  const composed = composeAndPolish({
    picks: Object.entries(student.picks).map(([tagId, p]) => ({ tagId, example: p.example, details: p.details, lead: p.lead })),
    studentNo: student.no,
    shuffle: student.shuffle,
  });
  const examples = composed.pieces.filter((p) => p.kind === 'example').map((p) => p.text);
  const shown = student.edited ?? (hasPicks(student) ? composed.text : '');
  const final = student.edited !== null ? polishText(student.edited, examples).text : shown;
  return { student, composed, examples, shown, final };
}

export interface ClassView {
  views: StudentView[];
  /** Class-check issues by position in the list. */
  issues: CheckIssue[][];
  written: number;
  withErrors: number;
  repeated: number;
}

// Students are replaced, never changed in place, so a student record that
// survives a change keeps its (pure) view: typing recomposes one student only.
const viewCache = new WeakMap<ComposerStudent, StudentView>();

function cachedViewOf(student: ComposerStudent): StudentView {
  let v = viewCache.get(student);
  if (!v) {
    v = viewOf(student);
    viewCache.set(student, v);
  }
  return v;
}

export function classViewOf(students: readonly ComposerStudent[], limit: number | null): ClassView {
  const views = students.map(cachedViewOf);
  const entries: ClassEntry[] = views.map((v, i) => ({
    key: String(i),
    label: studentLabel(v.student),
    name: v.student.name,
    text: v.final,
  }));
  const byKey = checkClassComments(entries, limit);
  const issues = views.map((_, i) => byKey.get(String(i)) ?? []);
  let written = 0;
  let withErrors = 0;
  let repeated = 0;
  views.forEach((v, i) => {
    if (v.final.trim() === '') return;
    written++;
    if (issues[i].some((x) => x.level === 'error')) withErrors++;
    if (issues[i].some((x) => x.code === 'REPEAT')) repeated++;
  });
  return { views, issues, written, withErrors, repeated };
}

type RosterStatus = '빈칸' | '복사함' | '작성 중';

export function rosterStatus(v: StudentView): RosterStatus {
  if (v.final.trim() === '') return '빈칸';
  return v.student.copied ? '복사함' : '작성 중';
}

// ── class size ──────────────────────────────────────────────────────────────

/** The class size typed: its whole part within 1..60; empty or unreadable gives 1. */
export function parseClassSize(input: string): number {
  const n = Number(input.trim() === '' ? NaN : input);
  if (!Number.isFinite(n)) return 1;
  return Math.max(1, Math.min(MAX_CLASS_SIZE, Math.trunc(n)));
}

/** True when shrinking to n would drop a student with content. */
export const shrinkLosesContent = (state: ComposerState, n: number) => state.students.slice(n).some(hasContent);

export function resizeClass(state: ComposerState, n: number): ComposerState {
  const kept = state.students.slice(0, n);
  let next = kept.reduce((m, s) => Math.max(m, s.no), 0);
  while (kept.length < n) kept.push(newStudent(++next));
  return { ...state, students: kept, current: Math.min(state.current, n - 1) };
}

// ── name paste ──────────────────────────────────────────────────────────────

interface NamePasteResult {
  state: ComposerState;
  inserted: number;
  duplicates: number;
  overflow: number;
  renamed: number;
}

export function pasteNames(state: ComposerState, text: string): NamePasteResult | null {
  const entries = parseNameList(text);
  if (entries.length === 0) return null;
  const explicit = new Set(entries.filter((e) => e.no !== null).map((e) => e.no as number));
  const blanks = state.students.filter((s) => s.name.trim() === '').map((s) => s.no);
  let next = state.students.reduce((m, s) => Math.max(m, s.no), 0);
  const used = new Set<number>();
  const assigned: { no: number; name: string }[] = [];
  let duplicates = 0;
  for (const e of entries) {
    let no: number;
    if (e.no !== null) no = e.no;
    else {
      const blank = blanks.find((b) => !used.has(b) && !explicit.has(b));
      if (blank !== undefined) no = blank;
      else {
        do next++;
        while (used.has(next) || explicit.has(next));
        no = next;
      }
    }
    if (used.has(no)) {
      duplicates++;
      continue;
    }
    used.add(no);
    assigned.push({ no, name: e.name });
  }
  const students = state.students.map((s) => ({ ...s }));
  let overflow = 0;
  let renamed = 0;
  for (const a of assigned) {
    const s = students.find((x) => x.no === a.no);
    if (s) {
      if (s.name.trim() !== '' && s.name !== a.name) renamed++;
      s.name = a.name;
    } else if (students.length < MAX_CLASS_SIZE) {
      students.push(newStudent(a.no, a.name));
    } else {
      overflow++;
    }
  }
  students.sort((x, y) => x.no - y.no);
  return {
    state: { ...state, students, current: Math.min(state.current, students.length - 1) },
    inserted: assigned.length - overflow,
    duplicates,
    overflow,
    renamed,
  };
}

/** The toast of a name paste: kind and text. */
export function namePasteMessage(r: NamePasteResult): { kind: 'ok' | 'warn'; text: string } {
  const notes: string[] = [];
  if (r.duplicates > 0) notes.push(`번호가 겹친 ${r.duplicates}줄은 넣지 않음`);
  if (r.overflow > 0) notes.push(`${MAX_CLASS_SIZE}명을 넘는 ${r.overflow}줄은 넣지 않음`);
  if (r.renamed > 0) notes.push(`같은 번호의 이름 ${r.renamed}명을 바꿈`);
  const head = `이름 ${r.inserted}명을 넣었습니다`;
  return notes.length ? { kind: 'warn', text: `${head} — ${notes.join(' · ')}` } : { kind: 'ok', text: head };
}

// ── copy all and export ─────────────────────────────────────────────────────

/** The class as tab-separated text for pasting into a spreadsheet. */
export function classClipboardText(views: readonly StudentView[]): string {
  const lines = ['번호\t이름\t행동특성 및 종합의견'];
  for (const v of views) lines.push(`${v.student.no}\t${tsvCell(v.student.name)}\t${tsvCell(v.final)}`);
  return lines.join('\n');
}

/** Local date as yyyymmdd, for file names. */
export function dateStamp(d: Date = new Date()): string {
  const p = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}${p(d.getMonth() + 1)}${p(d.getDate())}`;
}
