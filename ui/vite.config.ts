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
  // Workers are module workers; the workbook worker loads the workbook library as its own chunk.
  worker: { format: 'es' },
  build: {
    outDir: process.env.CORVILEX_UI_OUT ?? 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    sourcemap: false,
  },
});
