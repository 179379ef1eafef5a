import { defineConfig } from 'vitest/config';

// End-to-end tests: the real program under Xvfb (WebKitWebDriver) and pages in
// headless Chromium. Run one file at a time: they share the display and ports.
export default defineConfig({
  test: {
    include: ['e2e/**/*.test.{ts,tsx}'],
    environment: 'node',
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    // A real window on a busy machine now and then misses a deadline; one more
    // try tells that apart from a real fault, which fails twice.
    retry: 1,
  },
});
