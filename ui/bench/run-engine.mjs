// Runs the TypeScript engine benchmark through Vite's module runner.
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';

const entry = fileURLToPath(new URL('./engine.ts', import.meta.url));
const { module } = await runnerImport(entry);
module.main(process.argv.slice(2));
