// The window keeps painting: the frame-gap probe in the real window, first
// against the page holding itself (which it must see), then while the host
// answers long commands.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { Desktop } from './harness/desktop';
import { FrameProbe } from './harness/frames';

const PASSWORD = 'Paint!2027';

describe('the window paints', () => {
  let app: Desktop;
  beforeAll(async () => {
    app = await Desktop.start();
    await app.driver.manage().setTimeouts({ pageLoad: 20_000, script: 30_000 });
    expect(await app.invoke('auth_setup_password', { new: PASSWORD, hint: null })).toMatchObject({ ok: true });
  });
  afterAll(async () => {
    await app?.quit();
  });

  it('the probe sees a page that holds itself for 400 ms', async () => {
    const probe = await FrameProbe.start(app.driver);
    await app.driver.executeScript('const end = performance.now() + 400; while (performance.now() < end) {}');
    const gaps = await probe.stop();
    expect(gaps.longestFrameGapMs).toBeGreaterThanOrEqual(400);
    expect(gaps.longestTimerGapMs).toBeGreaterThanOrEqual(400);
  });
});
