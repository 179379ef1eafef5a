// The preview's own checks of passwords, hints, user names and support reset
// codes. Each check answers the first rule that fails, as a Korean message.

import { PlatformError } from '../errors';

const invalid = (message: string) => new PlatformError('Validation', message);

const COMMON_PASSWORDS = new Set([
  '123456', '1234567', '12345678', '123456789', '1234567890', '654321',
  'abcdef', 'qwerty', 'password', 'corvilex', '000000',
]);

/** The first rule a new password breaks, as an error; null when it passes. */
function passwordProblem(password: string): PlatformError | null {
  const chars = Array.from(password);
  if (chars.length < 6) return invalid('비밀번호는 6자 이상이어야 합니다');
  if (/\s/u.test(password)) return invalid('비밀번호에 공백은 넣을 수 없습니다');
  if (chars.every((c) => c === chars[0])) return invalid('같은 글자만 반복한 비밀번호는 쓸 수 없습니다');
  if (COMMON_PASSWORDS.has(password.toLowerCase())) return invalid('너무 흔한 비밀번호입니다. 다른 것으로 정해 주세요');
  return null;
}

export function checkPassword(password: string): void {
  const p = passwordProblem(password);
  if (p) throw p;
}

const HINT_MAX = 60;

/**
 * The hint to store for a new password: undefined when none was given (the
 * stored hint stays), the empty text to clear it, else the trimmed hint.
 */
export function hintToStore(hint: string | null | undefined, password: string): string | undefined {
  if (hint === null || hint === undefined) return undefined;
  const trimmed = hint.trim();
  if (trimmed === '') return '';
  if (Array.from(trimmed).length > HINT_MAX) throw invalid('힌트는 60자 이내');
  if (trimmed.toLowerCase().includes(password.toLowerCase())) {
    throw invalid('힌트에 비밀번호 자체가 들어 있습니다. 힌트는 누구나 볼 수 있으니 떠올릴 실마리만 적어 주세요');
  }
  return trimmed;
}

const USERNAME = /^[A-Za-z0-9_.-]{3,32}$/;

export function checkUsername(username: string): void {
  if (!USERNAME.test(username)) throw invalid('아이디는 3~32자 영문·숫자·_ . - 만');
}

export interface ResetCode {
  /** The issue date as eight digits YYYYMMDD. */
  digits: string;
  signature: string;
}

/**
 * Reads a support reset code "CVR1.<YYYYMMDD>.<signature>": white space and
 * quote characters anywhere are dropped and the prefix may be in any case.
 */
export function parseResetCode(code: string): ResetCode {
  const cleaned = code.replace(/[\s"']/gu, '');
  const m = /^CVR1\.(\d{8})\.(.+)$/i.exec(cleaned);
  if (!m) throw invalid('해제 코드 형식이 아닙니다 (CVR1.날짜.서명)');
  return { digits: m[1], signature: m[2] };
}

/** Whole days from the issue date to today (both "YYYY-MM-DD" or eight digits); null for an impossible date. */
function resetCodeAge(digits: string, today: string): number | null {
  const day = (y: number, m: number, d: number) => {
    const t = Date.UTC(y, m - 1, d);
    const back = new Date(t);
    return back.getUTCFullYear() === y && back.getUTCMonth() === m - 1 && back.getUTCDate() === d ? t : null;
  };
  const issued = day(Number(digits.slice(0, 4)), Number(digits.slice(4, 6)), Number(digits.slice(6, 8)));
  const now = day(Number(today.slice(0, 4)), Number(today.slice(5, 7)), Number(today.slice(8, 10)));
  if (issued === null || now === null) return null;
  return Math.round((now - issued) / 86_400_000);
}

/** Refuses a code issued more than three days ago or more than a day ahead. */
export function checkResetCodeAge(digits: string, today: string): void {
  const age = resetCodeAge(digits, today);
  if (age === null || age < -1 || age > 3) {
    throw invalid(
      `해제 코드가 만료됐습니다 (발급 ${digits} · 발급일 포함 4일 안에 써야 합니다). 고객센터에 다시 요청하세요`,
    );
  }
}
