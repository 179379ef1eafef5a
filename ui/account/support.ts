// The support desk's contact and the text users copy into a request to it.
import type { RecentError } from '../shell/errors';

interface SupportContact {
  /** The messenger (KakaoTalk / SMS) number. */
  phone: string;
  /** The office telephone number. */
  tel: string;
  mail: string;
}

// Set when the program is built (CMake CORVILEX_SUPPORT_PHONE/TEL/MAIL, handed to
// the interface build as VITE_SUPPORT_*); the fallbacks serve a bare Vite build.
const env = import.meta.env as Record<string, string | undefined>;
export const supportContact: SupportContact = {
  phone: env.VITE_SUPPORT_PHONE || '010-0000-0000',
  tel: env.VITE_SUPPORT_TEL || '02-0000-0000',
  mail: env.VITE_SUPPORT_MAIL || 'help@corvilex.invalid',
};

/** A short name of the operating system from a user-agent text. */
export function osName(userAgent: string): string {
  const m = /Windows NT ([\d.]+)/.exec(userAgent);
  if (m) {
    const v = m[1];
    const name = v === '10.0' ? 'Windows 10 또는 11' : v === '6.3' ? 'Windows 8.1' : v === '6.1' ? 'Windows 7' : `Windows NT ${v}`;
    return /Win64|x64|WOW64/.test(userAgent) ? `${name} (64비트)` : name;
  }
  if (userAgent.includes('Mac')) return 'macOS';
  if (userAgent.includes('Linux')) return 'Linux';
  return '알 수 없음';
}

interface SupportInfo {
  version: string;
  runtime: string;
  /** The user-agent's operating system, or empty. */
  os: string;
  school: string;
  schoolYear: number;
  grade: number;
  errors: RecentError[];
}

export function supportInfoText(s: SupportInfo): string {
  const lines = [
    '[Corvilex 문의용 정보]',
    `버전: v${s.version || '?'} (${s.runtime || '?'})`,
    `운영체제: ${s.os}`,
    `학교: ${s.school.trim() ? s.school : '-'}`,
    `작업 대상: ${s.schoolYear}학년도 ${s.grade}학년`,
    '',
    s.errors.length > 0 ? `최근 오류 (앱을 켠 뒤 ${s.errors.length}건):` : '최근 오류: 없음',
    ...s.errors.map((e) => `- ${e.at} ${e.text}`),
    '',
    '문의 내용: (여기에 적어 주세요)',
  ];
  return lines.join('\n');
}
