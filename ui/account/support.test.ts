import { describe, expect, it } from 'vitest';
import { resolveTab, isLocked } from './CommonPage';
import { osName, supportInfoText } from './support';

describe('osName', () => {
  it.each([
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36', 'Windows 10 또는 11 (64비트)'],
    ['Mozilla/5.0 (Windows NT 10.0) AppleWebKit', 'Windows 10 또는 11'],
    ['Mozilla/5.0 (Windows NT 6.3; WOW64)', 'Windows 8.1 (64비트)'],
    ['Mozilla/5.0 (Windows NT 6.1)', 'Windows 7'],
    ['Mozilla/5.0 (Windows NT 6.2; Win64)', 'Windows NT 6.2 (64비트)'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)', 'macOS'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15', 'Linux'],
    ['', '알 수 없음'],
  ])('%s', (ua, name) => expect(osName(ua)).toBe(name));
});

describe('supportInfoText', () => {
  const base = { version: '2.2.0', runtime: 'webkitgtk', os: 'Linux', school: '', schoolYear: 2027, grade: 3, errors: [] };

  it('says there are no recent errors between two empty lines', () => {
    expect(supportInfoText(base)).toBe(
      [
        '[Corvilex 문의용 정보]',
        '버전: v2.2.0 (webkitgtk)',
        '운영체제: Linux',
        '학교: -',
        '작업 대상: 2027학년도 3학년',
        '',
        '최근 오류: 없음',
        '',
        '문의 내용: (여기에 적어 주세요)',
      ].join('\n'),
    );
  });

  it('lists the recent errors oldest first', () => {
    const text = supportInfoText({
      ...base,
      school: '코르빌렉스초등학교',
      errors: [
        { at: '03-02 09:10', text: '학생 없음' },
        { at: '03-02 09:12', text: '처리 안 된 오류: x' },
      ],
    });
    expect(text).toContain('학교: 코르빌렉스초등학교\n');
    expect(text).toContain('\n최근 오류 (앱을 켠 뒤 2건):\n- 03-02 09:10 학생 없음\n- 03-02 09:12 처리 안 된 오류: x\n\n');
  });
});

describe('settings tabs', () => {
  it.each([
    [undefined, true, 'school'],
    ['users', true, 'users'],
    ['audit', true, 'audit'],
    ['backup', true, 'backup'],
    ['users', false, null],
    ['audit', false, null],
    ['school', false, 'school'],
    ['anything', true, null],
    ['constructor', true, null],
  ])('%s (admin %s) → %s', (tab, admin, id) => expect(resolveTab(tab, admin)).toBe(id));
});

describe('lock chip', () => {
  it('counts a lock only while its end is later than now', () => {
    const now = '2026-12-17 10:00:00';
    expect(isLocked({ lockedUntil: '2026-12-17 10:09:59' }, now)).toBe(true);
    expect(isLocked({ lockedUntil: '2026-12-17 09:59:59' }, now)).toBe(false);
    expect(isLocked({ lockedUntil: null }, now)).toBe(false);
  });
});
