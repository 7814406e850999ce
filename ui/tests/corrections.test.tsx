import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { reversalRefused, stockAfterReversal } from "../src/lib/corrections";
import { MainView } from "../src/screens/MainView";
import { appStore, initialFields, type AppFields } from "../src/store/appStore";
import { installBridge, settle, type Call, type Handler } from "./fakeBridge";
import { dashboard, product, stockIn, stockOut } from "./fixtures";
import { answer } from "./confirmDialog";

describe("stock after a reversal", () => {
  it.each([
    ["in", 10, 4, 6, false],
    ["in", 3, 5, -2, true],
    ["out", 10, 2.5, 12.5, false],
    ["out", 0.3, 0.1, 0.4, false],
    ["in", 0.3, 0.1, 0.2, false],
    ["in", 5, 5, 0, false],
  ] as const)(
    "%s: stock %d, quantity %d gives %d (refused: %s)",
    (kind, stock, quantity, after, refused) => {
      expect(stockAfterReversal(kind, stock, quantity)).toBe(after);
      expect(reversalRefused(kind, stock, quantity)).toBe(refused);
    },
  );
});

let sent: Call[];
const settings = { auto_lock_minutes: 5, default_unit: "个", currency_symbol: "¥" };
const afterPaint = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 50)));

async function showPage(page: AppFields["page"], handlers: Record<string, Handler>) {
  sent = installBridge({ get_settings: () => settings, ...handlers });
  appStore.setState({ ...initialFields(), view: "main", loading: false, page });
  render(<MainView />);
  await screen.findByText("Kestrova");
  await afterPaint();
}
const sentOf = (cmd: string) => sent.filter((c) => c.cmd === cmd).map((c) => c.args);

beforeEach(() => appStore.setState(initialFields()));
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const reversed = {
  ...stockOut,
  id: "o0",
  reversal: { id: "r1", reason: "客户退单", created_at: "2025-03-02 08:00:00" },
};

describe("stock-out page corrections", () => {
  it("dims a reversed sale with its reason on hover and reverses another with a reason", async () => {
    await showPage("stock-out", {
      get_stock_out_records: () => [{ ...stockOut, reversal: null }, reversed],
      get_product: () => product({ stock: 10 }),
      reverse_stock_out: () => ({ id: "r2" }),
    });
    const mark = screen.getByText("已冲销");
    expect(mark.getAttribute("title")).toBe("冲销原因：客户退单\n冲销时间：2025-03-02 08:00:00");
    const actions = screen.getAllByRole("button", { name: "冲销" });
    expect(actions).toHaveLength(1); // only the row not yet reversed

    fireEvent.click(actions[0]!);
    const dialog = await screen.findByRole("dialog", { name: "冲销出库记录" });
    await waitFor(() => expect(dialog.textContent).toContain("冲销后库存: 10 → 12.5 个"));
    fireEvent.click(screen.getByRole("button", { name: "确认冲销" }));
    await settle();
    expect(screen.getByText("请填写冲销原因")).toBeTruthy();
    expect(sentOf("reverse_stock_out")).toEqual([]);

    fireEvent.input(screen.getByLabelText("冲销原因 *"), { target: { value: "数量录错" } });
    fireEvent.click(screen.getByRole("button", { name: "确认冲销" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(sentOf("reverse_stock_out")).toEqual([
      { reversal: { movement_id: "o1", reason: "数量录错" } },
    ]);
  });

  it("refuses on the page a purchase whose reversal would leave the stock below 0", async () => {
    await showPage("stock-in", {
      get_stock_in_records: () => [{ ...stockIn, quantity: 5, reversal: null }],
      get_product: () => product({ stock: 3 }),
      reverse_stock_in: () => ({ id: "r2" }),
    });
    fireEvent.click(screen.getByRole("button", { name: "冲销" }));
    const dialog = await screen.findByRole("dialog", { name: "冲销入库记录" });
    await waitFor(() => expect(dialog.textContent).toContain("库存不足，不能冲销"));
    fireEvent.input(screen.getByLabelText("冲销原因 *"), { target: { value: "x" } });
    fireEvent.click(screen.getByRole("button", { name: "确认冲销" }));
    await settle();
    expect(sentOf("reverse_stock_in")).toEqual([]);
  });

  it("reads the stock of the movement's own product when two products share its name", async () => {
    const twins = [product({ id: "p2", stock: 50 }), product({ stock: 2 })];
    await showPage("stock-out", {
      get_stock_out_records: () => [{ ...stockOut, quantity: 1, reversal: null }],
      get_products: () => twins,
      get_product: ({ id }) => {
        const found = twins.find((p) => p.id === id);
        if (!found) throw `未找到记录: ${String(id)}`;
        return found;
      },
    });
    fireEvent.click(screen.getByRole("button", { name: "冲销" }));
    const dialog = await screen.findByRole("dialog", { name: "冲销出库记录" });
    await waitFor(() => expect(dialog.textContent).toContain("冲销后库存: 2 → 3 个"));
    expect(sentOf("get_product")).toEqual([{ id: "p1" }]);
    expect(sentOf("query_products")).toEqual([]);
  });

  it("says so when the movement's product cannot be read", async () => {
    await showPage("stock-in", {
      get_stock_in_records: () => [{ ...stockIn, reversal: null }],
      get_product: ({ id }) => {
        throw `未找到记录: ${String(id)}`;
      },
    });
    fireEvent.click(screen.getByRole("button", { name: "冲销" }));
    const dialog = await screen.findByRole("dialog", { name: "冲销入库记录" });
    await waitFor(() => expect(dialog.textContent).toContain("无法读取该商品的当前库存"));
  });
});

describe("retiring products", () => {
  it("offers retiring instead of deleting a product with movements", async () => {
    await showPage("products", {
      get_products: () => [product()],
      get_stock_in_records: () => [stockIn],
      get_stock_out_records: () => [stockOut],
      delete_product: () => null,
      set_product_retired: () => null,
    });
    fireEvent.click(screen.getByRole("button", { name: "删除" }));
    // The movements are counted first: the offer comes instead of the delete question.
    const dialog = await screen.findByRole("dialog", { name: "不能删除该商品" });
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(dialog.textContent).toContain("“U盘”已有 2 条入库或出库记录");
    expect(dialog.textContent).not.toContain("FOREIGN KEY");
    fireEvent.click(screen.getByRole("button", { name: "停用商品" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(sentOf("set_product_retired")).toEqual([{ retirement: { id: "p1", retired: true } }]);
    expect(sentOf("delete_product")).toEqual([]);
  });

  it("asks the delete question of a product without movements, after counting them", async () => {
    await showPage("products", {
      get_products: () => [product()],
      get_stock_in_records: () => [],
      get_stock_out_records: () => [],
      delete_product: () => null,
    });
    fireEvent.click(screen.getByRole("button", { name: "删除" }));
    await answer("确定删除商品「U盘」？", true);
    const counted = (cmd: string) => sentOf(cmd).map((a) => (a.query as { limit: number }).limit);
    expect([counted("query_stock_in"), counted("query_stock_out")]).toEqual([[0], [0]]);
    expect(sentOf("delete_product")).toEqual([{ id: "p1" }]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("asks nothing and deletes nothing when the movements cannot be counted", async () => {
    await showPage("products", {
      get_products: () => [product()],
      get_stock_in_records: () => {
        throw "数据库已锁定";
      },
      get_stock_out_records: () => [],
      delete_product: () => null,
    });
    fireEvent.click(screen.getByRole("button", { name: "删除" }));
    await waitFor(() => expect(screen.getByRole("alert").textContent).toContain("数据库已锁定"));
    await settle();
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(sentOf("delete_product")).toEqual([]);
  });

  it("asks for retired products only with 显示已停用, and marks them", async () => {
    await showPage("products", {
      get_products: () => [product({ retired: true })],
      set_product_retired: () => null,
    });
    const shown = () =>
      sentOf("query_products").map((a) => (a.query as { show_retired?: boolean }).show_retired);
    expect(shown().every((s) => s === undefined)).toBe(true);
    fireEvent.click(screen.getByLabelText("显示已停用"));
    await afterPaint();
    expect(shown().at(-1)).toBe(true);
    expect(screen.getByText("已停用")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "启用" }));
    await settle();
    expect(sentOf("set_product_retired")).toEqual([{ retirement: { id: "p1", retired: false } }]);
  });
});

describe("dashboard", () => {
  it("marks reversed movements in the recent lists", async () => {
    await showPage("dashboard", {
      get_dashboard: () => dashboard,
      get_reversals: () => [
        {
          id: "r1",
          kind: "out",
          movement_id: "o1",
          reason: "退货",
          created_at: "2025-03-02 08:00:00",
        },
      ],
    });
    await waitFor(() => expect(screen.getAllByText("已冲销")).toHaveLength(1));
    expect(screen.getByText("已冲销").getAttribute("title")).toContain("退货");
  });
});
