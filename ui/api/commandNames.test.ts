// The client sends exactly the commands the host's command table answers:
// a misspelt or forgotten name would only show as "Command … not found" at run time.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';

const commandsDir = join(__dirname, '..', '..', 'host', 'src', 'commands');

function hostCommandNames(): string[] {
  const names: string[] = [];
  for (const file of readdirSync(commandsDir).filter((f) => f.endsWith('.cpp'))) {
    const text = readFileSync(join(commandsDir, file), 'utf8');
    for (const m of text.matchAll(/table\.add(?:_raw|_text)?\(\s*"([a-z_]+)"/g)) names.push(m[1]);
  }
  return names.sort();
}

type Handler = { postMessage(message: unknown): Promise<unknown> };
const g = globalThis as { webkit?: { messageHandlers: Record<string, Handler> } };

afterEach(() => {
  delete g.webkit;
});

describe('command names', () => {
  it('every client method calls a command of the host table, and every command has one', async () => {
    const sent: string[] = [];
    const record: Handler = {
      postMessage: (message) => {
        sent.push((message as { command: string }).command);
        return Promise.resolve({ ok: true, value: null });
      },
    };
    g.webkit = { messageHandlers: { corvilex: record, corvilexShell: record } };
    // Loaded with the bridge present, as inside the window.
    vi.resetModules();
    const { nativeApi } = await import('./client');
    const { openFolder } = await import('./files');
    const dummy = [1, 1, 'A', 'x'];
    for (const method of Object.values(nativeApi) as Array<(...a: unknown[]) => Promise<unknown>>) {
      await method(...dummy).catch(() => undefined);
    }
    await openFolder('/tmp').catch(() => undefined);

    const host = hostCommandNames();
    expect(host.length).toBeGreaterThan(50);
    expect(new Set(host).size).toBe(host.length);
    expect([...new Set(sent)].sort()).toEqual(host);
  });
});
