import { writeFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { previewDefine } from './buildSettings.mjs';

/** What the built files hold, written beside them (neither is embedded). */
const desktopFilesName = 'desktop-files.txt';
const bundleModulesName = 'bundle-modules.json';

/** Source files that only the browser preview needs. */
const isPreviewOnly = (module: string) => module.startsWith('api/preview/');

/**
 * Lists the built files the desktop program embeds: every file except the
 * scripts that only the preview back end needs (its own chunk, and chunks
 * only it imports). The browser build keeps them all. Also lists the source
 * modules in each script, for the test that checks what the desktop carries.
 */
function desktopFiles(): Plugin {
  return {
    name: 'corvilex-desktop-files',
    apply: 'build',
    writeBundle(options, bundle) {
      const chunks = Object.values(bundle).flatMap((f) => (f.type === 'chunk' ? [f] : []));
      const modulesOf = new Map(
        chunks.map((c) => [
          c.fileName,
          c.moduleIds.filter((id) => !id.startsWith('\0')).map((id) => relative(__dirname, id).split('\\').join('/')),
        ]),
      );
      const previewOnly = new Set(
        chunks.filter((c) => modulesOf.get(c.fileName)!.length > 0 && modulesOf.get(c.fileName)!.every(isPreviewOnly)).map((c) => c.fileName),
      );
      // A chunk that only preview-only chunks import is preview-only too.
      for (let grew = true; grew; ) {
        grew = false;
        for (const c of chunks) {
          if (previewOnly.has(c.fileName) || c.isEntry) continue;
          const importers = chunks.filter((o) => o.imports.includes(c.fileName) || o.dynamicImports.includes(c.fileName));
          if (importers.length > 0 && importers.every((o) => previewOnly.has(o.fileName))) {
            previewOnly.add(c.fileName);
            grew = true;
          }
        }
      }
      const desktop = Object.keys(bundle).filter((f) => !previewOnly.has(f)).sort();
      const dir = options.dir ?? 'dist';
      writeFileSync(join(dir, desktopFilesName), `${desktop.join('\n')}\n`);
      writeFileSync(join(dir, bundleModulesName), `${JSON.stringify(Object.fromEntries([...modulesOf].sort()), null, 1)}\n`);
    },
  };
}

// The built files are embedded in the host executable; CORVILEX_UI_OUT lets the
// C++ build put them in its own build tree.
export default defineConfig({
  plugins: [react(), desktopFiles()],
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
