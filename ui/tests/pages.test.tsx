import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MainView } from "../src/screens/MainView";
import { appStore, initialFields, type AppFields } from "../src/store/appStore";
import type { DashboardStats } from "../src/types";
import { answer, shownQuestion } from "./confirmDialog";
import { installBridge, settle, type Call, type Handler } from "./fakeBridge";
import { dashboard, product, stockOut } from "./fixtures";

let sent: Call[];
const settings = { auto_lock_minutes: 5, default_unit: "个", currency_symbol: "¥" };

async function showPage(page: AppFields["page"], handlers: Record<string, Handler> = {}) {
  sent = installBridge({ get_settings: () => settings, ...handlers });
  appStore.setState({ ...initialFields(), view: "main", loading: false, page });
  render(<MainView />);
  await screen.findByText("Kestrova"); // the frame is up
  await afterPaint();
}

/**
 * Lets the page's loads answer, then flushes the renders and effects they caused, so
 * that no effect of a late paint lands after the next step of a test.
 */
const afterPaint = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 50)));

const commands = () => sent.map((c) => c.cmd);
const setValue = (field: HTMLElement, value: string) =>
  fireEvent.input(field, { target: { value } });

beforeEach(() => appStore.setState(initialFields()));
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("dashboard", () => {
  const showStats = (stats: Partial<DashboardStats>) =>
    showPage("dashboard", {
      get_dashboard: () => ({ ...dashboard, ...stats }),
      get_products: () => [],
    });

  it.each([
    [0, "¥0.00"],
    [1234.5, "¥1234.50"],
  ])("shows a stock value of %d as %s", async (total_stock_value, shown) => {
    await showStats({ total_stock_value });
    expect(screen.getByText(shown)).toBeTruthy();
  });

  it("hides the low-stock warning at 0 and shows the count otherwise", async () => {
    await showStats({ low_stock_count: 0 });
    expect(screen.queryByText(/件商品库存不足/)).toBeNull();
    cleanup();
    await showStats({ low_stock_count: 3 });
    expect(screen.getByText("有 3 件商品库存不足，请及时补货")).toBeTruthy();
  });

  it("lists movements with their sign, quantity as received and amount, or the empty texts", async () => {
    await showStats({ recent_stock_in: [], recent_stock_out: [stockOut] });
    expect(screen.getByText("暂无入库记录")).toBeTruthy();
    expect(screen.getByText("-2.5 | ¥25.00")).toBeTruthy();
    cleanup();
    await showStats({ recent_stock_in: [], recent_stock_out: [] });
    expect(screen.getByText("暂无入库记录")).toBeTruthy();
    expect(screen.getByText("暂无出库记录")).toBeTruthy();
  });

  it("opens the products page from the stock value card", async () => {
    await showStats({});
    fireEvent.click(screen.getByText("库存总值"));
    expect(appStore.getState().page).toBe("products");
    await screen.findByText("商品管理");
  });

  it("keeps showing the loading text while the first read fails", async () => {
    await showPage("dashboard", {
      get_dashboard: () => {
        throw "应用已锁定";
      },
    });
    expect(screen.getByText("加载中...")).toBeTruthy();
    expect(screen.getByRole("alert").textContent).toBe("应用已锁定");
  });
});

describe("products page", () => {
  const rows = () =>
    screen
      .getAllByRole("row")
      .slice(1)
      .map((row) => row.textContent);

  it.each([
    [0, 0, "正常"],
    [5, 0, "正常"],
    [3, 3, "低库存"],
    [2, 3, "低库存"],
    [4, 3, "正常"],
  ])("stock %d with threshold %d is marked %s", async (stock, min_stock, mark) => {
    await showPage("products", { get_products: () => [product({ stock, min_stock })] });
    expect(within(screen.getAllByRole("row")[1]!).getByText(mark)).toBeTruthy();
  });

  it("tells an empty catalogue from a search without matches", async () => {
    await showPage("products", { get_products: () => [] });
    expect(rows()).toEqual(['暂无商品，点击"新增商品"添加']);
    cleanup();
    await showPage("products", { get_products: () => [product({ name: "abc-1" })] });
    // The list is read again once the text has stayed for a moment.
    setValue(screen.getByPlaceholderText("搜索商品..."), "xyz");
    await waitFor(() => expect(rows()).toEqual(["没有匹配的商品"]));
    setValue(screen.getByPlaceholderText("搜索商品..."), "ABC");
    await waitFor(() => expect(rows()[0]).toContain("abc-1"));
  });

  it("deletes only after the confirmation naming the product is accepted, then says so", async () => {
    await showPage("products", {
      get_products: () => [product({ name: "可口可乐 330ml" })],
      // No movements: the product can be deleted.
      get_stock_in_records: () => [],
      get_stock_out_records: () => [],
      delete_product: () => null,
    });
    fireEvent.click(screen.getByRole("button", { name: "删除" }));
    expect(await shownQuestion()).toEqual({
      title: "删除商品",
      question: "确定删除商品「可口可乐 330ml」？",
    });
    await answer("确定删除商品「可口可乐 330ml」？", false);
    expect(commands()).not.toContain("delete_product");
    expect(screen.queryByRole("alertdialog")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "删除" }));
    await answer("确定删除商品「可口可乐 330ml」？", true);
    expect(sent.filter((c) => c.cmd === "delete_product")).toEqual([
      { cmd: "delete_product", args: { id: "p1" } },
    ]);
    expect((await screen.findByTestId("notice")).textContent).toBe(
      "✓ 已删除商品「可口可乐 330ml」",
    );
  });
});

describe("settings page", () => {
  const minutes = () => screen.getByLabelText<HTMLInputElement>("自动锁定时间（分钟）");

  it.each([
    ["0", "5"],
    ["", "5"],
    ["7.9", "7"],
    ["90", "90"],
  ])("reads %j typed into the minutes as %s", async (typed, shown) => {
    await showPage("settings", { save_settings: () => null });
    setValue(minutes(), typed);
    expect(minutes().value).toBe(shown);
    fireEvent.click(screen.getByRole("button", { name: "保存设置" }));
    await settle();
    expect(sent.find((c) => c.cmd === "save_settings")?.args).toEqual({
      settings: { ...settings, auto_lock_minutes: Number(shown) },
    });
  });

  it("replaces what was typed before the stored settings arrive", async () => {
    let answer: (value: unknown) => void = () => {};
    await showPage("settings", { get_settings: () => new Promise((r) => (answer = r)) });
    setValue(screen.getByLabelText("默认计量单位"), "箱");
    answer({ auto_lock_minutes: 10, default_unit: "件", currency_symbol: "$" });
    await afterPaint();
    expect(screen.getByLabelText<HTMLInputElement>("默认计量单位").value).toBe("件");
    expect(minutes().value).toBe("10");
  });

  it("reads 已保存 for two seconds after the first of two saves", async () => {
    await showPage("settings", { save_settings: () => null });
    vi.useFakeTimers();
    const save = async () => {
      fireEvent.click(screen.getByRole("button", { name: /保存设置|已保存/ }));
      await vi.advanceTimersByTimeAsync(0);
    };
    await save();
    expect(screen.getByText("✓ 已保存")).toBeTruthy();
    await vi.advanceTimersByTimeAsync(1000);
    await save();
    await vi.advanceTimersByTimeAsync(999);
    expect(screen.getByText("✓ 已保存")).toBeTruthy();
    await vi.advanceTimersByTimeAsync(1);
    expect(screen.getByText("保存设置")).toBeTruthy();
  });

  it("keeps the label and the edits when the save is refused", async () => {
    await showPage("settings", {
      save_settings: () => {
        throw "保存失败";
      },
    });
    setValue(screen.getByLabelText("货币符号"), "$");
    fireEvent.click(screen.getByRole("button", { name: "保存设置" }));
    await settle();
    expect(screen.getByText("保存设置")).toBeTruthy();
    expect(screen.getByRole("alert").textContent).toBe("保存失败");
    expect(screen.getByLabelText<HTMLInputElement>("货币符号").value).toBe("$");
  });

  it("wipes only after the confirmation and the master password the backend accepts", async () => {
    await showPage("settings", {
      wipe_all_data: () => null,
      verify_master_password: (args) => args.password === "secret-123",
    });
    const wipe = () => fireEvent.click(screen.getByRole("button", { name: "清除所有数据" }));
    const first = "⚠️ 确定要清除所有数据吗？此操作不可恢复！";
    const second = "请输入主密码以确认清除全部数据。";
    // Cancelled at the first question, then at the password.
    wipe();
    await answer(first, false);
    wipe();
    await answer(first, true);
    expect((await shownQuestion()).title).toBe("清除所有数据");
    await answer(second, false);
    expect(commands()).not.toContain("verify_master_password");
    // A wrong password keeps the dialog, empties the field and says why.
    wipe();
    await answer(first, true);
    await answer(second, true, "wrong");
    const dialog = screen.getByRole("alertdialog");
    expect(within(dialog).getByText("主密码错误，请重新输入")).toBeTruthy();
    expect(within(dialog).getByLabelText<HTMLInputElement>("主密码").value).toBe("");
    expect(commands()).not.toContain("wipe_all_data");
    // The right one wipes.
    await answer(second, true, "secret-123");
    expect(sent.filter((c) => c.cmd === "verify_master_password").map((c) => c.args)).toEqual([
      { password: "wrong" },
      { password: "secret-123" },
    ]);
    expect(commands().at(-1)).toBe("wipe_all_data");
    expect(appStore.getState().view).toBe("setup");
  });

  it("shows an export failure in the error box", async () => {
    await showPage("settings", {
      export_data: () => {
        throw "导出失败";
      },
    });
    fireEvent.click(screen.getByRole("button", { name: "导出数据" }));
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("导出失败");
  });
});
