import { afterEach, describe, expect, it, vi } from 'vitest';

type Handler = { postMessage(message: unknown): Promise<unknown> };
const g = globalThis as { webkit?: { messageHandlers: Record<string, Handler> } };

afterEach(() => {
  delete g.webkit;
});

async function bridgeWith(answer: (message: unknown) => unknown) {
  const sent: unknown[] = [];
  g.webkit = {
    messageHandlers: {
      corvilex: {
        postMessage: (message) => {
          sent.push(message);
          return Promise.resolve(answer(message));
        },
      },
    },
  };
  vi.resetModules();
  return { bridge: await import('./bridge'), sent };
}

describe('the command bridge', () => {
  it('sends the arguments as JSON text and reads the reply text in the host order', async () => {
    const { bridge, sent } = await bridgeWith(() => '{"ok":true,"value":{"zeta":1,"alpha":{"b":2,"a":1},"10":"x","2":"y"}}');
    const value = await bridge.invoke<Record<string, unknown>>('settings_get', { patch: { b: 1, a: 2 } });
    expect(sent).toEqual([{ command: 'settings_get', args: '{"patch":{"b":1,"a":2}}' }]);
    // Integer-like keys are the only ones an object itself puts first.
    expect(Object.keys(value)).toEqual(['2', '10', 'zeta', 'alpha']);
    expect(Object.keys(value.alpha as object)).toEqual(['b', 'a']);
  });

  it('rejects with the error as sent: the {code, message} object or a plain text', async () => {
    const replies = ['{"ok":false,"error":{"code":"Validation","message":"CASE 는 A 또는 B"}}', '{"ok":false,"error":"Command x not found"}'];
    const { bridge } = await bridgeWith(() => replies.shift());
    const first = await bridge.invoke('runs_delete_case_drafts').catch((e: unknown) => e);
    expect(Object.keys(first as object)).toEqual(['code', 'message']);
    expect(first).toEqual({ code: 'Validation', message: 'CASE 는 A 또는 B' });
    await expect(bridge.invoke('x')).rejects.toBe('Command x not found');
  });

  it('takes a reply object from a stand-in handler as it is', async () => {
    const { bridge } = await bridgeWith(() => ({ ok: true, value: [1, 2] }));
    expect(await bridge.invoke('students_list', {})).toEqual([1, 2]);
  });

  it('joins an answer that crosses in pieces, multi-byte characters and all', async () => {
    const whole = JSON.stringify({ ok: true, value: [{ name: '김"하늘\\', note: '😀 줄\n바꿈' }] });
    const parts = [whole.slice(0, 10), whole.slice(10, 31), whole.slice(31)];
    const { bridge, sent } = await bridgeWith((m) =>
      (m as { piece?: number }).piece === 7 ? parts.shift() : '{"pieces":3,"id":7}',
    );
    expect(await bridge.invoke('students_list', {})).toEqual([{ name: '김"하늘\\', note: '😀 줄\n바꿈' }]);
    expect(sent.slice(1)).toEqual([{ piece: 7 }, { piece: 7 }, { piece: 7 }]);
  });

  it('rejects in Korean when the host has lost the rest of a long answer', async () => {
    const { bridge } = await bridgeWith((m) => ((m as { piece?: number }).piece ? null : '{"pieces":2,"id":1}'));
    await expect(bridge.invoke('students_list', {})).rejects.toBe('호스트의 답을 끝까지 받지 못했습니다. 다시 시도해 주세요');
  });
});
