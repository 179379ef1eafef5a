// Composition of a school-record comment from picked phrase tags, and the
// mechanical polishing of any comment text (particles, doubled words and
// sentences, repeated endings, spacing).
import {
  connectiveGo,
  connectiveMyeo,
  fillExampleSlot,
  finalConsonantIndex,
  normalizeExample,
  pickParticle,
  syllableFinal,
} from './korean';
import { categoryById, categoryIndex, detailsOf, exampleKind, leadWordsOf, tagById, tagIndex } from './phraseBank';
import type { CategoryId, Polarity, TextPiece } from './types';

/** What a teacher picked for one tag of one student. */
export interface Pick {
  tagId: string;
  example: string;
  details: readonly string[];
  lead: string;
}

interface ComposeInput {
  picks: readonly Pick[];
  studentNo: number;
  shuffle?: number;
}

export interface ComposedSegment {
  tagId: string;
  category: CategoryId;
  polarity: Polarity;
  variant: number;
  usedExample: boolean;
  main: string;
  details: string[];
  text: string;
  pieces: TextPiece[];
}

type ComposeNoteKind = 'EXAMPLE_REJECTED' | 'EXAMPLE_FIXED' | 'UNKNOWN_JOSA' | 'C_NO_EXAMPLE' | 'GROWTH_NO_EXAMPLE';

export interface ComposeNote {
  kind: ComposeNoteKind;
  tagId: string;
  message: string;
}

type TextFixKind =
  | 'LEFTOVER_JOSA'
  | 'DUP_JOSA'
  | 'EXAMPLE_JOSA'
  | 'RO_AFTER_VOWEL'
  | 'DUP_WORD'
  | 'DUP_SENTENCE'
  | 'REPEAT_ENDING'
  | 'SPACING';

/** One automatic correction; index is an offset into the text it was found in. */
export interface TextFix {
  id: string;
  kind: TextFixKind;
  message: string;
  index: number;
  from: string;
  to: string;
}

type FlowNoteKind = 'MANY_MYEO' | 'LONG_SENTENCE' | 'REPEAT_WORD' | 'SAME_START' | 'DOUBLE_DAMAN';

/** A flow problem that is reported, never fixed. */
interface FlowNote {
  kind: FlowNoteKind;
  message: string;
  hit: string;
}

export interface ComposedComment {
  text: string;
  pieces: TextPiece[];
  segments: ComposedSegment[];
  notes: ComposeNote[];
  autoFixed?: TextFix[];
}

/** Particle pairs, consonant form first. */
const particlePairs: readonly (readonly [string, string])[] = [
  ['을', '를'],
  ['이', '가'],
  ['은', '는'],
  ['과', '와'],
  ['으로', '로'],
];

/** Repeated sentence endings and their two replacements, in the order they are tried. */
const endingVariants: readonly (readonly [string, string, string])[] = [
  ['연습을 하고 있음', '연습하고 있음', '연습을 이어 가고 있음'],
  ['모습을 보임', '면모를 보임', '모습이 눈에 띔'],
  ['모습이 돋보임', '모습이 눈에 띔', '점이 두드러짐'],
  ['태도를 보임', '자세를 보임', '태도가 두드러짐'],
  ['태도를 지님', '태도를 갖춤', '자세를 지님'],
  ['마음을 지님', '마음을 가짐', '마음씨를 지님'],
  ['습관을 기르고 있음', '습관을 키우고 있음', '습관을 들이고 있음'],
  ['익히고 있음', '배우고 있음', '익혀 가고 있음'],
  ['돕고 있음', '이끌고 있음', '지원하고 있음'],
  ['지도하고 있음', '이끌고 있음', '안내하고 있음'],
  ['격려하고 있음', '북돋우고 있음', '응원하고 있음'],
  ['노력함', '힘씀', '애씀'],
  ['돋보임', '두드러짐', '눈에 띔'],
  ['뛰어남', '우수함', '남다름'],
];

const fillerWords: readonly string[] = [
  '꾸준히', '스스로', '적극적으로', '열심히', '특히', '늘', '항상', '친구들과', '자신 있게', '끝까지',
];

const CONNECTOR_DAMAN = '다만, ';

const piecesText = (pieces: readonly TextPiece[]) => pieces.map((p) => p.text).join('');

// ── composition ─────────────────────────────────────────────────────────────

/** Which of the three blocks a student gets: neighbours differ, shuffle moves every tag on. */
function blockVariant(studentNo: number, index: number, shuffle: number): number {
  return (((studentNo + index + shuffle) % 3) + 3) % 3;
}

export function composeComment(input: ComposeInput): ComposedComment {
  const shuffle = input.shuffle ?? 0;
  const seen = new Set<string>();
  const picks = input.picks.filter((p) => {
    if (tagById(p.tagId) === undefined || seen.has(p.tagId)) return false;
    seen.add(p.tagId);
    return true;
  });
  const polarityRank = (tagId: string) => {
    const tag = tagById(tagId)!;
    const cFirst = categoryById(tag.category)!.cFirst;
    return (tag.polarity === 'C') === cFirst ? 0 : 1;
  };
  picks.sort(
    (a, b) =>
      categoryIndex(tagById(a.tagId)!.category) - categoryIndex(tagById(b.tagId)!.category) ||
      polarityRank(a.tagId) - polarityRank(b.tagId) ||
      tagIndex(a.tagId) - tagIndex(b.tagId),
  );

  const notes: ComposeNote[] = [];
  const segments: ComposedSegment[] = picks.map((pick) => {
    const tag = tagById(pick.tagId)!;
    const note = (kind: ComposeNoteKind, message: string) => notes.push({ kind, tagId: tag.id, message });
    const variant = blockVariant(input.studentNo, tagIndex(tag.id), shuffle);
    const block = tag.blocks[variant];

    const typed = tag.placeholder !== undefined ? pick.example.trim() : '';
    let accepted: string | null = null;
    let refused = false;
    if (typed !== '') {
      const v = normalizeExample(typed, exampleKind(tag));
      if (!v.ok) {
        refused = true;
        const why = v.problem ?? '사례로 넣을 낱말이 없습니다 — 활동이나 대상 이름을 적어 주세요';
        note('EXAMPLE_REJECTED', `「${tag.label}」 사례 '${typed}' 는 넣지 않았습니다 — ${why}`);
      } else {
        accepted = v.value;
        if (v.fixed.length > 0) {
          note('EXAMPLE_FIXED', `「${tag.label}」 사례를 '${v.value}' 로 다듬었습니다 — ${v.fixed.join(' · ')}`);
        }
      }
    }

    let pieces: TextPiece[];
    let usedExample = false;
    if (accepted !== null && block.example !== undefined) {
      const filled = fillExampleSlot(block.example, accepted);
      pieces = filled.pieces;
      usedExample = true;
      if (filled.unknownJosa) {
        note(
          'UNKNOWN_JOSA',
          `「${tag.label}」 사례 '${accepted}' 의 끝소리를 알 수 없어 조사를 두 꼴로 남겼습니다 — 하나를 골라 주세요`,
        );
      }
    } else {
      pieces = [{ text: block.base, kind: 'block' }];
      if (!refused && tag.polarity === 'C') {
        note(
          'C_NO_EXAMPLE',
          `「${tag.label}」 — 언제·어떤 상황이었는지 사례를 적으면 근거가 분명해집니다 (2026 기재요령: 부정적 행동특성은 구체적으로 누가기록 권장)`,
        );
      } else if (!refused && tag.growth) {
        note('GROWTH_NO_EXAMPLE', `「${tag.label}」 — 무엇이 나아졌는지 사례를 적어 주세요 (확인한 변화만 쓰기)`);
      }
    }

    const lead = pick.lead;
    if (lead !== '' && leadWordsOf(tag).includes(lead) && !pieces.some((p) => p.text.includes(lead))) {
      if (pieces[0].kind === 'block') {
        pieces[0] = { ...pieces[0], text: pieces[0].text.replace(/^특히\s*/u, '') };
        if (pieces[0].text === '') pieces.shift();
      }
      pieces.unshift({ text: lead + ' ', kind: 'lead' });
    }
    const main = piecesText(pieces);

    const details = detailsOf(tag.id).filter((d) => pick.details.includes(d.id));
    for (const d of details) pieces.push({ text: ' ', kind: 'block' }, { text: d.text, kind: 'detail' });
    pieces = pieces.map((p) => ({ ...p, tagId: tag.id }));

    return {
      tagId: tag.id,
      category: tag.category,
      polarity: tag.polarity,
      variant,
      usedExample,
      main,
      details: details.map((d) => d.text),
      text: piecesText(pieces),
      pieces,
    };
  });

  const firstC = segments.findIndex((s) => s.polarity === 'C');
  if (firstC > 0 && segments.slice(0, firstC).some((s) => s.polarity === 'P')) {
    const seg = segments[firstC];
    seg.pieces.unshift({ text: CONNECTOR_DAMAN, kind: 'connector', tagId: seg.pieces[0].tagId });
  }

  const pieces: TextPiece[] = [];
  segments.forEach((seg, i) => {
    if (i > 0) pieces.push({ text: ' ', kind: 'block' });
    pieces.push(...seg.pieces);
  });
  return { text: piecesText(pieces), pieces, segments, notes };
}

// ── finding fixes ───────────────────────────────────────────────────────────

/** Records fixes, refusing any that would collide with one already recorded. */
class FixGate {
  readonly fixes: TextFix[] = [];

  add(kind: TextFixKind, message: string, index: number, from: string, to: string): void {
    if (from === to) return;
    const end = index + from.length;
    for (const f of this.fixes) {
      const fEnd = f.index + f.from.length;
      if (from === '') {
        if (index >= f.index && index <= fEnd) return;
      } else if (index < fEnd && end > f.index) {
        return;
      }
    }
    this.fixes.push({ id: `${kind}:${index}:${from}`, kind, message, index, from, to });
  }

  sorted(): TextFix[] {
    return this.fixes.map((f, order) => ({ f, order })).sort((a, b) => a.f.index - b.f.index || a.order - b.order).map((x) => x.f);
  }
}

interface Span {
  start: number;
  end: number;
  text: string;
}

/** Sentence spans: maximal runs without . ! ? or line feed, each with its closing mark, trimmed. */
function sentenceSpans(text: string): Span[] {
  const spans: Span[] = [];
  for (const m of text.matchAll(/[^.!?\n]+[.!?]?|[.!?]/gu)) {
    let start = m.index;
    let end = m.index + m[0].length;
    while (start < end && /\s/u.test(text[start])) start++;
    while (end > start && /\s/u.test(text[end - 1])) end--;
    const body = text.slice(start, end);
    if (body.replace(/[.!?]$/u, '').trim() === '') continue;
    spans.push({ start, end, text: body });
  }
  return spans;
}

const WORD_CHAR = /[가-힣A-Za-z0-9]/u;
const LEFTOVER = /([가-힣A-Za-z0-9]+)(을\(를\)|이\(가\)|은\(는\)|과\(와\)|\(으\)로|\(이\))/gu;
// 과와 is left out: it is far more often a noun ending in 과 (결과, 효과, 사과) followed by 와.
const DOUBLED = /(에서에서|에게에게|으로으로|을를|를을|은는|는은|와과)(?=[ ,.]|$)/gu;

/**
 * "읽는 연습을 하고 있음" cannot become "읽는 연습하고 있음": after a modifier (a
 * syllable ending in ㄴ or ㄹ, as in 읽는, 할) the noun 연습 must keep its 을.
 */
function breaksModifier(text: string, index: number, ending: string, to: string): boolean {
  if (!ending.startsWith('연습을') || to.startsWith('연습을')) return false;
  const before = text.slice(0, index).replace(/\s+$/u, '');
  const f = syllableFinal(before[before.length - 1]);
  return f === 4 || f === 8;
}

function pairOf(both: string): [string, string] {
  if (both === '(으)로') return ['으로', '로'];
  if (both === '(이)') return ['이', ''];
  return [both[0], both[2]];
}

/** Finds the mechanical faults of a comment text and the flow problems it only reports. */
export function flowFixes(text: string, examples: readonly string[] = []): { fixes: TextFix[]; notes: FlowNote[] } {
  const gate = new FixGate();

  for (const m of text.matchAll(LEFTOVER)) {
    const [c, v] = pairOf(m[2]);
    const form = pickParticle(m[1], c, v);
    if (form === null) continue;
    gate.add('LEFTOVER_JOSA', `두 꼴로 남은 조사를 '${m[1]}' 끝소리에 맞춰 하나로`, m.index + m[1].length, m[2], form);
  }

  for (const m of text.matchAll(DOUBLED)) {
    const doubled = m[1];
    let to: string;
    if (doubled === '에서에서' || doubled === '에게에게' || doubled === '으로으로') to = doubled.slice(0, doubled.length / 2);
    else {
      const pair = particlePairs.find(([c, v]) => doubled.includes(c) && doubled.includes(v))!;
      const before = m.index > 0 ? finalConsonantIndex(text[m.index - 1]) : null;
      to = before === 0 ? pair[1] : pair[0];
    }
    gate.add('DUP_JOSA', '조사가 두 번 붙었습니다', m.index, doubled, to);
  }

  const distinct = [...new Set(examples.map((e) => e.trim()))].filter((e) => e.replace(/\s/gu, '').length >= 2);
  for (const example of distinct) {
    for (let at = text.indexOf(example); at >= 0; at = text.indexOf(example, at + 1)) {
      if (at > 0 && WORD_CHAR.test(text[at - 1])) continue;
      const p = at + example.length;
      for (const [c, v] of particlePairs) {
        const right = pickParticle(example, c, v);
        for (const form of [c, v]) {
          if (!text.startsWith(form, p)) continue;
          const next = text[p + form.length];
          if (next !== undefined && !/[ ,.!?…)'"’”]/u.test(next)) continue;
          if (right === null || right === form) continue;
          gate.add('EXAMPLE_JOSA', `'${example}' 뒤 조사를 끝소리에 맞게 (${form} → ${right})`, p, form, right);
        }
      }
    }
  }

  for (const m of text.matchAll(/([가-힣])으로(?=[ ,.]|$)/gu)) {
    const f = syllableFinal(m[1]);
    if (f === 0 || f === 8) gate.add('RO_AFTER_VOWEL', `'${m[1]}' 뒤에는 '으로'가 아니라 '로'`, m.index + 1, '으로', '로');
  }

  for (const m of text.matchAll(/(?<=^| )([가-힣]{2,})(\s+)\1(?=[ ,.]|$)/gu)) {
    const word = m[1];
    gate.add('DUP_WORD', `'${word}' 가 두 번 이어졌습니다`, m.index + word.length, m[2] + word, '');
  }

  const spans = sentenceSpans(text);
  const normalized = spans.map((s) => s.text.replace(/\s+/gu, ' '));
  spans.forEach((span, i) => {
    if (!normalized.slice(0, i).includes(normalized[i])) return;
    const start = span.start > 0 && /\s/u.test(text[span.start - 1]) ? span.start - 1 : span.start;
    gate.add('DUP_SENTENCE', '같은 문장이 두 번 있습니다', start, text.slice(start, span.end), '');
  });

  const claimed = new Set<number>();
  for (const [ending, first, second] of endingVariants) {
    const hits = spans
      .map((span, i) => ({ span, i, body: span.text.replace(/[.!?]$/u, '') }))
      .filter(({ i, body }) => !claimed.has(i) && body.endsWith(ending));
    if (hits.length < 2) continue;
    hits.forEach(({ span, i, body }, n) => {
      claimed.add(i);
      if (n === 0) return;
      const index = span.start + body.length - ending.length;
      const to = n === 1 ? first : second;
      if (breaksModifier(text, index, ending, to)) return;
      gate.add('REPEAT_ENDING', `'${ending}' 이 되풀이됩니다 — 다른 말로 바꿔 흐름을 살립니다`, index, ending, to);
    });
  }

  for (const m of text.matchAll(/[ \t]{2,}/gu)) gate.add('SPACING', '띄어쓰기가 겹쳤습니다', m.index, m[0], ' ');
  for (const m of text.matchAll(/[ \t]+(?=[,.])/gu)) gate.add('SPACING', '문장부호 앞 띄어쓰기', m.index, m[0], '');
  for (const m of text.matchAll(/[.,](?=[가-힣A-Za-z])/gu)) gate.add('SPACING', '문장부호 뒤 띄어쓰기', m.index + 1, '', ' ');
  const body = text.replace(/\s+$/u, '');
  const lastFinal = syllableFinal(body[body.length - 1]);
  if (!/[.!?]$/u.test(body) && spans.length > 0 && (lastFinal === 16 || lastFinal === 10)) {
    gate.add('SPACING', '마지막 문장에 마침표', body.length, '', '.');
  }

  return { fixes: gate.sorted(), notes: flowNotes(text, spans) };
}

/** Sentences for the notes and the checks: cut after . ! ? 。 and at line feeds. */
export function splitSentences(text: string): string[] {
  return text
    .replace(/\r\n?/gu, '\n')
    .split(/(?<=[.!?。])\s+|\n+/u)
    .map((s) => s.trim())
    .filter((s) => s !== '');
}

// Filler words count only as whole words: after the start, a blank or a comma; before a blank, comma or full stop.
const FILLER_PATTERNS: readonly (readonly [string, RegExp])[] = fillerWords.map((w) => [w, new RegExp(`(?<=^|[ ,])${w}(?=[ ,.])`, 'gu')]);

function flowNotes(text: string, spans: readonly Span[]): FlowNote[] {
  const notes: FlowNote[] = [];
  for (const sentence of splitSentences(text)) {
    const hit = [...sentence].slice(0, 20).join('');
    if ((sentence.match(/며(?=[ ,])/gu) ?? []).length >= 3) {
      notes.push({ kind: 'MANY_MYEO', message: "한 문장에 '~며'가 많습니다 — 둘로 나누면 읽기 쉽습니다", hit });
    }
    const n = [...sentence].length;
    if (n > 130) notes.push({ kind: 'LONG_SENTENCE', message: `문장이 깁니다 (${n}자) — 나누면 읽기 쉽습니다`, hit });
  }
  for (const [word, pattern] of FILLER_PATTERNS) {
    const count = (text.match(pattern) ?? []).length;
    if (count >= 3) notes.push({ kind: 'REPEAT_WORD', message: `'${word}' 가 ${count}번 나옵니다 — 한두 곳은 빼거나 다른 말로`, hit: word });
  }
  const firstWord = (s: string) => /^[가-힣A-Za-z0-9]*/u.exec(s)![0];
  for (let i = 1; i < spans.length; i++) {
    const a = firstWord(spans[i - 1].text);
    if (a.length >= 2 && a !== '다만' && a === firstWord(spans[i].text)) {
      notes.push({ kind: 'SAME_START', message: `이어진 두 문장이 '${a}' 로 시작합니다`, hit: a });
    }
  }
  if ((text.match(/다만,/gu) ?? []).length >= 2) {
    notes.push({ kind: 'DOUBLE_DAMAN', message: "'다만,' 이 두 번 이상 나옵니다 — 하나만 남기세요", hit: '다만,' });
  }
  return notes;
}

// ── applying fixes ──────────────────────────────────────────────────────────

const highestFirst = (fixes: readonly TextFix[]) =>
  fixes.map((f, order) => ({ f, order })).sort((a, b) => b.f.index - a.f.index || b.order - a.order).map((x) => x.f);

/** Applies fixes from the highest index down, each only where the text still reads its from. */
export function applyFixes(text: string, fixes: readonly TextFix[]): string {
  let t = text;
  for (const fix of highestFirst(fixes)) {
    if (t.startsWith(fix.from, fix.index)) t = t.slice(0, fix.index) + fix.to + t.slice(fix.index + fix.from.length);
  }
  return t;
}

function applyFixesToPiecesCounting(pieces: readonly TextPiece[], fixes: readonly TextFix[]): { pieces: TextPiece[]; applied: TextFix[] } {
  let ps = pieces.map((p) => ({ ...p }));
  const applied: TextFix[] = [];
  const replaceIn = (piece: TextPiece, local: number, fix: TextFix): boolean => {
    if (!piece.text.startsWith(fix.from, local)) return false;
    piece.text = piece.text.slice(0, local) + fix.to + piece.text.slice(local + fix.from.length);
    return true;
  };
  for (const fix of highestFirst(fixes)) {
    const starts: number[] = [];
    let pos = 0;
    for (const p of ps) {
      starts.push(pos);
      pos += p.text.length;
    }
    const end = fix.index + fix.from.length;
    const endOf = (i: number) => starts[i] + ps[i].text.length;
    let target: number;
    if (fix.from === '') {
      target = fix.index === 0 ? (ps.length > 0 ? 0 : -1) : ps.findIndex((_, i) => starts[i] < fix.index && fix.index <= endOf(i));
    } else {
      target = ps.findIndex((_, i) => starts[i] <= fix.index && end <= endOf(i));
    }
    if (target >= 0) {
      if (replaceIn(ps[target], fix.index - starts[target], fix)) applied.push(fix);
      continue;
    }
    if (fix.from === '') continue;
    const a = ps.findIndex((_, i) => starts[i] <= fix.index && fix.index < endOf(i));
    const b = ps.findIndex((_, i) => starts[i] < end && end <= endOf(i));
    if (a < 0 || b < 0 || a > b) continue;
    const merged: TextPiece = { text: ps.slice(a, b + 1).map((p) => p.text).join(''), kind: 'block' };
    if (ps[a].tagId !== undefined) merged.tagId = ps[a].tagId;
    if (!replaceIn(merged, fix.index - starts[a], fix)) continue;
    ps = [...ps.slice(0, a), merged, ...ps.slice(b + 1)];
    applied.push(fix);
  }
  return { pieces: ps.filter((p) => p.text !== ''), applied };
}

/** The same as applyFixes on a piece list, keeping piece kinds where a fix stays inside one piece. */
export function applyFixesToPieces(pieces: readonly TextPiece[], fixes: readonly TextFix[]): TextPiece[] {
  return applyFixesToPiecesCounting(pieces, fixes).pieces;
}

/** Up to three rounds of finding and applying fixes on a hand-edited text. */
export function polishText(text: string, examples: readonly string[] = []): { text: string; applied: TextFix[] } {
  let t = text;
  const applied: TextFix[] = [];
  for (let round = 0; round < 3; round++) {
    const { fixes } = flowFixes(t, examples);
    if (fixes.length === 0) break;
    t = applyFixes(t, fixes);
    applied.push(...highestFirst(fixes));
  }
  return { text: t, applied };
}

// ── joining ─────────────────────────────────────────────────────────────────

/** Joins consecutive sentences of one category with -며, and -고, into longer sentences. */
export function joinSameCategory(pieces: readonly TextPiece[]): TextPiece[] {
  const sentences: TextPiece[][] = [];
  let current: TextPiece[] = [];
  for (const piece of pieces) {
    if (current.length === 0 && piece.kind === 'block' && piece.text.trim() === '') continue;
    current.push({ ...piece });
    if (/[.!?]\s*$/u.test(piece.text)) {
      sentences.push(current);
      current = [];
    }
  }
  if (current.length > 0) sentences.push(current);

  const categoryOf = (sentence: TextPiece[]): CategoryId | null => {
    const withTag = sentence.find((p) => p.tagId !== undefined);
    return withTag ? (tagById(withTag.tagId!)?.category ?? null) : null;
  };

  let i = 0;
  while (i < sentences.length) {
    const category = categoryOf(sentences[i]);
    let runEnd = i + 1;
    if (category !== null) while (runEnd < sentences.length && categoryOf(sentences[runEnd]) === category) runEnd++;
    for (let j = i; j < runEnd - 1; j++) {
      const sentence = sentences[j];
      const last = sentence[sentence.length - 1];
      const lead = /^\s*/u.exec(last.text)![0];
      const useGo = /며\s/u.test(piecesText(sentence)) || (j - i) % 2 === 1;
      const joined =
        (useGo ? connectiveGo(last.text) : connectiveMyeo(last.text)) ?? connectiveMyeo(last.text) ?? connectiveGo(last.text);
      if (joined !== null) sentence[sentence.length - 1] = { ...last, text: lead + joined };
    }
    i = runEnd;
  }

  const out: TextPiece[] = [];
  sentences.forEach((s, k) => {
    if (k > 0) out.push({ text: ' ', kind: 'block' });
    out.push(...s);
  });
  return out;
}

/** Composes, polishes, joins and polishes once more. */
export function composeAndPolish(input: ComposeInput): ComposedComment {
  const composed = composeComment(input);
  const examples = composed.pieces.filter((p) => p.kind === 'example').map((p) => p.text);
  const autoFixed: TextFix[] = [];
  let pieces = composed.pieces;
  for (let round = 0; round < 3; round++) {
    const { fixes } = flowFixes(piecesText(pieces), examples);
    if (fixes.length === 0) break;
    const r = applyFixesToPiecesCounting(pieces, fixes);
    pieces = r.pieces;
    autoFixed.push(...r.applied);
  }
  pieces = joinSameCategory(pieces);
  const { fixes } = flowFixes(piecesText(pieces), examples);
  if (fixes.length > 0) {
    const r = applyFixesToPiecesCounting(pieces, fixes);
    pieces = r.pieces;
    autoFixed.push(...r.applied);
  }
  return { ...composed, text: piecesText(pieces), pieces, autoFixed };
}
