import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Desktop } from './harness/desktop';

describe('the desktop window', () => {
  let app: Desktop;
  beforeAll(async () => {
    app = await Desktop.start();
  });
  afterAll(async () => {
    await app?.quit();
  });

  it('shows the embedded page with its title', async () => {
    expect(await app.driver.getTitle()).toBe('Corvilex');
    await app.waitForText('Corvilex');
  });

  it('answers an unknown command with the not-found text', async () => {
    expect(await app.invoke('no_such_command')).toEqual({ ok: false, error: 'Command no_such_command not found' });
  });
});
