// The program's build settings as the interface build sees them. The C++
// build hands them over in the environment (host/CMakeLists.txt); a bare
// `npm run dev` or `vite build` takes the defaults of cmake/BuildSettings.cmake,
// so both kinds of build agree. Runs in Node only (vite and vitest configs, tests).
import { pbkdf2Sync, randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';

// The preview's stored hash form (api/preview/passwordHash.ts reads it):
// pbkdf2-sha256$<iterations>$<salt, base64>$<derived key, base64>
const ITERATIONS = 100_000;

function cmakeDefault(name) {
  const text = readFileSync(new URL('../cmake/BuildSettings.cmake', import.meta.url), 'utf8');
  const m = new RegExp(`set\\(${name}\\s+"([^"]*)"`).exec(text);
  if (!m) throw new Error(`cmake/BuildSettings.cmake has no default for ${name}`);
  return m[1];
}

function setting(name, pattern) {
  const value = process.env[name] || cmakeDefault(name);
  if (!pattern.test(value)) throw new Error(`${name} does not have the form ${pattern}`);
  return value;
}

export function uiBuildSettings() {
  return {
    versionText: setting('CORVILEX_VERSION_TEXT', /^[0-9A-Za-z.+-]+$/),
    initialAdminPassword: setting('CORVILEX_INITIAL_ADMIN_PASSWORD', /^[0-9]{4}$/),
    resetCodeLabel: setting('CORVILEX_RESET_CODE_LABEL', /^(?=.{14}$)[a-z]+-[a-z]+$/),
    previewResetSignature: setting('CORVILEX_PREVIEW_RESET_SIGNATURE', /^[A-Z]{4}$/),
  };
}

export function hashPasswordForPreview(password, salt = randomBytes(16)) {
  const key = pbkdf2Sync(password, salt, ITERATIONS, 32, 'sha256');
  return `pbkdf2-sha256$${ITERATIONS}$${salt.toString('base64')}$${key.toString('base64')}`;
}

export function previewBuildValue() {
  const s = uiBuildSettings();
  return {
    versionText: s.versionText,
    initialAdminPasswordHash: hashPasswordForPreview(s.initialAdminPassword),
    resetCodeLabel: s.resetCodeLabel,
    previewResetSignature: s.previewResetSignature,
  };
}

export function previewDefine() {
  return { __CORVILEX_PREVIEW_BUILD__: JSON.stringify(previewBuildValue()) };
}
