// Whole-file reading and writing through the shell (desktop window only).
// Allowed: Downloads, Documents, Desktop, and the paths picked in a dialog
// (./dialog.ts). Never the program's data folder.
import { callShell } from './bridge';

/** The whole content of the file at an absolute path. */
export function readFile(path: string): Promise<Uint8Array> {
  return callShell('read_file', { path });
}

/** Creates or replaces the file at an absolute path with these bytes. */
export async function writeFile(path: string, data: Uint8Array): Promise<void> {
  await callShell('write_file', { path, data });
}
