// The shell's native dialogs (desktop window only). Cancelling is not an
// error: open and save give null. Every path the user picks here may then be
// read and written through ./fs.ts wherever it lies.
import { callShell } from './bridge';

export interface DialogFilter {
  name: string;
  /** Extensions without the dot, e.g. ["xlsx"]. */
  extensions: string[];
}

interface OpenDialogOptions {
  title?: string;
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
  defaultPath?: string;
}

interface SaveDialogOptions {
  title?: string;
  /** A file name, or an absolute path whose folder the dialog opens in. */
  defaultPath?: string;
  filters?: DialogFilter[];
}

interface MessageOptions {
  title?: string;
  kind?: 'info' | 'warning' | 'error';
  buttons?: 'ok' | 'okCancel' | 'yesNo';
}

/** One path, a list of paths (multiple), or null when cancelled. */
export function open(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return callShell('dialog_open', { ...options });
}

/** The chosen path, or null when cancelled. */
export function save(options: SaveDialogOptions = {}): Promise<string | null> {
  return callShell('dialog_save', { ...options });
}

/** Shows a message; true when the user answered OK or Yes. */
export function message(text: string, options: MessageOptions = {}): Promise<boolean> {
  return callShell('dialog_message', { ...options, message: text });
}
