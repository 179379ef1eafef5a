// The spreadsheet library in the real window: fetched only on the first
// workbook operation, and working under the page's content security policy
// (no 'unsafe-eval').
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { corvilexBinary, Desktop } from './harness/desktop';

describe('workbooks in the desktop window', () => {
  let app: Desktop;
  beforeAll(async () => {
    app = await Desktop.start();
  });
  afterAll(async () => {
    await app?.quit();
  });

  it('keeps the library out of the main script: chunks of their own, imported on demand', () => {
    // The files the program embeds are the UI build beside it. The page and
    // the reading worker each import their own copy when first needed.
    const dist = join(dirname(corvilexBinary()), 'ui-dist');
    const scripts = readdirSync(join(dist, 'assets')).filter((f) => f.endsWith('.js'));
    const text = (f: string) => readFileSync(join(dist, 'assets', f), 'utf8');
    const chunks = scripts.filter((f) => /exceljs/i.test(f));
    expect(chunks.length).toBeGreaterThan(0);
    const html = readFileSync(join(dist, 'index.html'), 'utf8');
    const main = scripts.filter((f) => html.includes(f));
    expect(main).toHaveLength(1);
    // A text of the library's own sits in the chunks, not in the main script.
    const libraryText = 'Worksheet name already exists';
    expect(text(main[0])).not.toContain(libraryText);
    for (const chunk of chunks) {
      expect(html).not.toContain(chunk);
      expect(text(chunk)).toContain(libraryText);
      const dynamic = new RegExp(`import\\(\\s*[\`'"]\\./${chunk.replace(/\./g, '\\.')}`);
      expect(scripts.filter((f) => f !== chunk && dynamic.test(text(f)))).not.toHaveLength(0);
      // Nothing imports it statically.
      expect(scripts.filter((f) => new RegExp(`from\\s*[\`'"]\\./${chunk.replace(/\./g, '\\.')}`).test(text(f)))).toEqual([]);
    }
  });

  it('runs under a policy that refuses eval', async () => {
    const result = await app.driver.executeScript<string>(
      "try { new Function('return 1')(); return 'allowed'; } catch (e) { return e.name; }",
    );
    expect(result).toBe('EvalError');
  });

});
