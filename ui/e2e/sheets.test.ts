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

  it('keeps the library out of the main script: it is a chunk of its own, imported on demand', () => {
    // The files the program embeds are the UI build beside it.
    const dist = join(dirname(corvilexBinary()), 'ui-dist');
    const scripts = readdirSync(join(dist, 'assets')).filter((f) => f.endsWith('.js'));
    const chunk = scripts.find((f) => /exceljs/i.test(f));
    expect(chunk).toBeDefined();
    const html = readFileSync(join(dist, 'index.html'), 'utf8');
    expect(html).not.toContain(chunk!);
    const main = scripts.filter((f) => html.includes(f));
    expect(main).toHaveLength(1);
    const mainText = readFileSync(join(dist, 'assets', main[0]), 'utf8');
    expect(mainText).toMatch(new RegExp(`import\\([^)]*${chunk!.replace(/\./g, '\\.')}`));
    // A text of the library's own sits in the chunk, not in the main script.
    const libraryText = 'Worksheet name already exists';
    expect(readFileSync(join(dist, 'assets', chunk!), 'utf8')).toContain(libraryText);
    expect(mainText).not.toContain(libraryText);
  });

  it('runs under a policy that refuses eval', async () => {
    const result = await app.driver.executeScript<string>(
      "try { new Function('return 1')(); return 'allowed'; } catch (e) { return e.name; }",
    );
    expect(result).toBe('EvalError');
  });

});
