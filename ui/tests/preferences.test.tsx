import { cleanup, fireEvent, render, screen, within } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { amount, localTime } from "../src/lib/format";
import { productForm } from "../src/pages/ProductsPage";
import { MainView } from "../src/screens/MainView";
import { appStore, initialFields, type AppFields } from "../src/store/appStore";
import { installBridge, settle, type Call } from "./fakeBridge";
import { dashboard, product, stockIn, stockOut } from "./fixtures";

// The settings' unit and currency symbol as the screens apply them, and stored UTC times as
// they are shown in the process's time zone.

describe("localTime", () => {
  afterEach(() => vi.unstubAllEnvs());

  it.each([
    ["Asia/Shanghai", "2026-03-01 16:00:00", "2026-03-02 00:00:00"],
    ["Asia/Shanghai", "2026-12-15 04:19:07", "2026-12-15 12:19:07"],
    ["America/Los_Angeles", "2026-03-01 16:00:00", "2026-03-01 08:00:00"],
    // The night summer time begins: 02:00 local does not exist, 10:00 UTC is 03:00 PDT.
    ["America/Los_Angeles", "2026-03-08 09:59:59", "2026-03-08 01:59:59"],
    ["America/Los_Angeles", "2026-03-08 10:00:00", "2026-03-08 03:00:00"],
    ["UTC", "2026-03-01 16:00:00", "2026-03-01 16:00:00"],
  ])("in %s shows %s as %s", (zone, utc, local) => {
    vi.stubEnv("TZ", zone);
    expect(localTime(utc)).toBe(local);
    expect(localTime(utc, false)).toBe(local.slice(0, 16));
  });

  it.each(["", "昨天", "2026-03-01", "2026-03-01T16:00:00Z"])(
    "shows %j, which is no stored time, as it is",
    (text) => expect(localTime(text)).toBe(text),
  );
});

describe("amount", () => {
  it.each([
    [1234.5, "¥", "¥1234.50"],
    [25, "元", "元25.00"],
    [-3.456, "US$", "US$-3.46"],
    [0, "", "0.00"],
  ])("%d with %j shows as %s", (value, symbol, text) => expect(amount(value, symbol)).toBe(text));
});

describe("productForm", () => {
  it.each([
    ["件", null, "件"],
    ["", null, "个"],
    ["  ", null, "个"],
    ["件", product({ unit: "" }), "件"],
    ["件", product({ unit: "把" }), "把"],
  ])("with the default unit %j gives %s the unit %s", (unit, editing, shown) =>
    expect(productForm(editing, unit).unit).toBe(shown),
  );
});

describe("the screens with 件 and 元 chosen, in Shanghai", () => {
  let sent: Call[];
  const settings = { auto_lock_minutes: 5, default_unit: "件", currency_symbol: "元" };

  async function showPage(page: AppFields["page"]) {
    sent = installBridge({
      get_settings: () => settings,
      get_dashboard: () => dashboard,
      get_products: () => [product({ buy_price: 12, sell_price: 20.5 })],
      get_suppliers: () => [],
      get_customers: () => [],
      get_stock_in_records: () => [stockIn],
      get_stock_out_records: () => [stockOut],
      create_product: () => product(),
    });
    appStore.setState({ ...initialFields(), view: "main", loading: false, page });
    render(<MainView />);
    await settle();
    await settle();
  }

  beforeEach(() => {
    vi.stubEnv("TZ", "Asia/Shanghai");
    appStore.setState(initialFields());
  });
  afterEach(() => {
    cleanup();
    vi.unstubAllEnvs();
  });

  it("shows every amount of the dashboard with 元", async () => {
    await showPage("dashboard");
    expect(screen.getByText("元1234.50")).toBeTruthy();
    expect(screen.getByText("+5 | 元50.00")).toBeTruthy();
    expect(screen.getByText("-2.5 | 元25.00")).toBeTruthy();
    expect(document.body.textContent).not.toContain("¥");
  });

  it("lists prices with 元 and fills a new product's unit with 件", async () => {
    await showPage("products");
    expect(screen.getByText("元12.00")).toBeTruthy();
    expect(screen.getByText("元20.50")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /新增商品/ }));
    const dialog = within(await screen.findByRole("dialog"));
    expect(dialog.getByLabelText<HTMLInputElement>("单位").value).toBe("件");
    fireEvent.input(dialog.getByLabelText("商品名称 *"), { target: { value: "毛巾" } });
    fireEvent.click(dialog.getByRole("button", { name: "保存" }));
    await settle();
    const created = sent.filter((c) => c.cmd === "create_product").map((c) => c.args);
    expect(created).toEqual([{ product: expect.objectContaining({ name: "毛巾", unit: "件" }) }]);
  });

  it("lists movements at their Shanghai time with 元 amounts and sums", async () => {
    await showPage("stock-in");
    const row = screen.getByText("U盘").closest("tr")!;
    expect(within(row).getByText("2025-03-01 17:00:00")).toBeTruthy();
    expect(within(row).getByText("元10.00")).toBeTruthy();
    expect(within(row).getByText("元50.00")).toBeTruthy();
    expect(screen.getByText("共 1 条 · 数量 5 · 金额 元50.00")).toBeTruthy();
    expect(document.body.textContent).not.toContain("2025-03-01 09:00:00");
  });

  it("previews the stock-out total with 元", async () => {
    await showPage("stock-out");
    expect(screen.getByText("2025-03-01 18:00:00")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: /新增出库/ }));
    const dialog = within(await screen.findByRole("dialog"));
    fireEvent.input(dialog.getByLabelText("数量 *"), { target: { value: "3" } });
    fireEvent.input(dialog.getByLabelText("单价"), { target: { value: "2.5" } });
    expect(dialog.getByText("元7.50")).toBeTruthy();
  });
});
