import { describe, expect, it } from 'vitest';
import { api, isPreview, nativeApi, PlatformError } from './client';

describe('PlatformError.from', () => {
  it('keeps the host error object code and message', () => {
    const e = PlatformError.from({ code: 'NotFound', message: '학생 없음' });
    expect(e).toBeInstanceOf(PlatformError);
    expect(e).toBeInstanceOf(Error);
    expect([e.code, e.message, e.name, e.causeCode]).toEqual(['NotFound', '학생 없음', 'PlatformError', null]);
  });

  it('keeps the code of the underlying failure that the start-up error carries', () => {
    const e = PlatformError.from({ code: 'Internal', message: '플랫폼 초기화 실패: …', causeCode: 'Db' });
    expect([e.code, e.causeCode]).toEqual(['Internal', 'Db']);
    expect(PlatformError.from({ code: 'Internal', message: 'x', causeCode: 7 }).causeCode).toBeNull();
  });

  it('returns a PlatformError as it is', () => {
    const e = new PlatformError('Forbidden', '관리자 권한이 필요합니다');
    expect(PlatformError.from(e)).toBe(e);
  });

  it.each([
    ['Command nope not found', 'Command nope not found'],
    [new TypeError('bad'), 'bad'],
    [{ code: 'Db' }, '[object Object]'],
    [{ message: 'no code' }, '[object Object]'],
    [undefined, 'undefined'],
    [null, 'null'],
  ])('turns %o into Internal', (value, message) => {
    const e = PlatformError.from(value);
    expect([e.code, e.message]).toEqual(['Internal', message]);
  });
});

describe('client selection', () => {
  it('uses the preview back end without the desktop bridge and never reaches the shell', async () => {
    expect(isPreview).toBe(true);
    expect(api).not.toBe(nativeApi);
    await expect(api.systemInfo()).resolves.toMatchObject({ runtime: 'browser', user: null });
    await expect(api.settingsGet()).rejects.toMatchObject({ code: 'Unauthorized', message: '로그인이 필요합니다' });
  });

  it('offers one method per command of the table', () => {
    expect(Object.keys(nativeApi)).toHaveLength(54);
  });
});
