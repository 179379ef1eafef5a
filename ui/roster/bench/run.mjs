// Runs the roster import and upload benchmark through Vite's module runner.
// Needs the built program: CORVILEX_BIN=<build/corvilex> xvfb-run -a npm run bench:roster
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';

const entry = fileURLToPath(new URL('./roster.ts', import.meta.url));
const { module } = await runnerImport(entry);
await module.main(process.argv.slice(2));
process.exit(0);
