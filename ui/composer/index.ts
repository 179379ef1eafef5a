// The comment composer's logic: phrase bank, grammar helpers, composition and
// polishing, checks and byte limits. Plain functions over plain records.
export * from './types';
export * from './phraseBank';
export * from './korean';
export * from './compose';
export * from './checks';
