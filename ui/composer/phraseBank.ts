// The phrase bank of the comment composer: categories, phrase tags with their
// three sentence blocks, details, example suggestions and the small tables the
// page shows. Static data; every function here is a plain lookup.
import { phraseTagSources } from './phraseData';
import type { CategoryId, ExampleKind, GrowthGroup, Polarity, PhraseTag, TagDetail } from './types';

export type { PhraseBlock, PhraseTag, PhraseTagSource, TagDetail } from './types';

interface NoteCategory {
  id: CategoryId;
  label: string;
  hint: string;
  /** Marks the categories whose sentences read well joined into one. */
  join: boolean;
  /** Puts the category's C tags before its P tags in a composed comment. */
  cFirst: boolean;
}


export const noteCategories: readonly NoteCategory[] = [
  { id: 'ATTITUDE', label: '학습 태도', hint: '수업 참여·집중·탐구·과제', join: true, cFirst: false },
  { id: 'SOCIAL', label: '교우 관계', hint: '배려·협력·경청·리더십', join: true, cFirst: false },
  { id: 'CHARACTER', label: '인성·생활 습관', hint: '책임감·규칙·정직·정리·예절', join: true, cFirst: false },
  { id: 'ARTS', label: '예체능', hint: '체육·미술·음악·표현', join: false, cFirst: false },
  {
    id: 'GROWTH',
    label: '성장이 필요한 점',
    hint: '구체적 상황을 꼭 적으세요 · 나아진 점은 확인한 것만',
    join: false,
    cFirst: true,
  },
  { id: 'CLOSING', label: '맺음말', hint: '종합 의견·기대', join: false, cFirst: false },
];

export const categoryTabLabels: Readonly<Record<CategoryId, string>> = {
  ATTITUDE: '학습 태도',
  SOCIAL: '교우 관계',
  CHARACTER: '인성·생활',
  ARTS: '예체능',
  GROWTH: '성장할 점',
  CLOSING: '맺음말',
};

export const categoryShortLabels: Readonly<Record<CategoryId, string>> = {
  ATTITUDE: '학습',
  SOCIAL: '교우',
  CHARACTER: '인성',
  ARTS: '예체능',
  GROWTH: '성장',
  CLOSING: '맺음',
};

export const categoryPickHints: Readonly<Record<CategoryId, string>> = {
  ATTITUDE: '보통 1~2개',
  SOCIAL: '보통 1~2개',
  CHARACTER: '보통 1~2개',
  ARTS: '잘하는 것 1개',
  GROWTH: '필요할 때만 0~1개 · 구체적 상황 꼭',
  CLOSING: '1개',
};

export const exampleKindLabels: Readonly<Record<ExampleKind, { label: string; hint: string }>> = {
  ACTIVITY: { label: '활동·과목', hint: '활동이나 과목 이름으로 (예: 과학 실험)' },
  THING: { label: '물건·과제', hint: '무엇인지 이름으로 (예: 수학 익힘책)' },
  ROLE: { label: '맡은 역할', hint: '역할 이름으로 (예: 1인 1역, 모둠장)' },
  PERSON: { label: '누구에게', hint: "사람으로 — '친구·짝·~님'으로 끝나게 (예: 전학 온 친구)" },
  CHANGE: { label: '나아진 모습', hint: "'~하는 모습'처럼 (예: 먼저 사과하는 모습)" },
  SITUATION: { label: '언제·어떤 상황', hint: "'~할 때·~한 뒤·~ 중에'로 (예: 친구와 다툰 뒤)" },
};

export const growthGroups: readonly { id: GrowthGroup; label: string }[] = [
  { id: 'ATTITUDE', label: '학습 태도 관련' },
  { id: 'SOCIAL', label: '교우 관계 관련' },
  { id: 'CHARACTER', label: '인성·생활 습관 관련' },
  { id: 'CHANGE', label: '변화·노력 (확인한 것만)' },
];

const leadWords: Readonly<Record<Polarity, readonly string[]>> = {
  P: ['늘', '특히', '꾸준히', '2학기에는'],
  C: ['때때로', '아직은'],
};

/** The 78 tags in table order; the order enters the block choice. */
export const phraseTags: readonly PhraseTag[] = phraseTagSources.map(
  ({ id, category, label, polarity, placeholder, growth, blocks }) => ({
    id,
    category,
    label,
    polarity,
    ...(placeholder !== undefined ? { placeholder } : {}),
    ...(growth ? { growth: true } : {}),
    blocks,
  }),
);

export const tagDetails: Readonly<Record<string, readonly TagDetail[]>> = Object.fromEntries(
  phraseTagSources.filter((s) => s.details.length > 0).map((s) => [s.id, s.details]),
);

export const exampleSuggestions: Readonly<Record<string, readonly string[]>> = Object.fromEntries(
  phraseTagSources.filter((s) => s.suggestions.length > 0).map((s) => [s.id, s.suggestions]),
);

/** Tags whose example kind is not ACTIVITY. */
const exampleKinds: Readonly<Record<string, ExampleKind>> = Object.fromEntries(
  phraseTagSources.filter((s) => s.kind !== undefined).map((s) => [s.id, s.kind!]),
);

const growthGroupOfTag: Readonly<Record<string, GrowthGroup>> = Object.fromEntries(
  phraseTagSources.filter((s) => s.growthGroup !== undefined).map((s) => [s.id, s.growthGroup!]),
);

/** Tags shown first in every tab but GROWTH, in table order. */
export const frequentTags: readonly string[] = phraseTagSources.filter((s) => s.frequent).map((s) => s.id);

const tagIndexById = new Map(phraseTags.map((t, i) => [t.id, i]));

export function tagById(id: string): PhraseTag | undefined {
  const i = tagIndexById.get(id);
  return i === undefined ? undefined : phraseTags[i];
}

/** Table index 0..77 of a tag; -1 for an id not in the bank. */
export function tagIndex(id: string): number {
  return tagIndexById.get(id) ?? -1;
}

/** Position 0..5 of a category; -1 for an unknown id. */
export function categoryIndex(id: string): number {
  return noteCategories.findIndex((c) => c.id === id);
}

export function categoryById(id: string): NoteCategory | undefined {
  return noteCategories.find((c) => c.id === id);
}

export function detailsOf(tagId: string): readonly TagDetail[] {
  return tagDetails[tagId] ?? [];
}

/** The placeholder's words, then the tag's suggestions, without repeats. */
export function suggestionsOf(tag: PhraseTag): string[] {
  const fromPlaceholder = (tag.placeholder ?? '')
    .replace(/^예:\s*/u, '')
    .split(',')
    .map((w) => w.trim())
    .filter((w) => w !== '');
  return [...new Set([...fromPlaceholder, ...(exampleSuggestions[tag.id] ?? [])])];
}

export function exampleKind(tag: PhraseTag): ExampleKind {
  return exampleKinds[tag.id] ?? 'ACTIVITY';
}

export function growthGroupOf(tagId: string): GrowthGroup | undefined {
  return growthGroupOfTag[tagId];
}

export function leadWordsOf(tag: PhraseTag): readonly string[] {
  return leadWords[tag.polarity === 'C' ? 'C' : 'P'];
}
