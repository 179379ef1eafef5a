// Runs the run-page benchmark through Vite's module runner.
// Needs the built program: CORVILEX_BIN=<build/corvilex> xvfb-run -a npm run bench:runpage
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';

const entry = fileURLToPath(new URL('./runPage.ts', import.meta.url));
const { module } = await runnerImport(entry);
await module.main(process.argv.slice(2));
process.exit(0);
