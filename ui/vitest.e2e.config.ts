import { defineConfig } from 'vitest/config';

// End-to-end tests: the real program under Xvfb (WebKitWebDriver) and pages in
// headless Chromium. Run one file at a time: they share the display and ports.
//
// No test is retried by default: most suites build their state once and change
// it test by test, so a second attempt would run on what the first one left.
// What may be retried: starting the window (Desktop.start tries twice), and
// suites whose every test starts its own window (they ask for `retry` themselves).
// Every retry is printed in the run's output.
export default defineConfig({
  test: {
    include: ['e2e/**/*.test.{ts,tsx}'],
    environment: 'node',
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    reporters: ['default', './e2e/harness/retries.ts'],
  },
});
