import { describe, expect, it } from 'vitest';
import {
  bothParticleForms,
  connectiveGo,
  connectiveMyeo,
  fillExampleSlot,
  finalConsonantIndex,
  joinWithGwa,
  normalizeExample,
  pickParticle,
} from './korean';

// The notes and refusals a teacher reads, word for word.
const NOTE_TRAILING_MARKS = '끝의 문장부호를 뺐습니다';
const NOTE_JOINED = '여러 개를 "~와/과" 로 이었습니다';
const particleNote = (p: string) => `붙여 쓴 조사 '${p}' 를 뺐습니다 — 문장에 맞는 조사가 저절로 붙습니다`;
const PROBLEM_TOO_MANY = '사례는 셋까지만 — 가장 잘 드러나는 것 한두 개를 적어 주세요';
const PROBLEM_SENTENCE = "문장이 아니라 활동·대상 이름으로 적어 주세요 (예: '과학 실험', '1인 1역')";
const PROBLEM_TIME = "이 칸은 '언제'가 아니라 활동·대상 이름입니다 — '~할 때'를 빼고 적어 주세요 (예: '과학 실험')";
const PROBLEM_PERSON = "사람으로 — '친구·짝·~님'으로 끝나게 (예: 전학 온 친구)";
const PROBLEM_CHANGE = "'~하는 모습'처럼 (예: 먼저 사과하는 모습)";
const PROBLEM_ONE_SITUATION = '상황은 하나만 적어 주세요 (예: 친구와 다툰 뒤)';
const PROBLEM_SITUATION_TIME = "'~할 때', '~한 뒤', '~ 중에'처럼 언제인지로 끝나게 적어 주세요 (예: 친구와 다툰 뒤)";
const problemTooLong = (n: number) => `사례가 깁니다 (${n}자) — 25자 안으로 짧게 적어 주세요`;

describe('finalConsonantIndex', () => {
  it.each([
    ['과학 실험', 16],
    ['교실', 8],
    ['연필', 8],
    ['3학년', 4],
    ['1인 1역', 1],
    ['만듦', 10],
    ['10', 17],
    ['100', 1],
    ['1000', 4],
    ['10000', 4],
    ['100000000', 1],
    ['1' + '0'.repeat(12), 0],
    ['1' + '0'.repeat(16), null],
    ['20', 17],
    ['0', 21],
    ['00', 21],
    ['7', 8],
    ['2', 0],
    ['TV', 0],
    ['PPT', 0],
    ['BTS', 0],
    ['A', 0],
    ['HTML', 8],
    ['AL', 8],
    ['m', 16],
    ['Scratch', null],
    ['독서…', 0],
    ['"독서"', 0],
    ['‘줄넘기’', 0],
    ['줄넘기 (2학기)', 0],
    ['수학 [심화] ', 1],
    ['', null],
    ['  ', null],
    ['...!?', null],
    ['★', null],
  ] as const)('%j → %j', (text, expected) => {
    expect(finalConsonantIndex(text)).toBe(expected);
  });
});

describe('particles', () => {
  it.each([
    ['교실', '으로', '로', '로'],
    ['연필', '으로', '로', '로'],
    ['수학', '으로', '로', '으로'],
    ['나무', '으로', '로', '로'],
    ['연필', '을', '를', '을'],
    ['독서', '을', '를', '를'],
    ['HTML', '이', '가', '이'],
    ['Scratch', '을', '를', null],
  ] as const)('pickParticle(%s, %s, %s) → %j', (word, c, v, expected) => {
    expect(pickParticle(word, c, v)).toBe(expected);
  });

  it('leaves both forms in the customary shapes', () => {
    expect(bothParticleForms('을', '를')).toBe('을(를)');
    expect(bothParticleForms('과', '와')).toBe('과(와)');
    expect(bothParticleForms('으로', '로')).toBe('(으)로');
    expect(bothParticleForms('이', '')).toBe('(이)');
  });
});

describe('fillExampleSlot', () => {
  const block = '{사례}(을/를) 빠짐없이 꼼꼼하게 해 오는 성실한 학습 태도를 지님.';

  it('splits the sentence into example and block pieces with the fitting particle', () => {
    expect(fillExampleSlot(block, ' 수학 익힘책 ')).toEqual({
      pieces: [
        { text: '수학 익힘책', kind: 'example' },
        { text: '을', kind: 'block' },
        { text: ' 빠짐없이 꼼꼼하게 해 오는 성실한 학습 태도를 지님.', kind: 'block' },
      ],
      unknownJosa: false,
    });
  });

  it('keeps both forms when the last sound cannot be told', () => {
    const r = fillExampleSlot(block, 'Scratch');
    expect(r.unknownJosa).toBe(true);
    expect(r.pieces[1]).toEqual({ text: '을(를)', kind: 'block' });
  });

  it('handles text before the slot, an unmarked slot and the copula mark', () => {
    expect(fillExampleSlot('특히 {사례}에 몰입함.', '독서').pieces.map((p) => p.text)).toEqual([
      '특히 ',
      '독서',
      '에 몰입함.',
    ]);
    expect(fillExampleSlot('{사례}(이)라는 역할을 맡음.', '반장').pieces.map((p) => p.text)).toEqual([
      '반장',
      '이',
      '라는 역할을 맡음.',
    ]);
    expect(fillExampleSlot('{사례}(이)라는 역할을 맡음.', '도우미').pieces.map((p) => p.text)).toEqual([
      '도우미',
      '라는 역할을 맡음.',
    ]);
    const unknown = fillExampleSlot('{사례}(이)라는 역할을 맡음.', 'Helper');
    expect(unknown.unknownJosa).toBe(true);
    expect(unknown.pieces[1].text).toBe('(이)');
    expect(fillExampleSlot('{사례}(으로/로) 이동함.', '교실').pieces[1].text).toBe('로');
  });
});

describe('connective endings', () => {
  it.each([
    ['귀 기울여 들음.', '귀 기울여 들으며,', '귀 기울여 듣고,'],
    ['자리에 있음.', '자리에 있으며,', '자리에 있고,'],
    ['열심히 함.', '열심히 하며,', '열심히 하고,'],
    ['모습을 보임.', '모습을 보이며,', '모습을 보이고,'],
    ['친구를 도움.', '친구를 도우며,', '친구를 돕고,'],
    ['작품을 만듦.', '작품을 만들며,', '작품을 만들고,'],
    ['바른 마음을 지님.', '바른 마음을 지니며,', '바른 마음을 지니고,'],
    ['길을 걸음.', '길을 걸으며,', '길을 걷고,'],
    ['선생님께 물음.', '선생님께 물으며,', '선생님께 묻고,'],
    ['성장이 기대됨。', '성장이 기대되며,', '성장이 기대되고,'],
  ] as const)('%s', (sentence, myeo, go) => {
    expect(connectiveMyeo(sentence)).toBe(myeo);
    expect(connectiveGo(sentence)).toBe(go);
  });

  it.each(['열심히 했다.', '함.', '', '좋아요.'])('gives none for %j', (sentence) => {
    expect(connectiveMyeo(sentence)).toBeNull();
    expect(connectiveGo(sentence)).toBeNull();
  });
});

describe('joinWithGwa', () => {
  it.each([
    [[], ''],
    [['독서'], '독서'],
    [['수학', '과학'], '수학과 과학'],
    [['독서', '과학'], '독서와 과학'],
    [['독서', '수학', '과학 실험'], '독서, 수학과 과학 실험'],
    [['Scratch', '수학'], 'Scratch와 수학'],
  ] as const)('%j → %s', (items, expected) => {
    expect(joinWithGwa(items)).toBe(expected);
  });
});

describe('normalizeExample', () => {
  it.each([
    // [text, kind, value, fixes]
    ['과학 실험을', 'ACTIVITY', '과학 실험', [particleNote('을')]],
    ['수학, 과학', 'ACTIVITY', '수학과 과학', [NOTE_JOINED]],
    ['독서 / 수학·과학 실험', 'ACTIVITY', '독서, 수학과 과학 실험', [NOTE_JOINED]],
    ['예: 독서', 'ACTIVITY', '독서', []],
    ['예) 독서', 'ACTIVITY', '독서', []],
    ['예술 감상', 'ACTIVITY', '예술 감상', []],
    ['전학 온 친구에게', 'PERSON', '전학 온 친구', [particleNote('에게')]],
    ['선생님', 'PERSON', '선생님', []],
    ['동생들', 'PERSON', '동생들', []],
    ['수학 시간에', 'ACTIVITY', '수학 시간', [particleNote('에')]],
    ['교실에서', 'ACTIVITY', '교실', [particleNote('에서')]],
    ['학급 회의', 'ACTIVITY', '학급 회의', []],
    ['우리 반의', 'ACTIVITY', '우리 반', [particleNote('의')]],
    ['책을', 'THING', '책을', []],
    ['공책는', 'THING', '공책는', []],
    ['사과를', 'THING', '사과', [particleNote('를')]],
    ['1인 1역.', 'ROLE', '1인 1역', [NOTE_TRAILING_MARKS]],
    ['  줄넘기   연습!! ', 'ACTIVITY', '줄넘기 연습', [NOTE_TRAILING_MARKS]],
    ['친구와 다툰 뒤', 'SITUATION', '친구와 다툰 뒤', []],
    ['수학 시간에', 'SITUATION', '수학 시간에', []],
    ['먼저 사과하는 모습', 'CHANGE', '먼저 사과하는 모습', []],
  ] as const)('%j (%s) → %j', (text, kind, value, fixed) => {
    expect(normalizeExample(text, kind)).toEqual({ value, ok: true, fixed });
  });

  it.each([
    ['수학, 과학, 국어, 영어', 'ACTIVITY', PROBLEM_TOO_MANY],
    ['과학 실험에 참여함', 'ACTIVITY', PROBLEM_SENTENCE],
    ['발표를 잘했다', 'ACTIVITY', PROBLEM_SENTENCE],
    ['실험할 때', 'ACTIVITY', PROBLEM_TIME],
    ['점심시간 동안', 'ACTIVITY', PROBLEM_TIME],
    ['선생님들께', 'PERSON', PROBLEM_PERSON],
    ['수학', 'PERSON', PROBLEM_PERSON],
    ['사과를 잘함', 'CHANGE', PROBLEM_CHANGE],
    ['사과를 잘하게 됨', 'CHANGE', PROBLEM_SENTENCE],
    ['발표 실력', 'CHANGE', PROBLEM_CHANGE],
    ['친구와 다툼', 'SITUATION', PROBLEM_SITUATION_TIME],
    ['친구와 다툰 뒤, 수업 중에', 'SITUATION', PROBLEM_ONE_SITUATION],
  ] as const)('refuses %j (%s)', (text, kind, problem) => {
    const r = normalizeExample(text, kind);
    expect(r.ok).toBe(false);
    expect(r.problem).toBe(problem);
  });

  it('refuses a long example with its length', () => {
    const text = '가'.repeat(31);
    expect(normalizeExample(text)).toEqual({ value: text, ok: false, fixed: [], problem: problemTooLong(31) });
  });

  it('keeps the repairs made before a refusal', () => {
    const r = normalizeExample('수업할 때.');
    expect(r).toEqual({ value: '수업할 때', ok: false, fixed: [NOTE_TRAILING_MARKS], problem: PROBLEM_TIME });
  });

  it('refuses empty and punctuation-only text without a reason', () => {
    expect(normalizeExample('   ')).toEqual({ value: '', ok: false, fixed: [] });
    expect(normalizeExample(' ...!! ')).toEqual({ value: '', ok: false, fixed: [NOTE_TRAILING_MARKS] });
  });
});
