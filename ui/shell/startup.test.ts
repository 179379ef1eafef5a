import { describe, expect, it } from 'vitest';
import { startupAdvice } from './startup';

describe('startupAdvice', () => {
  it.each([
    // A damaged database, or one that is damaged or another key's: the restore comes first.
    ['Db', 'support'],
    // A key that does not fit, or a key file from another PC.
    ['Crypto', 'otherPc'],
    ['Io', 'otherPc'],
    ['Internal', 'otherPc'],
    // An older host that sends no code, and the data folder that was never resolved.
    [null, 'otherPc'],
  ] as const)('%s gives %s', (cause, advice) => {
    expect(startupAdvice(cause)).toBe(advice);
  });
});
