import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { previewDefine } from './buildSettings.mjs';

// The built files are embedded in the host executable; CORVILEX_UI_OUT lets the
// C++ build put them in its own build tree.
export default defineConfig({
  plugins: [react()],
  base: '/',
  // The browser preview's build settings (the first password only as a hash).
  define: previewDefine(),
  build: {
    outDir: process.env.CORVILEX_UI_OUT ?? 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    sourcemap: false,
    // One style sheet for every page, in the order the pages had it before
    // they became lazily loaded chunks.
    cssCodeSplit: false,
  },
  // Workers are modules, so that a worker can load its own chunks too.
  worker: { format: 'es' },
});
