// Runs the bridge benchmark through Vite's module runner.
// Needs a built program: CORVILEX_BIN=<build/corvilex> xvfb-run -a npm run bench:bridge [students] [calls]
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';

const entry = fileURLToPath(new URL('./bridge.ts', import.meta.url));
const { module } = await runnerImport(entry);
await module.main(process.argv.slice(2));
process.exit(0);
