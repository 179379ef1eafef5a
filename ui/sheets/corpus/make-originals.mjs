// Writes the corpus's two originals (see originals.ts) through Vite's module runner.
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';

const entry = fileURLToPath(new URL('./originals.ts', import.meta.url));
const { module } = await runnerImport(entry);
await module.main();
process.exit(0);
