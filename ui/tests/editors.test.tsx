import { cleanup, fireEvent, render, screen, within } from "@testing-library/preact";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { MainView } from "../src/screens/MainView";
import { appStore, initialFields, type AppFields } from "../src/store/appStore";
import { installBridge, settle, type Call } from "./fakeBridge";
import { party, product } from "./fixtures";

const products = [
  product({ id: "p1", name: "U盘", stock: 10, sell_price: 35, buy_price: 20 }),
  product({ id: "p2", name: "键盘", stock: 4, sell_price: 99, buy_price: 60, unit: "把" }),
];
let sent: Call[];

async function showPage(page: AppFields["page"], open?: AppFields["editingItem"]) {
  sent = installBridge({
    get_products: () => products,
    get_suppliers: () => [party()],
    get_customers: () => [party({ id: "c1", name: "李四" })],
    get_stock_out_records: () => [],
    get_settings: () => ({ auto_lock_minutes: 5, default_unit: "个", currency_symbol: "¥" }),
    create_product: () => products[0],
    update_product: () => null,
    update_supplier: () => null,
    create_stock_out: () => null,
  });
  appStore.setState({ ...initialFields(), view: "main", loading: false, page });
  render(<MainView />);
  await settle();
  if (open !== undefined) appStore.getState().openEditor(open ?? undefined);
  return screen.findByRole("dialog");
}

const sentArgs = (cmd: string) => sent.filter((c) => c.cmd === cmd).map((c) => c.args);
const setValue = (field: HTMLElement, value: string) =>
  fireEvent.input(field, { target: { value } });

beforeEach(() => appStore.setState(initialFields()));
afterEach(cleanup);

describe("product editor", () => {
  it("ignores a blank name, then sends the eight fields exactly as typed", async () => {
    const dialog = within(await showPage("products", null));
    const name = dialog.getByLabelText("商品名称 *");
    expect(document.activeElement).toBe(name);
    setValue(name, "   ");
    fireEvent.click(dialog.getByRole("button", { name: "保存" }));
    await settle();
    expect(sentArgs("create_product")).toEqual([]);
    expect(screen.getByRole("dialog")).toBeTruthy();

    setValue(name, " 鼠标 ");
    setValue(dialog.getByLabelText("进价"), "12.5");
    setValue(dialog.getByLabelText("初始库存"), "3");
    fireEvent.click(dialog.getByRole("button", { name: "保存" }));
    await settle();
    expect(sentArgs("create_product")).toEqual([
      {
        product: {
          name: " 鼠标 ",
          category: "",
          unit: "个",
          buy_price: 12.5,
          sell_price: 0,
          stock: 3,
          min_stock: 0,
          notes: "",
        },
      },
    ]);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("shows 0 in an emptied number field", async () => {
    const dialog = within(await showPage("products", null));
    const price = dialog.getByLabelText<HTMLInputElement>("售价");
    setValue(price, "7");
    setValue(price, "");
    expect(price.value).toBe("0");
  });

  it("edits without the stock field, proposing 个 for an empty unit, and sends id and stock", async () => {
    const edited = product({ id: "p9", unit: "", stock: 7 });
    const dialog = within(await showPage("products", edited));
    expect(dialog.getByText("编辑商品")).toBeTruthy();
    expect(dialog.queryByLabelText("初始库存")).toBeNull();
    expect(dialog.getByLabelText<HTMLInputElement>("单位").value).toBe("个");
    fireEvent.click(dialog.getByRole("button", { name: "保存" }));
    await settle();
    expect(sentArgs("update_product")).toEqual([
      { product: expect.objectContaining({ id: "p9", unit: "个", stock: 7 }) },
    ]);
  });
});

/** Opens a picker and clicks the entry with this text, as a person does. */
async function choose(picker: HTMLElement, text: string) {
  picker.focus();
  fireEvent.click(picker);
  fireEvent.mouseDown(await screen.findByRole("option", { name: text }));
}

describe("stock-out editor", () => {
  it("fills the price from the chosen product, previews the total and warns of over-stock", async () => {
    const dialog = within(await showPage("stock-out", null));
    const [productList] = dialog.getAllByRole<HTMLInputElement>("combobox");
    const quantity = dialog.getByLabelText<HTMLInputElement>("数量 *");
    const price = dialog.getByLabelText<HTMLInputElement>("单价");
    productList!.focus();
    expect(await screen.findByRole("option", { name: "U盘 (库存: 10个)" })).toBeTruthy();
    productList!.blur();

    await choose(productList!, "U盘 (库存: 10个)");
    expect(price.value).toBe("35");
    expect(dialog.getByText("当前库存: 10 个")).toBeTruthy();
    setValue(price, "2.5");
    setValue(quantity, "3");
    expect(dialog.getByText("¥7.50")).toBeTruthy();
    expect(dialog.queryByText("出库数量超过当前库存！")).toBeNull();

    await choose(productList!, "键盘 (库存: 4把)");
    expect(price.value).toBe("99");
    setValue(quantity, "4");
    expect(dialog.queryByText("出库数量超过当前库存！")).toBeNull();
    setValue(quantity, "4.5");
    expect(dialog.getByText("出库数量超过当前库存！")).toBeTruthy();

    await choose(productList!, "请选择商品");
    expect(price.value).toBe("");
    expect(dialog.queryByText(/总金额/)).toBeNull();
  });

  it("sends nothing without a product, and the record as built once one is chosen", async () => {
    const dialog = within(await showPage("stock-out", null));
    const [productList, customerList] = dialog.getAllByRole<HTMLInputElement>("combobox");
    setValue(dialog.getByLabelText("数量 *"), "12");
    fireEvent.click(dialog.getByRole("button", { name: "确认出库" }));
    await settle();
    expect(sentArgs("create_stock_out")).toEqual([]);

    await choose(productList!, "U盘 (库存: 10个)");
    await choose(customerList!, "李四");
    fireEvent.click(dialog.getByRole("button", { name: "确认出库" }));
    await settle();
    expect(sentArgs("create_stock_out")).toEqual([
      {
        record: { product_id: "p1", customer_id: "c1", quantity: 12, unit_price: 35, notes: "" },
      },
    ]);
  });
});

describe("supplier editor", () => {
  it("sends the listed record with the edits laid over it", async () => {
    const listed = party({ id: "s7", created_at: "2024-01-02 03:04:05" });
    const dialog = within(await showPage("suppliers", listed));
    expect(dialog.getByText("编辑供应商")).toBeTruthy();
    setValue(dialog.getByLabelText("电话"), "010-1234");
    fireEvent.click(dialog.getByRole("button", { name: "保存" }));
    await settle();
    expect(sentArgs("update_supplier")).toEqual([{ supplier: { ...listed, phone: "010-1234" } }]);
  });
});
