import { defineConfig } from 'vitest/config';

// Unit tests: pure logic, plus workbooks written and read back in Node.
export default defineConfig({
  test: {
    include: ['**/*.test.{ts,tsx}'],
    exclude: ['node_modules/**', 'dist/**', 'e2e/**'],
    environment: 'node',
  },
});
