/**
 * Reports every retried end-to-end test in the run's output, with what the
 * failed attempt threw, so a retry that hides a real fault is seen.
 */
import type { Reporter, TestCase } from 'vitest/node';

export default class RetryReporter implements Reporter {
  onTestCaseResult(test: TestCase): void {
    const retries = test.diagnostic()?.retryCount ?? 0;
    if (retries === 0) return;
    const result = test.result();
    const errors = (result.errors ?? []).map((e) => e.message.split('\n')[0]);
    const lines = [
      `[retry] ${test.module.relativeModuleId} > ${test.fullName}: retried ${retries}×, ${result.state}`,
      ...errors.map((message) => `[retry]   failed attempt: ${message}`),
    ];
    process.stdout.write(`\n${lines.join('\n')}\n`);
  }
}
