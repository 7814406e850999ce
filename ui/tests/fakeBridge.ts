// A stand-in for the desktop host's command channel: answers each command from a table of
// handlers with the same JSON envelopes the host sends. A handler signals a backend failure by
// throwing the display text.

export type Handler = (args: Record<string, unknown>) => unknown;
export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

/** The list command each query pages, and the fields its text searches. */
const queried: [string, string, string[]][] = [
  ["query_products", "get_products", ["name", "category"]],
  ["query_suppliers", "get_suppliers", ["name", "contact"]],
  ["query_customers", "get_customers", ["name", "contact"]],
  ["query_stock_in", "get_stock_in_records", ["product_name", "supplier_name", "notes"]],
  ["query_stock_out", "get_stock_out_records", ["product_name", "customer_name", "notes"]],
];

/**
 * Answers the list queries from the list handlers given, as the backend would for these short
 * lists: filtered by the text, in the list's order, windowed, with the count and sums.
 */
function withQueries(handlers: Record<string, Handler>): Record<string, Handler> {
  const all = { ...handlers };
  for (const [query, list, fields] of queried) {
    const read = handlers[list];
    if (!read || all[query]) continue;
    all[query] = async (args) => {
      const q = args.query as { text: string; offset: number; limit: number };
      const rows = (await read({})) as Record<string, string | number | undefined>[];
      const needle = q.text.toLowerCase();
      const found = rows.filter((row) =>
        fields.some((field) =>
          String(row[field] ?? "")
            .toLowerCase()
            .includes(needle),
        ),
      );
      const sum = (key: string) => found.reduce((total, row) => total + Number(row[key] ?? 0), 0);
      return {
        total: found.length,
        ...(query.startsWith("query_stock")
          ? { total_quantity: sum("quantity"), total_amount: sum("total_amount") }
          : {}),
        rows: found.slice(q.offset, q.offset + q.limit),
      };
    };
  }
  return all;
}

export function installBridge(given: Record<string, Handler>): Call[] {
  const handlers = withQueries(given);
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
