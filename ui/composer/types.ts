// Shared records of the comment composer: the phrase bank, the grammar
// helpers, composition and the checks all speak in these.

/** What kind of text a tag's example slot takes. */
export type ExampleKind = 'ACTIVITY' | 'THING' | 'ROLE' | 'PERSON' | 'CHANGE' | 'SITUATION';

export type CategoryId = 'ATTITUDE' | 'SOCIAL' | 'CHARACTER' | 'ARTS' | 'GROWTH' | 'CLOSING';

/** "P": a strength; "C": a point that needs growth. */
export type Polarity = 'P' | 'C';

export type GrowthGroup = 'ATTITUDE' | 'SOCIAL' | 'CHARACTER' | 'CHANGE';

export type TextPieceKind = 'block' | 'example' | 'lead' | 'detail' | 'connector';

/** A run of composed text; a comment is the concatenation of its pieces. */
export interface TextPiece {
  text: string;
  kind: TextPieceKind;
  tagId?: string;
}

export type CheckLevel = 'error' | 'warn' | 'info';

/** One finding of the comment checks. */
export interface CheckIssue {
  code: string;
  level: CheckLevel;
  message: string;
  hit?: string;
  ref?: string;
}

export interface PhraseBlock {
  /** One sentence ending in a noun form (…함, …음, …임, …됨, …만듦) and a full stop. */
  base: string;
  /** The same statement around the slot "{사례}"; absent on tags without a placeholder. */
  example?: string;
}

export interface PhraseTag {
  id: string;
  category: CategoryId;
  label: string;
  polarity: Polarity;
  /** "예: …" with the words a teacher might put in the example slot. */
  placeholder?: string;
  /** A confirmed improvement inside GROWTH (polarity P). */
  growth?: boolean;
  blocks: readonly [PhraseBlock, PhraseBlock, PhraseBlock];
}

export interface TagDetail {
  id: string;
  label: string;
  text: string;
}

/** One tag as written in the data file; split into the bank's tables below. */
export interface PhraseTagSource extends PhraseTag {
  kind?: ExampleKind;
  growthGroup?: GrowthGroup;
  frequent?: boolean;
  details: readonly TagDetail[];
  suggestions: readonly string[];
}
