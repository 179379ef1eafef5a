// Whole-file reading and writing through the shell (desktop window only).
// Allowed: Downloads, Documents, Desktop, and the paths picked in a dialog
// (./dialog.ts). Never the program's data folder.
import { callShell } from './bridge';

// The bridge carries typed arrays as plain objects, so bytes travel as base64
// text both ways.
const chunk = 0x8000;

export function toBase64(data: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < data.length; i += chunk) {
    binary += String.fromCharCode(...data.subarray(i, i + chunk));
  }
  return btoa(binary);
}

export function fromBase64(text: string): Uint8Array {
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

/** A file refused from its size before any of it was read. */
export class FileTooLargeError extends Error {
  constructor(
    readonly size: number,
    readonly maxBytes: number,
    message = `파일이 너무 큽니다 (${size} 바이트)`,
  ) {
    super(message);
    this.name = 'FileTooLargeError';
  }
}

function tooLargeRefusal(e: unknown): FileTooLargeError | null {
  if (typeof e !== 'object' || e === null) return null;
  const { tooLarge, maxBytes, message } = e as { tooLarge?: unknown; maxBytes?: unknown; message?: unknown };
  if (typeof tooLarge !== 'number' || typeof maxBytes !== 'number') return null;
  return new FileTooLargeError(tooLarge, maxBytes, typeof message === 'string' ? message : undefined);
}

/**
 * The whole content of the file at an absolute path. With `maxBytes`, a file
 * larger than that is refused from its size (`FileTooLargeError`) before the
 * shell reads it.
 */
export async function readFile(path: string, maxBytes?: number): Promise<Uint8Array> {
  try {
    return fromBase64(await callShell<string>('read_file', maxBytes === undefined ? { path } : { path, maxBytes }));
  } catch (e) {
    throw tooLargeRefusal(e) ?? e;
  }
}

/** Creates or replaces the file at an absolute path with these bytes. */
export async function writeFile(path: string, data: Uint8Array): Promise<void> {
  await callShell('write_file', { path, base64: toBase64(data) });
}
