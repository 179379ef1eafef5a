import type { PreviewBuildSettings } from './api/preview/buildSettings';

export interface UiBuildSettings {
  versionText: string;
  /** The default administrator's first password (never put into the bundle as it is). */
  initialAdminPassword: string;
  resetCodeLabel: string;
  previewResetSignature: string;
}

/** The build settings from the environment, else the defaults of cmake/BuildSettings.cmake. */
export function uiBuildSettings(): UiBuildSettings;
/** The preview's hash form of a password, with a fresh salt unless one is given. */
export function hashPasswordForPreview(password: string, salt?: Uint8Array): string;
/** What the bundle carries: the first password only as a salted hash made now. */
export function previewBuildValue(): PreviewBuildSettings;
/** The `define` entry that carries previewBuildValue into the bundle. */
export function previewDefine(): Record<string, string>;
