import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Desktop } from './harness/desktop';

// The first run of a new installation in the real program: the default
// administrator, the first password, signing out and in, the must-change rule,
// and a start-up error when the key file is not this machine's.
describe('accounts in the desktop program', () => {
  let app: Desktop;
  let home = '';
  beforeAll(async () => {
    app = await Desktop.start();
    home = app.dataHome;
  });
  afterAll(async () => {
    await app?.quit();
    // Restarted programs share the first one's folder without owning it.
    if (home) rmSync(home, { recursive: true, force: true });
  });

  it('starts in its first run and sets the first password once', async () => {
    const info = await app.invoke('auth_recovery_info');
    expect(info.ok).toBe(true);
    const value = (info as { value: Record<string, unknown> }).value;
    expect(value.firstRun).toBe(true);
    expect(value.multiUser).toBe(false);
    expect(value.installId).toMatch(/^[ABCDEFGHJKLMNPQRSTUVWXYZ2-9]{8}$/);

    expect(await app.invoke('auth_setup_password', { new: 'school-2026', hint: '  학교 이름  ' })).toEqual({
      ok: true,
      value: { id: 1, username: 'admin', displayName: '관리자', role: 'ADMIN', mustChangePw: false },
    });
    expect(await app.invoke('auth_setup_password', { new: 'school-2027', hint: null })).toEqual({
      ok: false,
      error: {
        code: 'Forbidden',
        message: "이미 비밀번호가 설정돼 있습니다. 로그인하거나 '비밀번호를 잊으셨나요?' 를 이용하세요",
      },
    });
  });

  it('creates an account that must change its password before anything else', async () => {
    const created = await app.invoke('users_create', {
      req: { username: 'teacher', password: 'first-pass', displayName: null, role: 'USER' },
    });
    expect(created.ok).toBe(true);
    expect(JSON.stringify(created)).not.toContain('argon2');
    expect(await app.invoke('auth_logout')).toEqual({ ok: true, value: null });

    const signedIn = await app.invoke('auth_login', { username: ' teacher ', password: 'first-pass' });
    expect(signedIn).toMatchObject({ ok: true, value: { username: 'teacher', mustChangePw: true } });
    const refused = await app.invoke('kv_list', { prefix: 'ui.' });
    expect(refused).toMatchObject({ ok: false, error: { code: 'Forbidden' } });
    expect(
      await app.invoke('auth_change_password', { current: 'first-pass', new: 'second-pass', hint: null }),
    ).toEqual({ ok: true, value: null });
    expect(await app.invoke('kv_list', { prefix: 'ui.' })).toEqual({ ok: true, value: [] });
    expect(await app.invoke('users_list')).toEqual({
      ok: false,
      error: { code: 'Forbidden', message: '관리자 권한이 필요합니다' },
    });
  });

  it('keeps the accounts across a restart, signed out', async () => {
    app = await app.restart();
    expect(await app.invoke('auth_me')).toEqual({ ok: true, value: null });
    const info = await app.invoke('auth_recovery_info');
    expect(info).toMatchObject({ ok: true, value: { firstRun: false, hint: '학교 이름', multiUser: true } });
    expect(await app.invoke('auth_login', { username: 'admin', password: 'school-2026' })).toMatchObject({
      ok: true,
      value: { username: 'admin' },
    });
  });

  it('shows the start-up error when the key file is not this machine\'s', async () => {
    await app.invoke('auth_logout');
    writeFileSync(join(app.dataDir, 'dbkey.bin'), 'not a sealed key');
    app = await app.restart();
    const sys = await app.invoke('system_info');
    expect(sys).toMatchObject({ ok: false, error: { code: 'Internal' } });
    expect((sys as { error: { message: string } }).error.message).toMatch(/^플랫폼 초기화 실패: DPAPI unprotect 실패/);
    const other = await app.invoke('auth_me');
    expect(other.ok).toBe(false);
    expect(typeof (other as { error: unknown }).error).toBe('string');
  });
});
