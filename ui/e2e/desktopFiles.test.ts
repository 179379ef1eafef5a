// What the desktop program carries: the files compiled into the executable
// (the table the C++ build generates from the UI build) are the build's
// desktop list, and none of them holds a module that only the tests or the
// browser preview use. The browser build keeps the preview's back end.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { corvilexBinary } from './harness/desktop';

const build = dirname(corvilexBinary());
const dist = join(build, 'ui-dist');

/** The paths in the executable's table of embedded files, without the leading "/". */
function embeddedFiles(): string[] {
  const table = readFileSync(join(build, 'generated', 'embedded_ui.cpp'), 'utf8');
  return [...table.matchAll(/^ {4}\{"\/([^"]+)", corvilex_embedded_ui_blob \+/gm)].map((m) => m[1]);
}

const lines = (file: string) => readFileSync(join(dist, file), 'utf8').split('\n').filter((l) => l !== '');
/** Built script → the source modules in it (relative to ui/). */
const modules = JSON.parse(readFileSync(join(dist, 'bundle-modules.json'), 'utf8')) as Record<string, string[]>;

const testOnly = (m: string) =>
  /(^|\/)(e2e|testing|bench|integration)\//.test(m) || /\.(test|fixtures|bench)\.tsx?$/.test(m);
const previewOnly = (m: string) => m.startsWith('api/preview/');

describe('the files the desktop program embeds', () => {
  const embedded = embeddedFiles();

  it('are the build’s desktop list: the entry document, its scripts, style sheet and font (whole, and the first screen’s cut)', () => {
    expect(embedded).toEqual(lines('desktop-files.txt'));
    expect(embedded).toContain('index.html');
    expect(embedded.filter((f) => f.endsWith('.css'))).toHaveLength(1);
    expect(embedded.filter((f) => f.endsWith('.woff2')).map((f) => f.replace(/-[\w-]+\.woff2$/, ''))).toEqual([
      'assets/CorvilexFirst',
      'assets/PretendardVariable',
    ]);
  });

  it('hold no module that only the tests or the browser preview use', () => {
    const scripts = embedded.filter((f) => f.endsWith('.js'));
    const carried = scripts.flatMap((f) => modules[f] ?? []);
    expect(carried.length).toBeGreaterThan(100);
    expect(carried.filter((m) => testOnly(m) || previewOnly(m))).toEqual([]);
    // Hooks for test scripts are not in any embedded script either (the engine
    // worker is built on its own, so its modules are not listed).
    for (const f of scripts) {
      expect(readFileSync(join(dist, f), 'utf8'), f).not.toMatch(/corvilexWorkbookProbe|navigator\.webdriver|initialAdminPasswordHash/);
    }
  });

  it('leave out the preview back end, which the browser build keeps', () => {
    const previewScripts = Object.entries(modules)
      .filter(([, ms]) => ms.some((m) => m === 'api/preview/backend.ts'))
      .map(([f]) => f);
    expect(previewScripts).toHaveLength(1);
    expect(readFileSync(join(dist, previewScripts[0]), 'utf8')).toContain('initialAdminPasswordHash');
    expect(embedded).not.toContain(previewScripts[0]);
    // Every other built script is embedded: the desktop leaves out only what the preview alone loads.
    const left = Object.keys(modules).filter((f) => !embedded.includes(f));
    expect(left.every((f) => modules[f].every(previewOnly))).toBe(true);
  });
});
