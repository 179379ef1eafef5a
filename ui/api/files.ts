// The only place that touches the user's files. Inside the desktop window the
// shell's dialogs and whole-file operations serve; in the preview a browser
// file input and a download stand in, so every page keeps working.
import { invoke } from '../platform/bridge';
import type { DialogFilter } from '../platform/dialog';
import { isPreview, PlatformError } from './client';

export type FileFilter = DialogFilter;

/** A file refused from its size before it was read. */
export class PickedTooLargeError extends Error {
  constructor(
    readonly fileName: string,
    readonly size: number,
    readonly maxBytes: number,
  ) {
    super(`파일이 너무 큽니다: ${fileName}`);
    this.name = 'PickedTooLargeError';
  }
}

/** How a picked file is read: at most `maxBytes` (larger files are refused unread). */
export interface PickOptions {
  maxBytes?: number;
}

export interface PickedFile {
  name: string;
  /** The full path the dialog gave; null in the preview. */
  path: string | null;
  bytes: Uint8Array;
  /** From `pickFiles` with a limit: the size of a file refused unread (its bytes are then empty). */
  tooLarge?: number;
}

export const excelFilter: FileFilter[] = [{ name: 'Excel', extensions: ['xlsx'] }];
export const backupFilter: FileFilter[] = [{ name: '백업 파일', extensions: ['zip'] }];

// The shell's interface scripts load on first use, never in the preview.
const dialogs = () => import('../platform/dialog');
const files = () => import('../platform/fs');

/** The last component of a path, split at "/" or "\". */
export function baseName(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] || path;
}

async function readPicked(path: string, options: PickOptions = {}): Promise<PickedFile> {
  const { readFile, FileTooLargeError } = await files();
  try {
    return { name: baseName(path), path, bytes: await readFile(path, options.maxBytes) };
  } catch (e) {
    if (e instanceof FileTooLargeError) throw new PickedTooLargeError(baseName(path), e.size, e.maxBytes);
    throw e;
  }
}

/** The accept list of a browser file input: ".xlsx,.zip". */
export function acceptOf(filters: FileFilter[]): string {
  return filters.flatMap((f) => f.extensions.map((e) => `.${e}`)).join(',');
}

// A fresh, never attached file input, clicked once. Resolves with the chosen
// files in the browser's order, or an empty list when cancelled.
function browserChoose(filters: FileFilter[], multiple: boolean): Promise<File[]> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = acceptOf(filters);
    input.multiple = multiple;
    input.addEventListener('change', () => resolve(Array.from(input.files ?? [])));
    input.addEventListener('cancel', () => resolve([]));
    input.click();
  });
}

async function browserPick(filters: FileFilter[], multiple: boolean, options: PickOptions = {}): Promise<PickedFile[]> {
  return Promise.all((await browserChoose(filters, multiple)).map((f) => browserRead(f, options)));
}

/** A browser file's bytes; refused from its size first when over the limit. */
export async function browserRead(f: File, options: PickOptions = {}): Promise<PickedFile> {
  if (options.maxBytes !== undefined && f.size > options.maxBytes) throw new PickedTooLargeError(f.name, f.size, options.maxBytes);
  return { name: f.name, path: null, bytes: new Uint8Array(await f.arrayBuffer()) };
}

export async function pickFile(filters: FileFilter[], options: PickOptions = {}): Promise<PickedFile | null> {
  if (isPreview) return (await browserPick(filters, false, options))[0] ?? null;
  const { open } = await dialogs();
  const path = await open({ multiple: false, directory: false, filters });
  return typeof path === 'string' ? readPicked(path, options) : null;
}

/** A file over the limit as a picked file left unread, with `tooLarge` set. */
function unread(e: unknown): PickedFile {
  if (!(e instanceof PickedTooLargeError)) throw e;
  return { name: e.fileName, path: null, bytes: new Uint8Array(0), tooLarge: e.size };
}

/** Browser files (chosen or dropped) read in order; with a limit, a file over it comes back unread. */
export function browserReadAll(files: readonly File[], options: PickOptions = {}): Promise<PickedFile[]> {
  return Promise.all(files.map((f) => browserRead(f, options).catch(unread)));
}

/** The files picked, in order; with a limit, a file over it comes back unread with `tooLarge` set. */
export async function pickFiles(filters: FileFilter[], options: PickOptions = {}): Promise<PickedFile[]> {
  if (isPreview) return browserReadAll(await browserChoose(filters, true), options);
  const { open } = await dialogs();
  const picked = await open({ multiple: true, directory: false, filters });
  const paths = picked === null ? [] : Array.isArray(picked) ? picked : [picked];
  const out: PickedFile[] = [];
  for (const p of paths) out.push(await readPicked(p, options).catch(unread));
  return out;
}

export async function pickFolder(title: string): Promise<string | null> {
  if (isPreview) return null;
  const { open } = await dialogs();
  const path = await open({ multiple: false, directory: true, title });
  return typeof path === 'string' ? path : null;
}

/** Opens a folder in the desktop's file manager; false when there is nothing to open. */
export async function openFolder(path: string | null): Promise<boolean> {
  if (isPreview || path === null) return false;
  // Straight through the bridge: the host's plain-text failure reaches the caller as it is.
  await invoke('open_folder', { path });
  return true;
}

// Characters Windows does not allow in a file name; they become "_".
const RESERVED_IN_NAME = /[<>:"|?*]/g;
// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f]/;

/**
 * The file name to write into a folder: refused when it could leave the
 * folder or is no name at all; characters that cannot stand in a name are
 * replaced.
 */
export function safeFileName(name: string): string {
  if (name === '' || name === '.' || name === '..' || /[\\/]/.test(name) || CONTROL.test(name)) {
    throw new PlatformError('Validation', `파일 이름으로 쓸 수 없습니다: ${JSON.stringify(name)}`);
  }
  return name.replace(RESERVED_IN_NAME, '_');
}

/** The path of a file name inside a folder, with the folder's own separator. */
export function joinFolder(folder: string, name: string): string {
  const sep = folder.includes('\\') ? '\\' : '/';
  return folder.endsWith(sep) ? folder + name : folder + sep + name;
}

/** Writes one file into a folder picked with pickFolder; gives the path written (in the preview: downloads it). */
export async function writeIntoFolder(folder: string | null, name: string, bytes: Uint8Array): Promise<string> {
  const safe = safeFileName(name);
  if (isPreview || folder === null) return (await saveFileAs(safe, bytes, excelFilter)) ?? safe;
  const path = joinFolder(folder, safe);
  const { writeFile } = await files();
  await writeFile(path, bytes);
  return path;
}

/** Saves bytes under a name the user picks; the path, or null when cancelled (the preview downloads and gives the name). */
export async function saveFileAs(defaultName: string, bytes: Uint8Array, filters: FileFilter[]): Promise<string | null> {
  if (isPreview) {
    const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: 'application/octet-stream' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = defaultName;
    a.click();
    setTimeout(() => URL.revokeObjectURL(url), 10_000);
    return defaultName;
  }
  const { save } = await dialogs();
  const path = await save({ defaultPath: defaultName, filters });
  if (path === null) return null;
  const { writeFile } = await files();
  await writeFile(path, bytes);
  return path;
}

/** A file's path picked without reading it (the preview gives "(브라우저) " and the name). */
export async function pickFilePath(filters: FileFilter[]): Promise<string | null> {
  if (isPreview) {
    const f = (await browserPick(filters, false))[0];
    return f ? `(브라우저) ${f.name}` : null;
  }
  const { open } = await dialogs();
  const path = await open({ multiple: false, directory: false, filters });
  return typeof path === 'string' ? path : null;
}
