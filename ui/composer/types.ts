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
