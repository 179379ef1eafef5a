import { writeFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { previewDefine } from './buildSettings.mjs';
import { firstScreenFont, fullFontFile } from './buildFonts.mjs';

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

const fontsModule = 'virtual:corvilex-fonts';

/**
 * The interface font's files for platform/fonts.ts: the whole font and, in a
 * build, the first screen's cut of it (buildFonts.mjs), which the entry
 * document preloads so that it comes in while the main script loads. The dev
 * server serves the whole font only.
 */
function interfaceFonts(): Plugin {
  let building = false;
  return {
    name: 'corvilex-fonts',
    configResolved(config) {
      building = config.command === 'build';
    },
    resolveId(id) {
      return id === fontsModule ? `\0${fontsModule}` : null;
    },
    load(id) {
      if (id !== `\0${fontsModule}`) return null;
      const full = `import fullUrl from ${JSON.stringify(`${fullFontFile}?url`)};`;
      if (!building) return `${full}\nexport const fonts = { fullUrl, first: null };\n`;
      const cut = firstScreenFont();
      return [
        full,
        `import firstUrl from ${JSON.stringify(`${cut.file}?url`)};`,
        `export const fonts = { fullUrl, first: { url: firstUrl, range: ${JSON.stringify(cut.firstRange)}, restRange: ${JSON.stringify(cut.restRange)}, fullRange: ${JSON.stringify(cut.fullRange)} } };`,
        '',
      ].join('\n');
    },
    transformIndexHtml: {
      order: 'post',
      handler(_html, ctx) {
        const cut = Object.keys(ctx.bundle ?? {}).find((f) => /(^|\/)CorvilexFirst-[^/]*\.woff2$/.test(f));
        if (!cut) return [];
        return [
          {
            tag: 'link',
            attrs: { rel: 'preload', href: `/${cut}`, as: 'font', type: 'font/woff2', crossorigin: '' },
            injectTo: 'head-prepend',
          },
        ];
      },
    },
  };
}

// The built files are embedded in the host executable; CORVILEX_UI_OUT lets the
// C++ build put them in its own build tree.
export default defineConfig({
  plugins: [react(), interfaceFonts(), desktopFiles()],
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
