// Korean grammar helpers: final consonants, particle choice, the example slot,
// connective endings and the clean-up of a teacher's example.
import type { ExampleKind, TextPiece } from './types';

const HANGUL_FIRST = 0xac00;
const HANGUL_LAST = 0xd7a3;

/** Final-consonant indexes used by name below (standard Hangul order). */
const FINAL_RIEUL = 8;
const FINAL_RIEUL_MIEUM = 10;
const FINAL_MIEUM = 16;

/** Final of the Korean reading of a last digit (영, 일, 이, 삼, 사, 오, 육, 칠, 팔, 구). */
const digitFinals: readonly number[] = [21, 8, 0, 16, 0, 0, 1, 8, 8, 0];

/** Final of a Latin letter's Korean name: 엘, 알, 엠, 엔 end in a consonant, the rest do not. */
function letterFinal(letter: string): number {
  switch (letter.toUpperCase()) {
    case 'L':
    case 'R':
      return 8;
    case 'M':
      return 16;
    case 'N':
      return 4;
    default:
      return 0;
  }
}

function isHangulSyllable(ch: string | undefined): boolean {
  if (!ch) return false;
  const c = ch.codePointAt(0)!;
  return c >= HANGUL_FIRST && c <= HANGUL_LAST;
}

/** Final-consonant index of one Hangul syllable; null for anything else. */
export function syllableFinal(ch: string | undefined): number | null {
  if (!isHangulSyllable(ch)) return null;
  return (ch!.codePointAt(0)! - HANGUL_FIRST) % 28;
}

function withFinal(ch: string, final: number): string {
  const c = ch.codePointAt(0)! - HANGUL_FIRST;
  return String.fromCodePoint(HANGUL_FIRST + c - (c % 28) + final);
}

// Trailing marks that do not change how a word sounds.
const TRAILING_MARKS = /[\s'"’”」』〉》.,!?~…·]+$/u;
// One trailing bracketed remark: 줄넘기 (2학기) is read as 줄넘기.
const TRAILING_REMARK = /\s*[(（[][^()（）[\]]*[)）\]]$/u;

/** Final consonant (0..27) of the last sound of a text, or null when it cannot be told. */
export function finalConsonantIndex(text: string): number | null {
  let t = text.trim();
  for (let round = 0; round < 4; round++) {
    const before = t;
    t = t.replace(TRAILING_MARKS, '');
    t = t.replace(TRAILING_REMARK, '');
    if (t === before) break;
  }
  if (t === '') return null;
  const last = t[t.length - 1];
  const hangul = syllableFinal(last);
  if (hangul !== null) return hangul;

  if (/[0-9]/.test(last)) {
    const digits = /[0-9]+$/.exec(t)![0];
    const lastDigit = Number(digits[digits.length - 1]);
    if (lastDigit !== 0) return digitFinals[lastDigit];
    if (/^0+$/.test(digits)) return 21;
    const zeros = /0+$/.exec(digits)![0].length;
    switch (zeros % 4) {
      case 1:
        return 17; // 십
      case 2:
        return 1; // 백
      case 3:
        return 4; // 천
      default:
        if (zeros === 4) return 4; // 만
        if (zeros === 8) return 1; // 억
        if (zeros === 12) return 0; // 조
        return null;
    }
  }

  if (/[A-Za-z]/.test(last)) {
    const word = /[A-Za-z]+$/.exec(t)![0];
    if (word.length === 1 || word === word.toUpperCase()) return letterFinal(word[word.length - 1]);
    return null; // a lower- or mixed-case word: its pronunciation cannot be told
  }
  return null;
}

/** The particle form that fits the word, or null when its last sound cannot be told. */
export function pickParticle(word: string, consonantForm: string, vowelForm: string): string | null {
  const r = finalConsonantIndex(word);
  if (r === null) return null;
  if (consonantForm.startsWith('으로')) return r === 0 || r === FINAL_RIEUL ? vowelForm : consonantForm;
  return r === 0 ? vowelForm : consonantForm;
}

/** A particle left to the reader in both forms: 을(를), (으)로, (이). */
export function bothParticleForms(consonantForm: string, vowelForm: string): string {
  if (consonantForm.startsWith('으로')) return '(으)' + vowelForm;
  if (consonantForm === '이' && vowelForm === '') return '(이)';
  return `${consonantForm}(${vowelForm})`;
}

const SLOT_PATTERN = /\{사례\}(?:\(([^()/]+)\/([^()/]+)\)|(\(이\)))?/gu;

interface FilledSlot {
  pieces: TextPiece[];
  unknownJosa: boolean;
}

/** Puts the example into every slot of an example sentence, with the fitting particle. */
export function fillExampleSlot(sentence: string, example: string): FilledSlot {
  const e = example.trim();
  const pieces: TextPiece[] = [];
  let unknownJosa = false;
  let pos = 0;
  for (const m of sentence.matchAll(SLOT_PATTERN)) {
    const before = sentence.slice(pos, m.index);
    if (before !== '') pieces.push({ text: before, kind: 'block' });
    pieces.push({ text: e, kind: 'example' });
    let particle = '';
    if (m[1] !== undefined) {
      const picked = pickParticle(e, m[1], m[2]);
      if (picked === null) {
        particle = bothParticleForms(m[1], m[2]);
        unknownJosa = true;
      } else particle = picked;
    } else if (m[3] !== undefined) {
      const picked = pickParticle(e, '이', '');
      if (picked === null) {
        particle = '(이)';
        unknownJosa = true;
      } else particle = picked;
    }
    if (particle !== '') pieces.push({ text: particle, kind: 'block' });
    pos = m.index + m[0].length;
  }
  const rest = sentence.slice(pos);
  if (rest !== '') pieces.push({ text: rest, kind: 'block' });
  return { pieces, unknownJosa };
}

function trimSentenceEnd(sentence: string): string | null {
  const t = sentence.trim().replace(/[.。]+$/u, '');
  return [...t].length < 2 ? null : t;
}

/** A noun-form sentence rewritten to end in -며, (들음. → 들으며,); null when it cannot be. */
export function connectiveMyeo(sentence: string): string | null {
  const t = trimSentenceEnd(sentence);
  if (t === null) return null;
  const last = t[t.length - 1];
  const head = t.slice(0, -1);
  if (last === '음') return head + '으며,';
  const f = syllableFinal(last);
  if (f === FINAL_MIEUM) return head + withFinal(last, 0) + '며,';
  if (f === FINAL_RIEUL_MIEUM) return head + withFinal(last, FINAL_RIEUL) + '며,';
  return null;
}

const IRREGULAR_GO: readonly [string, string][] = [
  ['들음', '듣고,'],
  ['물음', '묻고,'],
  ['걸음', '걷고,'],
  ['도움', '돕고,'],
];

/** A noun-form sentence rewritten to end in -고, (있음. → 있고,); null when it cannot be. */
export function connectiveGo(sentence: string): string | null {
  const t = trimSentenceEnd(sentence);
  if (t === null) return null;
  for (const [stem, replacement] of IRREGULAR_GO) {
    if (t.endsWith(stem)) return t.slice(0, -stem.length) + replacement;
  }
  const last = t[t.length - 1];
  const head = t.slice(0, -1);
  if (last === '음') return head + '고,';
  const f = syllableFinal(last);
  if (f === FINAL_MIEUM) return head + withFinal(last, 0) + '고,';
  if (f === FINAL_RIEUL_MIEUM) return head + withFinal(last, FINAL_RIEUL) + '고,';
  return null;
}

/** Joins items with commas and 과/와: 독서, 수학과 과학 실험. */
export function joinWithGwa(items: readonly string[]): string {
  if (items.length === 0) return '';
  if (items.length === 1) return items[0];
  const n = items.length;
  const particle = pickParticle(items[n - 2], '과', '와') ?? '와';
  const pair = `${items[n - 2]}${particle} ${items[n - 1]}`;
  if (n === 2) return pair;
  return `${items.slice(0, n - 2).join(', ')}, ${pair}`;
}

interface NormalizedExample {
  value: string;
  ok: boolean;
  fixed: string[];
  problem?: string;
}

const NOTE_TRAILING_MARKS = '끝의 문장부호를 뺐습니다';
const NOTE_JOINED = '여러 개를 "~와/과" 로 이었습니다';
const particleNote = (p: string) => `붙여 쓴 조사 '${p}' 를 뺐습니다 — 문장에 맞는 조사가 저절로 붙습니다`;

const PROBLEM_TOO_MANY = '사례는 셋까지만 — 가장 잘 드러나는 것 한두 개를 적어 주세요';
const PROBLEM_SENTENCE = "문장이 아니라 활동·대상 이름으로 적어 주세요 (예: '과학 실험', '1인 1역')";
const PROBLEM_TIME = "이 칸은 '언제'가 아니라 활동·대상 이름입니다 — '~할 때'를 빼고 적어 주세요 (예: '과학 실험')";
const PROBLEM_PERSON = "사람으로 — '친구·짝·~님'으로 끝나게 (예: 전학 온 친구)";
const PROBLEM_CHANGE = "'~하는 모습'처럼 (예: 먼저 사과하는 모습)";
const PROBLEM_ONE_SITUATION = '상황은 하나만 적어 주세요 (예: 친구와 다툰 뒤)';
const PROBLEM_SITUATION_SENTENCE = "문장으로 끝내지 말고 '~할 때', '~한 뒤', '~ 중에'로 적어 주세요 (예: 친구와 다툰 뒤)";
const PROBLEM_SITUATION_TIME = "'~할 때', '~한 뒤', '~ 중에'처럼 언제인지로 끝나게 적어 주세요 (예: 친구와 다툰 뒤)";
const problemTooLong = (n: number) => `사례가 깁니다 (${n}자) — 25자 안으로 짧게 적어 주세요`;

const MAX_EXAMPLE_CHARS = 25;

const ATTACHED_PARTICLES = [
  '에서는', '에서도', '에서', '에게서', '에게', '에는', '에도', '으로는', '으로',
  '이랑', '하고', '부터', '까지', '처럼', '에', '랑',
];
const NOUNS_ENDING_IN_UI = [
  '회의', '토의', '강의', '협의', '논의', '예의', '정의', '주의', '질의', '의의', '합의', '동의', '건의', '심의', '본의', '창의',
];
const SENTENCE_ENDINGS = [
  '하다', '했다', '한다', '됐다', '된다', '있다', '없다', '였다', '었다', '았다', '겠다', '이다',
  '해요', '예요', '에요', '어요', '아요', '니다', '했음', '었음', '았음', '였음', '있음', '없음',
  '됨', '보임', '지님', '하며', '하고', '해서', '하여', ' 함',
];
const VERBAL_NOUNS_BEFORE_HAM = [
  '참여', '발표', '노력', '협력', '활동', '정리', '실천', '도와', '해결', '완성', '표현', '설명',
];
const ITEM_TIME_ENDINGS = ['때', '뒤', '후', '중', '동안', '때마다', '중에'];
const PERSON_ENDINGS = ['친구', '짝', '님', '동생', '언니', '형', '누나', '오빠', '사람', '학생', '아이'];
const CHANGE_ENDINGS = ['모습', '일', '시간', '날', '습관', '횟수', '태도', '것', '마음'];
const SITUATION_ENDINGS = [
  '때', '뒤', '후', '중', '중에', '동안', '마다', '전에', '뒤에', '후에', '때에', '때마다', '시간에', '시간', '에는', '에서',
];

/** True when the text ends the way a sentence does (했다, 있음, 참여함, …). */
function endsLikeSentence(text: string): boolean {
  if (SENTENCE_ENDINGS.some((e) => text.endsWith(e))) return true;
  return VERBAL_NOUNS_BEFORE_HAM.some((w) => text.endsWith(w + '함'));
}

const endsWithAny = (text: string, endings: readonly string[]) => endings.some((e) => text.endsWith(e));
const longEnough = (rest: string) => [...rest.replace(/\s/gu, '')].length >= 2;

/** Removes at most one attached particle from one example item; returns the item and the particle removed. */
function stripParticle(item: string): { item: string; removed: string | null } {
  // A listed particle: the match that starts earliest and reaches the end.
  for (let i = 0; i < item.length; i++) {
    const tail = item.slice(i);
    const p = ATTACHED_PARTICLES.find((q) => q === tail);
    if (p === undefined) continue;
    const rest = item.slice(0, i);
    if (item.length > p.length && (p.length >= 2 || longEnough(rest))) {
      return { item: rest.trim(), removed: p };
    }
    break;
  }
  if (item.endsWith('의')) {
    const rest = item.slice(0, -1);
    if (longEnough(rest) && !endsWithAny(item, NOUNS_ENDING_IN_UI)) return { item: rest.trim(), removed: '의' };
  }
  const last = item[item.length - 1];
  if (last === '을' || last === '를' || last === '은' || last === '는') {
    const rest = item.slice(0, -1);
    const before = syllableFinal(rest[rest.length - 1]);
    const wantsConsonant = last === '을' || last === '은';
    const fits = before !== null && (wantsConsonant ? before !== 0 : before === 0);
    if (fits && longEnough(rest)) return { item: rest.trim(), removed: last };
  }
  return { item: item.trim(), removed: null };
}

/** Cleans a teacher's example for the slot of the given kind and says whether it fits. */
export function normalizeExample(text: string, kind: ExampleKind = 'ACTIVITY'): NormalizedExample {
  const fixed: string[] = [];
  let t = text.replace(/\s+/gu, ' ').trim();
  if (t === '') return { value: '', ok: false, fixed };
  t = t.replace(/^예\s*[:：)）]\s*/u, '');
  const trimmed = t.replace(/[\s.!?~…'"‘’“”]+$/u, '');
  if (trimmed !== t) {
    fixed.push(NOTE_TRAILING_MARKS);
    t = trimmed;
  }
  if (t === '') return { value: '', ok: false, fixed };
  const refuse = (problem: string): NormalizedExample => ({ value: t, ok: false, fixed, problem });

  if (kind === 'SITUATION') {
    if (/[,，、/]/u.test(t)) return refuse(PROBLEM_ONE_SITUATION);
    if (endsLikeSentence(t)) return refuse(PROBLEM_SITUATION_SENTENCE);
    if (!endsWithAny(t, SITUATION_ENDINGS)) return refuse(PROBLEM_SITUATION_TIME);
  } else {
    const raw = t
      .split(/\s*[,，、/·]\s*/u)
      .map((s) => s.trim())
      .filter((s) => s !== '');
    if (raw.length > 3) return refuse(PROBLEM_TOO_MANY);
    const items = raw.map((item) => {
      const { item: cleaned, removed } = stripParticle(item);
      if (removed !== null) fixed.push(particleNote(removed));
      return cleaned;
    });
    for (const item of items) {
      if (endsLikeSentence(item)) return refuse(PROBLEM_SENTENCE);
      if (endsWithAny(item, ITEM_TIME_ENDINGS)) return refuse(PROBLEM_TIME);
    }
    if (kind === 'PERSON' && !items.every((i) => endsWithAny(i.replace(/들$/u, ''), PERSON_ENDINGS))) {
      return refuse(PROBLEM_PERSON);
    }
    if (kind === 'CHANGE' && !items.every((i) => endsWithAny(i, CHANGE_ENDINGS))) {
      return refuse(PROBLEM_CHANGE);
    }
    if (items.length > 1) fixed.push(NOTE_JOINED);
    t = joinWithGwa(items);
  }
  const n = [...t].length;
  if (n > MAX_EXAMPLE_CHARS) return refuse(problemTooLong(n));
  return { value: t, ok: true, fixed };
}
