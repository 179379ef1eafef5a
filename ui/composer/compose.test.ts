import { describe, expect, it } from 'vitest';
import {
  applyFixes,
  applyFixesToPieces,
  composeAndPolish,
  composeComment,
  flowFixes,
  joinSameCategory,
  polishText,
  type Pick,
  type TextFix,
} from './compose';
import { tagById } from './phraseBank';
import type { TextPiece } from './types';

const pick = (tagId: string, extra: Partial<Pick> = {}): Pick => ({ tagId, example: '', details: [], lead: '', ...extra });

const WORKED_PICKS: Pick[] = [
  pick('ATT_FOCUS', { example: '과학 실험', details: ['note'] }),
  pick('SOC_CARE', { lead: '늘' }),
  pick('GRW_FOCUS', { example: '긴 설명을 들을 때', details: ['praise'] }),
  pick('CLS_EXPECT'),
];

const WORKED_COMPOSED =
  '과학 실험 활동에서 바른 자세로 끝까지 주의를 기울이는 모습이 돋보임. 중요한 내용을 꼼꼼하게 필기하며 공책을 깔끔하게 정리함. ' +
  '늘 친구의 입장을 헤아려 말하고 행동하는 배려심이 깊음. ' +
  '다만, 긴 설명을 들을 때 주의가 흩어지는 일이 있어 활동을 짧게 나누어 참여하도록 지도하고 있음. 집중한 순간을 바로 칭찬하며 집중하는 시간을 늘려 가도록 격려하고 있음. ' +
  '앞으로의 성장이 더욱 기대되는 학생임.';

const WORKED_POLISHED =
  '과학 실험 활동에서 바른 자세로 끝까지 주의를 기울이는 모습이 돋보이며, 중요한 내용을 꼼꼼하게 필기하며 공책을 깔끔하게 정리함. ' +
  '늘 친구의 입장을 헤아려 말하고 행동하는 배려심이 깊음. ' +
  '다만, 긴 설명을 들을 때 주의가 흩어지는 일이 있어 활동을 짧게 나누어 참여하도록 지도하고 있으며, 집중한 순간을 바로 칭찬하며 집중하는 시간을 늘려 가도록 격려하고 있음. ' +
  '앞으로의 성장이 더욱 기대되는 학생임.';

describe('composeComment', () => {
  it('reproduces the worked example', () => {
    const c = composeComment({ picks: WORKED_PICKS, studentNo: 1 });
    expect(c.segments.map((s) => s.variant)).toEqual([1, 1, 0, 0]);
    expect(c.notes).toEqual([]);
    expect(c.text).toBe(WORKED_COMPOSED);
    expect(c.pieces.map((p) => p.text).join('')).toBe(c.text);
    expect(c.segments[0]).toMatchObject({
      tagId: 'ATT_FOCUS',
      usedExample: true,
      main: '과학 실험 활동에서 바른 자세로 끝까지 주의를 기울이는 모습이 돋보임.',
      details: ['중요한 내용을 꼼꼼하게 필기하며 공책을 깔끔하게 정리함.'],
    });
    const kinds = c.pieces.filter((p) => p.kind !== 'block').map((p) => [p.kind, p.text, p.tagId]);
    expect(kinds).toEqual([
      ['example', '과학 실험', 'ATT_FOCUS'],
      ['detail', '중요한 내용을 꼼꼼하게 필기하며 공책을 깔끔하게 정리함.', 'ATT_FOCUS'],
      ['lead', '늘 ', 'SOC_CARE'],
      ['connector', '다만, ', 'GRW_FOCUS'],
      ['example', '긴 설명을 들을 때', 'GRW_FOCUS'],
      ['detail', '집중한 순간을 바로 칭찬하며 집중하는 시간을 늘려 가도록 격려하고 있음.', 'GRW_FOCUS'],
    ]);
  });

  it('polishes the worked example into 224 characters without any fix', () => {
    const c = composeAndPolish({ picks: WORKED_PICKS, studentNo: 1 });
    expect(c.text).toBe(WORKED_POLISHED);
    expect([...c.text]).toHaveLength(224);
    expect(c.autoFixed).toEqual([]);
    expect(c.segments.map((s) => s.tagId)).toEqual(['ATT_FOCUS', 'SOC_CARE', 'GRW_FOCUS', 'CLS_EXPECT']);
    expect(c.pieces.map((p) => p.text).join('')).toBe(c.text);
  });

  it('orders by category, polarity rank and table index, keeping the first pick of a tag', () => {
    const c = composeComment({
      picks: [
        pick('CLS_EXPECT'),
        pick('GRW_IMPROVED', { example: '발표하는 횟수' }),
        pick('GRW_TASK'),
        pick('ATT_FOCUS', { example: '독서' }),
        pick('ATT_FOCUS', { example: '글쓰기' }),
        pick('NO_SUCH_TAG'),
        pick('ATT_PARTICIPATE'),
      ],
      studentNo: 5,
    });
    expect(c.segments.map((s) => s.tagId)).toEqual(['ATT_FOCUS', 'ATT_PARTICIPATE', 'GRW_TASK', 'GRW_IMPROVED', 'CLS_EXPECT']);
    expect(c.segments[0].text).toContain('독서');
    expect(c.segments[0].text).not.toContain('글쓰기');
  });

  it('puts "다만, " once, before the first C segment that follows a strength', () => {
    const onlyC = composeComment({ picks: [pick('GRW_TASK'), pick('GRW_FOCUS')], studentNo: 1 });
    expect(onlyC.pieces.some((p) => p.kind === 'connector')).toBe(false);
    const mixed = composeComment({ picks: [pick('ATT_FOCUS'), pick('GRW_FOCUS'), pick('GRW_TASK')], studentNo: 1 });
    const connectors = mixed.pieces.filter((p) => p.kind === 'connector');
    expect(connectors).toEqual([{ text: '다만, ', kind: 'connector', tagId: 'GRW_FOCUS' }]);
    expect(mixed.text).toMatch(/\. 다만, /u);
  });

  it('chooses blocks by student number, table index and shuffle', () => {
    const variant = (studentNo: number, shuffle: number) =>
      composeComment({ picks: [pick('ATT_FOCUS')], studentNo, shuffle }).segments[0].variant;
    expect(variant(3, 0)).toBe(0);
    expect(variant(3, 1)).toBe(1);
    expect(variant(-7, 0)).toBe(2);
  });

  it('counts a lead only for its polarity and never doubles 특히', () => {
    const ignored = composeComment({ picks: [pick('ATT_FOCUS', { lead: '아직은' })], studentNo: 0 });
    expect(ignored.pieces.some((p) => p.kind === 'lead')).toBe(false);
    const teukhi = composeComment({ picks: [pick('ATT_FOCUS', { lead: '특히', example: '과학 실험' })], studentNo: 0 });
    expect(teukhi.text).toBe('특히 과학 실험에 몰입하여 끝까지 집중하는 모습을 보임.');
    const neul = composeComment({ picks: [pick('ATT_FOCUS', { lead: '늘', example: '과학 실험' })], studentNo: 0 });
    expect(neul.text).toBe('늘 과학 실험에 몰입하여 끝까지 집중하는 모습을 보임.');
    const cLead = composeComment({ picks: [pick('GRW_TASK', { lead: '아직은', example: '일기' })], studentNo: 0 });
    expect(cLead.text.startsWith('아직은 ')).toBe(true);
  });

  it('keeps details in the tag order and ignores ids the tag does not have', () => {
    const c = composeComment({ picks: [pick('ATT_FOCUS', { details: ['check', 'nope', 'note'] })], studentNo: 0 });
    expect(c.segments[0].details).toEqual([
      '중요한 내용을 꼼꼼하게 필기하며 공책을 깔끔하게 정리함.',
      '배운 내용을 스스로 다시 확인하며 정확하게 이해하려고 함.',
    ]);
  });

  it('notes refused, repaired and unreadable examples and missing examples of C and growth tags', () => {
    const c = composeComment({
      picks: [
        pick('ATT_FOCUS', { example: '과학 실험을' }),
        pick('ATT_DILIGENT', { example: 'Scratch' }),
        pick('SOC_CARE', { example: '수학' }),
        pick('CHR_HONEST', { example: '무시됨' }),
        pick('GRW_TASK'),
        pick('GRW_FOCUS', { example: '친구와 다툼' }),
        pick('GRW_IMPROVED'),
      ],
      studentNo: 0,
    });
    expect(c.notes.map((n) => [n.kind, n.tagId])).toEqual([
      ['EXAMPLE_FIXED', 'ATT_FOCUS'],
      ['UNKNOWN_JOSA', 'ATT_DILIGENT'],
      ['EXAMPLE_REJECTED', 'SOC_CARE'],
      ['EXAMPLE_REJECTED', 'GRW_FOCUS'],
      ['C_NO_EXAMPLE', 'GRW_TASK'],
      ['GROWTH_NO_EXAMPLE', 'GRW_IMPROVED'],
    ]);
    expect(c.notes[0].message).toBe(
      "「수업에 집중함」 사례를 '과학 실험' 로 다듬었습니다 — 붙여 쓴 조사 '을' 를 뺐습니다 — 문장에 맞는 조사가 저절로 붙습니다",
    );
    expect(c.notes[2].message).toBe(
      "「친구를 배려함」 사례 '수학' 는 넣지 않았습니다 — 사람으로 — '친구·짝·~님'으로 끝나게 (예: 전학 온 친구)",
    );
    // A refused example leaves the base sentence whole.
    expect(c.segments[2].usedExample).toBe(false);
    expect(c.segments[2].main).toBe(tagById('SOC_CARE')!.blocks[0].base);
    expect(c.segments.find((s) => s.tagId === 'CHR_HONEST')!.usedExample).toBe(false);
  });
});

describe('flowFixes', () => {
  const only = (text: string, examples: string[] = []) => flowFixes(text, examples).fixes.map((f) => [f.kind, f.index, f.from, f.to]);

  it.each([
    ['교실으로 이동함.', [['RO_AFTER_VOWEL', 2, '으로', '로']]],
    ['수학을를 잘함.', [['DUP_JOSA', 2, '을를', '을']]],
    ['학교에서에서 놀았음.', [['DUP_JOSA', 2, '에서에서', '에서']]],
    ['나무는은 큼.', [['DUP_JOSA', 2, '는은', '는']]],
    ['수학을(를) 잘함', [['LEFTOVER_JOSA', 2, '을(를)', '을'], ['SPACING', 9, '', '.']]],
    ['교실(으)로 감.', [['LEFTOVER_JOSA', 2, '(으)로', '로']]],
    ['반장(이)라서 바쁨.', [['LEFTOVER_JOSA', 2, '(이)', '이']]],
    ['열심히 함.밝게 웃음', [['SPACING', 6, '', ' '], ['SPACING', 11, '', '.']]],
    ['친구 친구 사이가 좋음.', [['DUP_WORD', 2, ' 친구', '']]],
    ['친구  친구 사이가 좋음.', [['DUP_WORD', 2, '  친구', '']]],
    ['잘함 .  좋음 ,좋음.', [['SPACING', 2, ' ', ''], ['SPACING', 4, '  ', ' '], ['SPACING', 8, ' ', ''], ['SPACING', 10, '', ' ']]],
    ['결과와 과정을 함께 정리함.', []],
    ['Scratch을(를) 배움.', []],
  ] as const)('%s', (text, expected) => {
    expect(only(text)).toEqual(expected);
  });

  it('fixes the particle after a known example', () => {
    expect(only('과학 실험를 좋아함.', ['과학 실험'])).toEqual([['EXAMPLE_JOSA', 5, '를', '을']]);
    expect(only('독서으로 배움.', ['독서'])).toEqual([['EXAMPLE_JOSA', 2, '으로', '로']]);
    // Inside a longer word the example is not an example.
    expect(only('미술독서를 함.', ['독서'])).toEqual([]);
  });

  it('removes a repeated sentence with the blank before it', () => {
    // The doubled blank inside the removed sentence is not fixed on its own.
    expect(only('밝게 웃음. 수업에 집중함. 밝게  웃음.')).toEqual([['DUP_SENTENCE', 15, ' 밝게  웃음.', '']]);
  });

  it('varies repeated endings: first kept, second and later replaced', () => {
    const text = '발표하는 모습을 보임. 돕는 모습을 보임. 웃는 모습을 보임.';
    expect(only(text)).toEqual([
      ['REPEAT_ENDING', 16, '모습을 보임', '면모를 보임'],
      ['REPEAT_ENDING', 27, '모습을 보임', '모습이 눈에 띔'],
    ]);
    expect(polishText(text).text).toBe('발표하는 모습을 보임. 돕는 면모를 보임. 웃는 모습이 눈에 띔.');
  });

  it('never leaves 연습 without its 을 after a modifier when varying a repeated ending', () => {
    expect(polishText('발표 연습을 하고 있음. 글씨 연습을 하고 있음. 셈 연습을 하고 있음.').text).toBe(
      '발표 연습을 하고 있음. 글씨 연습하고 있음. 셈 연습을 이어 가고 있음.',
    );
    expect(polishText('읽는 연습을 하고 있음. 쓰는 연습을 하고 있음. 세는 연습을 하고 있음.').text).toBe(
      '읽는 연습을 하고 있음. 쓰는 연습을 하고 있음. 세는 연습을 이어 가고 있음.',
    );
  });

  it('drops an insertion on the edge of a recorded replacement and keeps a replacement that only touches one', () => {
    // The doubled blank is recorded first; the blank after the comma would be inserted at its edge.
    expect(only('좋음,  좋음.')).toEqual([['SPACING', 3, '  ', ' ']]);
    // "을(를)" ends where the recorded doubled blank begins: both are kept.
    expect(only('수학을(를)  배움.')).toEqual([
      ['LEFTOVER_JOSA', 2, '을(를)', '을'],
      ['SPACING', 6, '  ', ' '],
    ]);
  });

  it('reports flow notes without fixing them', () => {
    const long = '가'.repeat(131) + '함.';
    const notes = flowFixes(
      `꾸준히 노력하며 늘 웃으며 차분하며, 바르게 행동함. 특히 잘함. 특히 좋음. 특히 바름. ${long} 다만, 가끔 늦음. 다만, 가끔 잊음.`,
    ).notes;
    expect(notes.map((n) => n.kind)).toEqual(['MANY_MYEO', 'LONG_SENTENCE', 'REPEAT_WORD', 'SAME_START', 'SAME_START', 'DOUBLE_DAMAN']);
    expect(notes[1].message).toBe('문장이 깁니다 (133자) — 나누면 읽기 쉽습니다');
    expect(notes[2]).toEqual({ kind: 'REPEAT_WORD', message: "'특히' 가 3번 나옵니다 — 한두 곳은 빼거나 다른 말로", hit: '특히' });
  });
});

describe('applying fixes', () => {
  const fix = (index: number, from: string, to: string): TextFix => ({ id: `SPACING:${index}:${from}`, kind: 'SPACING', message: '', index, from, to });

  it('applies from the end and skips a fix whose text has moved', () => {
    expect(applyFixes('가나다라', [fix(0, '가', 'A'), fix(2, '다', 'C'), fix(3, 'X', 'Y')])).toBe('A나C라');
  });

  it('keeps piece kinds for fixes inside one piece and merges pieces for a fix across them', () => {
    const pieces: TextPiece[] = [
      { text: '과학 실험', kind: 'example', tagId: 'T' },
      { text: '를 좋아함.', kind: 'block', tagId: 'T' },
      { text: ' 잘', kind: 'detail', tagId: 'U' },
      { text: '함', kind: 'block', tagId: 'U' },
    ];
    const out = applyFixesToPieces(pieces, [fix(5, '를', '을'), fix(14, '', '.'), fix(12, '잘함', '잘해 냄')]);
    expect(out).toEqual([
      { text: '과학 실험', kind: 'example', tagId: 'T' },
      { text: '을 좋아함.', kind: 'block', tagId: 'T' },
      { text: ' 잘해 냄.', kind: 'block', tagId: 'U' },
    ]);
    // An insertion on a boundary goes to the end of the earlier piece.
    expect(applyFixesToPieces([{ text: 'A', kind: 'example' }, { text: 'B', kind: 'block' }], [fix(1, '', '.')])).toEqual([
      { text: 'A.', kind: 'example' },
      { text: 'B', kind: 'block' },
    ]);
  });

  it('polishes in rounds until nothing is left', () => {
    const r = polishText('수학을를  잘함', []);
    expect(r.text).toBe('수학을 잘함.');
    expect(r.applied.map((f) => f.kind).sort()).toEqual(['DUP_JOSA', 'SPACING', 'SPACING']);
  });
});

describe('joinSameCategory', () => {
  const sentence = (tagId: string, text: string): TextPiece[] => [{ text, kind: 'block', tagId }];

  it('joins runs of one category with -며 and -고 alternately, never across categories', () => {
    const pieces = [
      ...sentence('ATT_FOCUS', '집중함.'),
      { text: ' ', kind: 'block' as const },
      ...sentence('ATT_SELF', '복습함.'),
      { text: ' ', kind: 'block' as const },
      ...sentence('ATT_READING', '책을 읽음.'),
      { text: ' ', kind: 'block' as const },
      ...sentence('SOC_CARE', '배려함.'),
    ];
    expect(joinSameCategory(pieces).map((p) => p.text).join('')).toBe('집중하며, 복습하고, 책을 읽음. 배려함.');
  });

  it('uses -고 when the sentence already holds -며 and leaves an unconvertible ending alone', () => {
    const pieces = [
      ...sentence('ATT_FOCUS', '웃으며 집중함.'),
      { text: ' ', kind: 'block' as const },
      ...sentence('ATT_SELF', '잘한다.'),
      { text: ' ', kind: 'block' as const },
      ...sentence('ATT_READING', '책을 읽음.'),
    ];
    expect(joinSameCategory(pieces).map((p) => p.text).join('')).toBe('웃으며 집중하고, 잘한다. 책을 읽음.');
  });
});
