// Runs one of the window benchmarks through Vite's module runner:
//   node e2e/bench/run.mjs pages|read|roster|runPage|upload [args]
// They drive the built program: CORVILEX_BIN=<build/corvilex> xvfb-run -a npm run bench:roster
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';

const [name, ...args] = process.argv.slice(2);
const entry = fileURLToPath(new URL(`./${name}.ts`, import.meta.url));
if (!name || !existsSync(entry)) {
  console.error('usage: node e2e/bench/run.mjs pages|read|roster|runPage|upload [args]');
  process.exit(2);
}
const { module } = await runnerImport(entry);
await module.main(args);
process.exit(0);
