import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/preact";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { messages } from "../src/lib/validate";
import { AppRoot } from "../src/screens/AppRoot";
import { passwordRule } from "../src/screens/EntryScreen";
import { MainView } from "../src/screens/MainView";
import { Notice, noticeDuration } from "../src/screens/Notice";
import { appStore, initialFields, type AppFields } from "../src/store/appStore";
import { installBridge, settle, type Call, type Handler } from "./fakeBridge";
import { dashboard, product } from "./fixtures";

const settings = { auto_lock_minutes: 5, default_unit: "个", currency_symbol: "¥" };
let sent: Call[];

async function showPage(page: AppFields["page"], handlers: Record<string, Handler> = {}) {
  sent = installBridge({
    get_settings: () => settings,
    get_dashboard: () => dashboard,
    get_products: () => [product({ name: "可口可乐 330ml" })],
    create_product: () => product(),
    create_stock_in: () => null,
    ...handlers,
  });
  appStore.setState({ ...initialFields(), view: "main", loading: false, page });
  render(<MainView />);
  await screen.findByText("Kestrova");
  await act(() => new Promise<void>((resolve) => setTimeout(resolve, 50)));
}

const setValue = (field: HTMLElement, value: string) =>
  fireEvent.input(field, { target: { value } });
const sentArgs = (cmd: string) => sent.filter((c) => c.cmd === cmd).map((c) => c.args);
const key = (k: string, shiftKey = false) =>
  fireEvent.keyDown(document.activeElement!, { key: k, shiftKey, bubbles: true });

beforeAll(() => {
  window.__KESTROVA_AUTOMATION__ = true;
});
beforeEach(() => appStore.setState(initialFields()));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("inline validation in the editors", () => {
  it("says what is wrong under each field instead of doing nothing, then saves decimals as typed", async () => {
    await showPage("products");
    fireEvent.click(screen.getByRole("button", { name: /新增商品/ }));
    const dialog = within(await screen.findByRole("dialog"));
    setValue(dialog.getByLabelText("进价"), "-1");
    setValue(dialog.getByLabelText("售价"), "1e16");
    setValue(dialog.getByLabelText("初始库存"), "abc");
    // No message before a save is tried.
    expect(dialog.queryAllByTestId("field-problem")).toEqual([]);
    fireEvent.click(dialog.getByRole("button", { name: "保存" }));
    await settle();
    expect(dialog.getAllByTestId("field-problem").map((e) => e.textContent)).toEqual([
      messages.productName,
      messages.negative,
      messages.outOfRange,
      messages.notNumber,
    ]);
    expect(sentArgs("create_product")).toEqual([]);
    // The messages follow the input.
    setValue(dialog.getByLabelText("商品名称 *"), "可乐");
    setValue(dialog.getByLabelText("进价"), "4.125");
    setValue(dialog.getByLabelText("售价"), "5");
    setValue(dialog.getByLabelText("初始库存"), "0.125");
    expect(dialog.queryAllByTestId("field-problem")).toEqual([]);
    fireEvent.click(dialog.getByRole("button", { name: "保存" }));
    await settle();
    expect(sentArgs("create_product")).toEqual([
      {
        product: expect.objectContaining({ buy_price: 4.125, sell_price: 5, stock: 0.125 }),
      },
    ]);
    expect((await screen.findByTestId("notice")).textContent).toBe("✓ 已添加商品「可乐」");
  });

  it("asks for a product and a quantity above 0 in a movement", async () => {
    await showPage("stock-in");
    fireEvent.click(screen.getByRole("button", { name: /新增入库/ }));
    const dialog = within(await screen.findByRole("dialog"));
    fireEvent.click(dialog.getByRole("button", { name: "确认入库" }));
    await settle();
    expect(dialog.getAllByTestId("field-problem").map((e) => e.textContent)).toEqual([
      messages.product,
      messages.quantity,
    ]);
    setValue(dialog.getByLabelText("数量 *"), "0");
    expect(dialog.getAllByTestId("field-problem").map((e) => e.textContent)).toEqual([
      messages.product,
      messages.quantity,
    ]);
    expect(sentArgs("create_stock_in")).toEqual([]);
  });
});

describe("dialog keyboard", () => {
  it("starts in the first field, keeps Tab inside, closes on Escape and gives focus back", async () => {
    await showPage("products");
    const opener = screen.getByRole("button", { name: /新增商品/ });
    opener.focus();
    fireEvent.click(opener);
    const dialog = await screen.findByRole("dialog");
    expect(document.activeElement).toBe(within(dialog).getByLabelText("商品名称 *"));
    within(dialog).getByRole("button", { name: "保存" }).focus();
    key("Tab");
    expect(document.activeElement).toBe(within(dialog).getByRole("button", { name: "关闭" }));
    key("Tab", true);
    expect(document.activeElement).toBe(within(dialog).getByRole("button", { name: "保存" }));
    // WebKitGTK's Shift+Tab (ISO_Left_Tab) arrives as "Unidentified" with the code Tab.
    key("Tab");
    fireEvent.keyDown(document.activeElement!, {
      key: "Unidentified",
      code: "Tab",
      shiftKey: true,
    });
    expect(document.activeElement).toBe(within(dialog).getByRole("button", { name: "保存" }));
    key("Escape");
    await settle();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  it("answers the confirm dialog with Escape as 取消", async () => {
    await showPage("products", {
      get_stock_in_records: () => [],
      get_stock_out_records: () => [],
      delete_product: () => null,
    });
    const remove = screen.getByRole("button", { name: "删除" });
    remove.focus();
    fireEvent.click(remove);
    const dialog = await screen.findByRole("alertdialog");
    expect(document.activeElement).toBe(within(dialog).getByRole("button", { name: "确定" }));
    key("Escape");
    await settle();
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(sent.map((c) => c.cmd)).not.toContain("delete_product");
    expect(document.activeElement).toBe(remove);
  });
});

describe("error box", () => {
  const failingSave = {
    create_product: () => {
      throw "数据库错误: disk full";
    },
  };

  it("shows a refusal inside the open editor, closed by Escape before the dialog", async () => {
    await showPage("products", failingSave);
    fireEvent.click(screen.getByRole("button", { name: /新增商品/ }));
    const dialog = within(await screen.findByRole("dialog"));
    setValue(dialog.getByLabelText("商品名称 *"), "可乐");
    fireEvent.click(dialog.getByRole("button", { name: "保存" }));
    await settle();
    const box = dialog.getByRole("alert");
    expect(box.textContent).toBe("数据库错误: disk full");
    expect(box.getAttribute("aria-live")).toBe("assertive");
    key("Escape");
    await settle();
    expect(appStore.getState().error).toBeNull();
    expect(screen.getByRole("dialog")).toBeTruthy();
    key("Escape");
    await settle();
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("closes by its button, by Escape and when the user edits something", async () => {
    await showPage("products");
    const show = () => act(() => appStore.setState({ error: "应用已锁定" }));
    await show();
    fireEvent.click(within(screen.getByRole("alert")).getByRole("button", { name: "关闭" }));
    expect(appStore.getState().error).toBeNull();
    await show();
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(appStore.getState().error).toBeNull();
    await show();
    setValue(screen.getByPlaceholderText("搜索商品..."), "可");
    expect(appStore.getState().error).toBeNull();
    expect(screen.getByRole("alert").textContent).toBe("");
  });
});

describe("notice", () => {
  it("stays for its time, and a new one starts the time again", async () => {
    vi.useFakeTimers();
    render(<Notice />);
    act(() => appStore.getState().notify("已保存商品「可乐」"));
    expect(screen.getByRole("status").textContent).toBe("✓ 已保存商品「可乐」");
    expect(screen.getByRole("status").getAttribute("aria-live")).toBe("polite");
    act(() => {
      vi.advanceTimersByTime(noticeDuration - 1);
    });
    expect(screen.getByRole("status").textContent).toBe("✓ 已保存商品「可乐」");
    act(() => appStore.getState().notify("已删除商品「可乐」"));
    act(() => {
      vi.advanceTimersByTime(noticeDuration - 1);
    });
    expect(screen.getByRole("status").textContent).toBe("✓ 已删除商品「可乐」");
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(screen.getByRole("status").textContent).toBe("");
  });
});

describe("entry screen", () => {
  it("states the password rule before the first try and drops a refusal once the input changes", async () => {
    installBridge({
      check_has_master_password: () => false,
      setup_master_password: () => {
        throw "加密错误: 主密码至少需要 6 个字符";
      },
    });
    render(<AppRoot />);
    const field = await screen.findByPlaceholderText("主密码");
    expect(screen.getByText(passwordRule)).toBeTruthy();
    setValue(field, "abc");
    setValue(screen.getByPlaceholderText("确认主密码"), "abc");
    fireEvent.click(screen.getByRole("button", { name: "设置密码" }));
    expect(await screen.findByText("加密错误: 主密码至少需要 6 个字符")).toBeTruthy();
    setValue(screen.getByPlaceholderText("主密码"), "abcdefg");
    expect(screen.queryByText("加密错误: 主密码至少需要 6 个字符")).toBeNull();
  });
});

describe("inactivity lock", () => {
  it("says why it locked and brings the open editor back with what was typed", async () => {
    sent = installBridge({
      check_has_master_password: () => true,
      unlock: () => null,
      lock: () => null,
      get_dashboard: () => dashboard,
      get_products: () => [],
      get_settings: () => ({ ...settings, auto_lock_minutes: 2 }),
    });
    render(<AppRoot />);
    setValue(await screen.findByPlaceholderText("主密码"), "pw");
    fireEvent.click(screen.getByRole("button", { name: "解锁" }));
    await screen.findByText("商品总数");
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "商品" }));
    fireEvent.click(await screen.findByRole("button", { name: /新增商品/ }));
    const dialog = within(await screen.findByRole("dialog"));
    setValue(dialog.getByLabelText("商品名称 *"), "雪碧 500ml");
    setValue(dialog.getByLabelText("进价"), "2.375");

    await act(async () => window.__kestrovaTestClock!.advance(2 * 60_000));
    await settle();
    expect(await screen.findByText("已在 2 分钟无操作后自动锁定")).toBeTruthy();
    expect(screen.queryByRole("dialog")).toBeNull();

    setValue(screen.getByPlaceholderText("主密码"), "pw");
    fireEvent.click(screen.getByRole("button", { name: "解锁" }));
    const back = within(await screen.findByRole("dialog"));
    expect(back.getByLabelText<HTMLInputElement>("商品名称 *").value).toBe("雪碧 500ml");
    expect(back.getByLabelText<HTMLInputElement>("进价").value).toBe("2.375");
    // Closed normally, the editor starts empty the next time.
    fireEvent.click(back.getByRole("button", { name: "取消" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    fireEvent.click(screen.getByRole("button", { name: /新增商品/ }));
    const fresh = within(await screen.findByRole("dialog"));
    expect(fresh.getByLabelText<HTMLInputElement>("商品名称 *").value).toBe("");
  });
});
