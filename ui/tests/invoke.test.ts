import { afterEach, describe, expect, it } from "vitest";
import { invokeCommand } from "../src/commands/invoke";

function bridgeAnswering(postMessage: (message: string) => Promise<unknown>) {
  const sent: string[] = [];
  window.webkit = {
    messageHandlers: {
      kestrova: {
        postMessage: (message: string) => {
          sent.push(message);
          return postMessage(message);
        },
      },
    },
  };
  return sent;
}

afterEach(() => {
  delete window.webkit;
});

describe("invokeCommand", () => {
  it("posts the command name and its arguments as one JSON text", async () => {
    const sent = bridgeAnswering(async () => '{"ok":null}');
    await invokeCommand("delete_product", { id: "p1" });
    await invokeCommand("lock");
    expect(sent.map((m) => JSON.parse(m) as unknown)).toEqual([
      { cmd: "delete_product", args: { id: "p1" } },
      { cmd: "lock", args: {} },
    ]);
  });

  it.each([
    ["a list", '{"ok":[{"id":"p1"}]}', [{ id: "p1" }]],
    ["false", '{"ok":false}', false],
    ["null", '{"ok":null}', null],
    ["a JSON text", '{"ok":"{\\n  \\"version\\": \\"1.0.0\\"\\n}"}', '{\n  "version": "1.0.0"\n}'],
  ])("resolves with the result of an ok envelope holding %s", async (_, answer, result) => {
    bridgeAnswering(async () => answer);
    await expect(invokeCommand("get_products")).resolves.toEqual(result);
  });

  it.each([
    [
      "an error envelope",
      async () => '{"error":"库存不足: 库存不足，当前: 3, 需出: 5"}',
      "库存不足: 库存不足，当前: 3, 需出: 5",
    ],
    [
      "a WebKit Error object",
      async () => {
        throw new Error("The operation is insecure.");
      },
      "The operation is insecure.",
    ],
    [
      "a rejection with a plain value",
      async () => {
        throw 42;
      },
      "42",
    ],
    ["an answer that is no envelope", async () => "[]", "无法识别的应答: []"],
  ])("rejects with a plain string for %s", async (_, answer, text) => {
    bridgeAnswering(answer);
    const failure = await invokeCommand("create_stock_out").catch((reason: unknown) => reason);
    expect(failure).toBe(text);
  });

  it("rejects with a text when the host bridge is missing", async () => {
    await expect(invokeCommand("get_products")).rejects.toBe("无法连接到应用后端");
  });
});
