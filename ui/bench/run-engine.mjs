// Runs the TypeScript engine benchmarks through Vite's module runner:
// the quality table by default, the speed table with --speed.
import { fileURLToPath } from 'node:url';
import { runnerImport } from 'vite';

const args = process.argv.slice(2);
if (args.includes('--speed')) {
  const entry = fileURLToPath(new URL('./speed.ts', import.meta.url));
  const { module } = await runnerImport(entry);
  await module.speed(args.filter((a) => a !== '--speed'));
} else {
  const entry = fileURLToPath(new URL('./engine.ts', import.meta.url));
  const { module } = await runnerImport(entry);
  module.main(args);
}
