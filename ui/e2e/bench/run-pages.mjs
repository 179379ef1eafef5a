// Runs the page-interaction benchmark through Vite's module runner.
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';

const entry = fileURLToPath(new URL('./pages.ts', import.meta.url));
const { module } = await runnerImport(entry);
await module.main(process.argv.slice(2));
process.exit(0);
