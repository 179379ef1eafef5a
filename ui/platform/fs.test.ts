import { describe, expect, it } from 'vitest';
import { fromBase64, toBase64 } from './fs';

describe('base64 for the file bridge', () => {
  it.each([
    [[], ''],
    [[0], 'AA=='],
    [[0, 1, 2, 250, 255], 'AAEC+v8='],
  ])('encodes and decodes %j', (bytes, text) => {
    expect(toBase64(new Uint8Array(bytes))).toBe(text);
    expect([...fromBase64(text)]).toEqual(bytes);
  });

  it('round-trips more than one chunk the same as Node encodes it', () => {
    const data = new Uint8Array(100_000).map((_, i) => (i * 7919) % 256);
    const text = toBase64(data);
    expect(text).toBe(Buffer.from(data).toString('base64'));
    expect(fromBase64(text)).toEqual(data);
  });
});
