import { beforeEach, describe, expect, it } from 'vitest';
import { PlatformError } from '../api/errors';
import { clearRecentErrors, errorText, formatBytes, recentErrors, recordError } from './errors';

describe('recent-error ring', () => {
  beforeEach(clearRecentErrors);

  it('skips blank texts, trims, stamps with local "MM-DD HH:mm"', () => {
    recordError('   ');
    recordError('\n\t');
    expect(recentErrors()).toEqual([]);
    recordError('  학생 없음  ', new Date(2026, 2, 5, 9, 7));
    expect(recentErrors()).toEqual([{ at: '03-05 09:07', text: '학생 없음' }]);
  });

  it('cuts a text longer than 300 characters to 300 and an ellipsis', () => {
    recordError('가'.repeat(301));
    const [e] = recentErrors();
    expect(e.text).toBe('가'.repeat(300) + '…');
    clearRecentErrors();
    recordError('x'.repeat(300));
    expect(recentErrors()[0].text).toBe('x'.repeat(300));
  });

  it('keeps the last ten, oldest first, and hands out copies', () => {
    for (let i = 1; i <= 12; i++) recordError(`오류 ${i}`);
    const ring = recentErrors();
    expect(ring.map((e) => e.text)).toEqual(Array.from({ length: 10 }, (_, i) => `오류 ${i + 3}`));
    ring[0].text = 'changed';
    expect(recentErrors()[0].text).toBe('오류 3');
  });
});

describe('errorText', () => {
  it.each([
    [new PlatformError('NotFound', '학생 없음'), '학생 없음'],
    [new Error('boom'), 'boom'],
    [{ message: 42 }, '42'],
    ['plain', 'plain'],
    [null, 'null'],
  ])('%o → %s', (value, text) => expect(errorText(value)).toBe(text));
});

describe('formatBytes', () => {
  it.each([
    [0, '0 B'],
    [512, '512 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1_048_575, '1024.0 KB'],
    [1_048_576, '1.0 MB'],
    [5_347_738, '5.1 MB'],
  ])('%d → %s', (n, text) => expect(formatBytes(n)).toBe(text));
});
