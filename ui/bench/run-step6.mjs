// Runs the adjustment-page benchmark through Vite's module runner.
// Needs a built program: CORVILEX_BIN=<build/corvilex> xvfb-run -a npm run bench:step6 [repeats] [sizes…]
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';

const entry = fileURLToPath(new URL('./step6.ts', import.meta.url));
const { module } = await runnerImport(entry);
await module.main(process.argv.slice(2));
process.exit(0);
