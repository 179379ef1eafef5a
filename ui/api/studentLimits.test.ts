// The page and the host keep one table of text limits: the host's is read
// from core's student field table, so a change on one side fails here.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { charCount, overLimit, studentTextLimits, studentTooLong, textTooLongMessage } from './studentLimits';
import { EMPTY_STUDENT_FIELDS } from './types';

const header = readFileSync(join(__dirname, '..', '..', 'core', 'include', 'corvilex', 'roster.hpp'), 'utf8');

describe('student text limits', () => {
  it('are the host table, key for key, label for label', () => {
    const table = header.slice(header.indexOf('#define CORVILEX_STUDENT_TEXT_LIMITS'));
    const host = [...table.slice(0, table.indexOf('\n\n')).matchAll(/X\(\w+, "(\w+)", "([^"]+)", (\d+)\)/g)].map((m) => ({
      key: m[1],
      label: m[2],
      max: Number(m[3]),
    }));
    expect(host).toHaveLength(14);
    expect(studentTextLimits).toEqual(host);
  });

  it('count characters as the host does and say so in its words', () => {
    expect(charCount('가나다')).toBe(3);
    expect(charCount('😀a')).toBe(2);
    expect(overLimit('가'.repeat(100), 100)).toBeNull();
    expect(overLimit('😀'.repeat(100), 100)).toBeNull(); // 200 UTF-16 units, 100 characters
    expect(overLimit('가'.repeat(101), 100)).toBe(101);
    expect(overLimit(null, 1)).toBeNull();
    expect(textTooLongMessage('주소', 1_000_000, 500)).toBe('주소 칸이 너무 깁니다 (1,000,000자) — 500자 이내로 줄여 주세요');
    const s = { ...EMPTY_STUDENT_FIELDS, name: '가', gender: 'M', notes: 'x'.repeat(2001), address: 'y'.repeat(501) };
    expect(studentTooLong(s)).toBe('주소 칸이 너무 깁니다 (501자) — 500자 이내로 줄여 주세요');
    expect(studentTooLong({ ...s, notes: null, address: null })).toBeNull();
  });
});
