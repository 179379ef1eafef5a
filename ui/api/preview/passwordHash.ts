// Salted one-way password hashes of the preview: PBKDF2-SHA256 through the
// Web Crypto interface (the same code runs in Node when the build precomputes
// the default administrator's hash). Stored form:
//   pbkdf2-sha256$<iterations>$<salt, base64>$<derived key, base64>

const PREFIX = 'pbkdf2-sha256';
const ITERATIONS = 100_000;
const SALT_BYTES = 16;
const KEY_BITS = 256;

const HASH_PATTERN = /^pbkdf2-sha256\$(\d{1,7})\$([A-Za-z0-9+/]+={0,2})\$([A-Za-z0-9+/]+={0,2})$/;

function toBase64(bytes: Uint8Array): string {
  let s = '';
  for (const b of bytes) s += String.fromCharCode(b);
  return btoa(s);
}

function fromBase64(text: string): Uint8Array {
  const s = atob(text);
  const out = new Uint8Array(s.length);
  for (let i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
  return out;
}

function subtle(): SubtleCrypto {
  const s = globalThis.crypto?.subtle;
  // Browsers offer Web Crypto only to pages from https or from this computer itself.
  if (!s) throw new Error('이 브라우저 주소에서는 암호 기능을 쓸 수 없습니다 — http://localhost 또는 127.0.0.1 로 여세요');
  return s;
}

async function derive(password: string, salt: Uint8Array, iterations: number): Promise<Uint8Array> {
  const key = await subtle().importKey('raw', new TextEncoder().encode(password), 'PBKDF2', false, ['deriveBits']);
  const bits = await subtle().deriveBits(
    { name: 'PBKDF2', hash: 'SHA-256', salt: salt as BufferSource, iterations },
    key,
    KEY_BITS,
  );
  return new Uint8Array(bits);
}

/** True when the stored text is a hash of this form (anything else is an old clear-text value). */
export function isPasswordHash(stored: unknown): stored is string {
  return typeof stored === 'string' && HASH_PATTERN.test(stored);
}

/** Hashes a password with a fresh random salt (or the given one). */
export async function hashPassword(password: string, salt?: Uint8Array): Promise<string> {
  const s = salt ?? globalThis.crypto.getRandomValues(new Uint8Array(SALT_BYTES));
  const dk = await derive(password, s, ITERATIONS);
  return `${PREFIX}$${ITERATIONS}$${toBase64(s)}$${toBase64(dk)}`;
}

/** Hashes the offered text with the stored hash's salt and compares; false for a stored value of another form. */
export async function verifyPassword(password: string, stored: string): Promise<boolean> {
  const m = HASH_PATTERN.exec(stored);
  if (!m) return false;
  const iterations = Number(m[1]);
  if (iterations < 1) return false;
  const expected = fromBase64(m[3]);
  const actual = await derive(password, fromBase64(m[2]), iterations);
  if (actual.length !== expected.length) return false;
  let diff = 0;
  for (let i = 0; i < actual.length; i++) diff |= actual[i] ^ expected[i];
  return diff === 0;
}
