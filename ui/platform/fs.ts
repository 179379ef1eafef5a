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

/** The whole content of the file at an absolute path. */
export async function readFile(path: string): Promise<Uint8Array> {
  return fromBase64(await callShell<string>('read_file', { path }));
}

/** Creates or replaces the file at an absolute path with these bytes. */
export async function writeFile(path: string, data: Uint8Array): Promise<void> {
  await callShell('write_file', { path, base64: toBase64(data) });
}
