// A stand-in for the desktop host's command channel: answers each command from a table of
// handlers with the same JSON envelopes the host sends. A handler signals a backend failure by
// throwing the display text.

export type Handler = (args: Record<string, unknown>) => unknown;
export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

export function installBridge(handlers: Record<string, Handler>): Call[] {
  const calls: Call[] = [];
  window.webkit = {
    messageHandlers: {
      kestrova: {
        async postMessage(message: string) {
          const { cmd, args } = JSON.parse(message) as Call;
          calls.push({ cmd, args });
          const handler = handlers[cmd];
          if (!handler) return JSON.stringify({ error: `no handler for ${cmd}` });
          try {
            return JSON.stringify({ ok: (await handler(args)) ?? null });
          } catch (text) {
            return JSON.stringify({ error: String(text) });
          }
        },
      },
    },
  };
  return calls;
}

/** Lets every pending promise callback and zero-delay timer run. */
export const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
