// Runs the first-screen benchmark through Vite's module runner.
// Needs a built program: CORVILEX_BIN=<build/corvilex> xvfb-run -a npm run bench:firstpaint [runs] [--other <program>]
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';

const entry = fileURLToPath(new URL('./firstPaint.ts', import.meta.url));
const { module } = await runnerImport(entry);
await module.main(process.argv.slice(2));
process.exit(0);
