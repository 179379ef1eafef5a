import { defineConfig } from 'vitest/config';
import { previewDefine } from './buildSettings.mjs';

// Unit tests: pure logic, plus workbooks written and read back in Node.
export default defineConfig({
  // The preview back end reads its build settings as in a real build.
  define: previewDefine(),
  test: {
    include: ['**/*.test.{ts,tsx}'],
    exclude: ['node_modules/**', 'dist/**', 'e2e/**', 'integration/**'],
    environment: 'node',
    // Workbook and hashing tests share the machine with the C++ build and the
    // other suites; a generous limit keeps a slow moment from failing them.
    testTimeout: 30_000,
    hookTimeout: 30_000,
  },
});
