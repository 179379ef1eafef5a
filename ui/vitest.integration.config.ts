import { defineConfig } from 'vitest/config';

// Host integration tests: the page's logic and command client run in Node and
// call the real program's host through its window's bridge, without touching
// the screen. They need the same display as the end-to-end tests; their state
// is built once per file, so no test is retried (Desktop.start may retry the
// window's start, and says so).
export default defineConfig({
  test: {
    include: ['integration/**/*.test.{ts,tsx}'],
    environment: 'node',
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    reporters: ['default', './e2e/harness/retries.ts'],
  },
});
