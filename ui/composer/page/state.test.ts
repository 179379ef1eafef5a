import { describe, expect, it } from 'vitest';
import {
  classClipboardText,
  classViewOf,
  draftKey,
  initialState,
  isDirty,
  migrateState,
  namePasteMessage,
  newStudent,
  parseClassSize,
  pasteNames,
  resizeClass,
  shrinkLosesContent,
  studentLabel,
  viewOf,
  type ComposerState,
} from './state';
import { parseTsv } from './tsv';

const withNames = (state: ComposerState, names: Record<number, string>): ComposerState => ({
  ...state,
  students: state.students.map((s) => (names[s.no] ? { ...s, name: names[s.no] } : s)),
});

describe('initial state and the draft', () => {
  it('starts with 25 empty students, compose tab, elementary preset, 1500 custom bytes', () => {
    const s = initialState();
    expect(s.students.map((x) => x.no)).toEqual(Array.from({ length: 25 }, (_, i) => i + 1));
    expect(s).toMatchObject({ tab: 'compose', preset: 'ELEMENTARY', customBytes: 1500, current: 0, checkInput: '' });
    expect(isDirty(s)).toBe(false);
    expect(draftKey('teacher')).toBe('notes:teacher');
    expect(draftKey(null)).toBe('notes:');
  });

  it('reads a stored pick kept as plain text as a pick with that example', () => {
    const stored = { ...initialState(), students: [{ ...newStudent(1), picks: { ATT_FOCUS: '과학 실험' } }] };
    const s = migrateState(stored);
    expect(s.students[0].picks.ATT_FOCUS).toEqual({ example: '과학 실험', details: [], lead: '' });
    expect(migrateState(null)).toEqual(initialState());
  });

  it('is dirty with a name, a pick, an edited text or check input', () => {
    const base = initialState();
    expect(isDirty(withNames(base, { 3: '김하늘' }))).toBe(true);
    expect(isDirty({ ...base, checkInput: '  ' })).toBe(false);
    expect(isDirty({ ...base, checkInput: '문장' })).toBe(true);
    const picked = { ...base, students: [{ ...newStudent(1), picks: { CHR_HONEST: { example: '', details: [], lead: '' } } }] };
    expect(isDirty(picked)).toBe(true);
  });
});

describe('class size', () => {
  it.each([
    ['0', 1],
    ['', 1],
    ['abc', 1],
    ['-4', 1],
    ['100', 60],
    ['12.9', 12],
    ['30', 30],
  ])('%j → %d', (input, n) => {
    expect(parseClassSize(input)).toBe(n);
  });

  it('asks before shrinking over a student with content and keeps the first n', () => {
    const s = withNames(initialState(), { 22: '이도윤' });
    expect(shrinkLosesContent(s, 20)).toBe(true);
    expect(shrinkLosesContent(s, 22)).toBe(false);
    const shrunk = resizeClass({ ...s, current: 24 }, 20);
    expect(shrunk.students).toHaveLength(20);
    expect(shrunk.current).toBe(19);
  });

  it('grows with new students numbered after the highest kept number', () => {
    const s = { ...initialState(), students: [newStudent(3), newStudent(9)] };
    expect(resizeClass(s, 4).students.map((x) => x.no)).toEqual([3, 9, 10, 11]);
  });
});

describe('name paste', () => {
  it('inserts one of two lines for the same number and reports the duplicate', () => {
    const r = pasteNames(initialState(), '3 김하늘\n3 이도윤')!;
    expect(r.state.students.find((s) => s.no === 3)!.name).toBe('김하늘');
    expect(namePasteMessage(r)).toEqual({ kind: 'warn', text: '이름 1명을 넣었습니다 — 번호가 겹친 1줄은 넣지 않음' });
  });

  it('fills 60 of 61 numbered names into a class of one and reports the overflow', () => {
    const one = resizeClass(initialState(), 1);
    const text = Array.from({ length: 61 }, (_, i) => `${i + 1}\t학생${i + 1}`).join('\n');
    const r = pasteNames(one, text)!;
    expect(r.state.students).toHaveLength(60);
    expect(r.state.students[0]).toMatchObject({ no: 1, name: '학생1' });
    expect(namePasteMessage(r)).toEqual({ kind: 'warn', text: '이름 60명을 넣었습니다 — 60명을 넘는 1줄은 넣지 않음' });
  });

  it('gives unnumbered names the blank-name numbers not claimed by a numbered line, then new numbers', () => {
    const s = withNames(resizeClass(initialState(), 3), { 1: '가' });
    const r = pasteNames(s, '나\n2 다\n라\n마')!;
    const names = r.state.students.map((x) => `${x.no}:${x.name}`);
    // 나 skips 2 (given explicitly) and takes 3; 라 and 마 get 4 and 5.
    expect(names).toEqual(['1:가', '2:다', '3:나', '4:라', '5:마']);
    expect(namePasteMessage(r)).toEqual({ kind: 'ok', text: '이름 4명을 넣었습니다' });
  });

  it('reports names replaced under the same number and sorts by number', () => {
    const s = withNames(initialState(), { 5: '옛이름' });
    const r = pasteNames(s, '30 새학생\n5 새이름')!;
    expect(r.state.students.map((x) => x.no).slice(-2)).toEqual([25, 30]);
    expect(namePasteMessage(r).text).toBe('이름 2명을 넣었습니다 — 같은 번호의 이름 1명을 바꿈');
    expect(pasteNames(s, '이름\n\n')).toBeNull();
  });
});

describe('derived texts', () => {
  const picks = { CHR_HONEST: { example: '', details: [], lead: '' } };

  it('labels a student by number and name', () => {
    expect(studentLabel({ no: 3, name: '' })).toBe('3번');
    expect(studentLabel({ no: 3, name: ' 김하늘 ' })).toBe('3번 김하늘');
  });

  it('shows the composed text, nothing without picks, and the polished edit as the final text', () => {
    expect(viewOf(newStudent(1)).shown).toBe('');
    const composed = viewOf({ ...newStudent(1), picks });
    expect(composed.shown).toBe(composed.composed.text);
    expect(composed.final).toBe(composed.shown);
    const edited = viewOf({ ...newStudent(1), picks, edited: '교실으로 이동함' });
    expect(edited.shown).toBe('교실으로 이동함');
    expect(edited.final).toBe('교실로 이동함.');
  });

  it('counts written, erroneous and repeated students across the class', () => {
    const same = '수업 시간에 높은 집중력을 보이며 선생님의 설명을 귀 기울여 들음.';
    const students = [
      { ...newStudent(1), edited: same },
      { ...newStudent(2), edited: same },
      { ...newStudent(3), edited: '교내 대회에서 금상을 받음.' },
      newStudent(4),
    ];
    const cv = classViewOf(students, null);
    expect(cv).toMatchObject({ written: 3, withErrors: 1, repeated: 2 });
    expect(cv.issues[0].find((i) => i.code === 'REPEAT')!.message).toContain('(2번)');
  });

  it('copies the class as tab-separated text a spreadsheet reads back cell for cell, never as a formula', () => {
    const students = [
      { ...newStudent(1), name: '김"하늘"', edited: '첫 줄임.\n둘째 줄임.' },
      { ...newStudent(2), name: '=cmd', edited: '-로 시작함.' },
      newStudent(3),
    ];
    const text = classClipboardText(classViewOf(students, null).views);
    expect(text.split('\n')[0]).toBe('번호\t이름\t행동특성 및 종합의견');
    expect(parseTsv(text)).toEqual([
      ['번호', '이름', '행동특성 및 종합의견'],
      ['1', '김"하늘"', '첫 줄임.\n둘째 줄임.'],
      ['2', "'=cmd", "'-로 시작함."],
      ['3', '', ''],
    ]);
  });
});
