import { afterAll, beforeAll, describe, it } from 'vitest';
import { Desktop } from './harness/desktop';
import { FrameProbe } from './harness/frames';
describe('probe idle', () => {
  let app: Desktop;
  beforeAll(async () => { app = await Desktop.start(); });
  afterAll(async () => { await app?.quit(); });
  it('idle', async () => {
    for (let i = 0; i < 4; i++) {
      const probe = await FrameProbe.start(app.driver);
      await app.driver.executeAsyncScript('const done = arguments[0]; setTimeout(done, 2000)');
      console.log('idle 2s', JSON.stringify(await probe.stop()));
      const p2 = await FrameProbe.start(app.driver);
      await app.driver.executeScript('const end = performance.now() + 300; while (performance.now() < end) {}');
      console.log('busy', JSON.stringify(await p2.stop()));
    }
  });
});
