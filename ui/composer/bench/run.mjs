// Runs the composer benchmark through Vite's module runner.
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';

const entry = fileURLToPath(new URL('./classBench.ts', import.meta.url));
const { module } = await runnerImport(entry);
module.main();
