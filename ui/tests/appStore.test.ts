import { beforeEach, describe, expect, it } from "vitest";
import {
  appStore,
  initialFields,
  type AppFields,
  type AppState,
  defaultSettings,
} from "../src/store/appStore";
import type { PageKey } from "../src/types";
import { installBridge, settle, type Handler } from "./fakeBridge";
import { dashboard, party, product, stockIn, stockOut } from "./fixtures";

const savedSettings = { auto_lock_minutes: 10, default_unit: "箱", currency_symbol: "$" };
const reads: Record<string, Handler> = {
  check_has_master_password: () => true,
  get_products: () => [product(), product({ id: "p2", name: "键盘" })],
  get_suppliers: () => [party()],
  get_customers: () => [party({ id: "c1", name: "李四" })],
  get_stock_in_records: () => [stockIn],
  get_stock_out_records: () => [stockOut],
  get_dashboard: () => dashboard,
  get_settings: () => savedSettings,
};
const writes: Record<string, Handler> = Object.fromEntries(
  [
    "setup_master_password",
    "unlock",
    "lock",
    "wipe_all_data",
    "save_settings",
    ...["product", "supplier", "customer"].flatMap((t) => [
      `create_${t}`,
      `update_${t}`,
      `delete_${t}`,
    ]),
    "create_stock_in",
    "create_stock_out",
  ].map((cmd) => [cmd, () => null]),
);
const backend = { ...reads, ...writes };
const fails = (text: string) => () => {
  throw text;
};

/** A main view with something in every field, to show what an action leaves alone. */
const busy: Partial<AppFields> = {
  view: "main",
  page: "products",
  loading: false,
  error: "旧的错误",
  products: [product({ id: "old" })],
  suppliers: [party({ id: "old-s" })],
  customers: [party({ id: "old-c" })],
  stockInRecords: [stockIn],
  stockOutRecords: [stockOut],
  dashboard,
  settings: { auto_lock_minutes: 9, default_unit: "件", currency_symbol: "€" },
  searchQuery: "u",
  showEditor: true,
  editingItem: product({ id: "old" }),
};
const noBooks = {
  products: [],
  suppliers: [],
  customers: [],
  stockInRecords: [],
  stockOutRecords: [],
  dashboard: null,
};

function fields(state: AppState): AppFields {
  const keys = Object.keys(initialFields()) as (keyof AppFields)[];
  return Object.fromEntries(keys.map((k) => [k, state[k]])) as unknown as AppFields;
}

interface Case {
  name: string;
  start?: Partial<AppFields>;
  handlers?: Record<string, Handler>;
  run: (store: AppState) => unknown;
  /** Commands sent, in order. */
  sent: string[];
  /** Fields that change, with their new values; every other field must keep its value. */
  changes: Partial<AppFields>;
  returns?: unknown;
}

const cases: Case[] = [
  {
    name: "init with a master password shows the unlock screen",
    run: (s) => s.init(),
    sent: ["check_has_master_password"],
    changes: { view: "unlock", loading: false },
  },
  {
    name: "init without a master password shows the setup screen",
    handlers: { check_has_master_password: () => false },
    run: (s) => s.init(),
    sent: ["check_has_master_password"],
    changes: { loading: false },
  },
  {
    name: "a failed init shows the setup screen with the failure",
    start: { view: "unlock" },
    handlers: { check_has_master_password: fails("数据库错误: disk I/O error") },
    run: (s) => s.init(),
    sent: ["check_has_master_password"],
    changes: { view: "setup", loading: false, error: "数据库错误: disk I/O error" },
  },
  {
    name: "unlock opens the main view on the page shown before, and loads the dashboard",
    start: { view: "unlock", loading: false, page: "settings", error: "主密码错误" },
    run: (s) => s.unlock("secret-123"),
    sent: ["unlock", "get_dashboard"],
    changes: { view: "main", error: null, dashboard },
  },
  {
    name: "a refused unlock keeps the unlock screen with the backend's text",
    start: { view: "unlock", loading: false },
    handlers: { unlock: fails("主密码错误") },
    run: (s) => s.unlock("wrong"),
    sent: ["unlock"],
    changes: { error: "主密码错误" },
  },
  {
    name: "setting the master password opens the main view",
    start: { view: "setup", loading: false },
    run: (s) => s.setupMasterPassword("secret-123"),
    sent: ["setup_master_password", "get_dashboard"],
    changes: { view: "main", dashboard },
  },
  {
    name: "a refused master password keeps the setup screen",
    start: { view: "setup", loading: false },
    handlers: { setup_master_password: fails("加密错误: 主密码至少需要 8 个字符") },
    run: (s) => s.setupMasterPassword("short"),
    sent: ["setup_master_password"],
    changes: { error: "加密错误: 主密码至少需要 8 个字符" },
  },
  {
    name: "lock forgets the books but keeps page, search, editor, settings and error",
    start: busy,
    run: (s) => s.lock(),
    sent: ["lock"],
    changes: { view: "unlock", ...noBooks },
  },
  {
    name: "lockAfterIdle locks and notes the idle minutes for the unlock screen",
    start: busy,
    run: (s) => s.lockAfterIdle(7),
    sent: ["lock"],
    changes: { view: "unlock", ...noBooks, idleLockMinutes: 7 },
  },
  {
    name: "a refused lockAfterIdle notes nothing",
    start: busy,
    handlers: { lock: fails("数据库错误: x") },
    run: (s) => s.lockAfterIdle(7),
    sent: ["lock"],
    changes: { error: "数据库错误: x" },
  },
  {
    name: "unlock forgets why the books were locked",
    start: { view: "unlock", loading: false, idleLockMinutes: 5 },
    run: (s) => s.unlock("pw"),
    sent: ["unlock", "get_dashboard"],
    changes: { view: "main", idleLockMinutes: null, dashboard },
  },
  {
    name: "a failed lock changes nothing but the error",
    start: busy,
    handlers: { lock: fails("数据库错误: x") },
    run: (s) => s.lock(),
    sent: ["lock"],
    changes: { error: "数据库错误: x" },
  },
  {
    name: "a wipe forgets the books and goes to the setup screen",
    start: busy,
    run: (s) => s.wipeAllData(),
    sent: ["wipe_all_data"],
    changes: { view: "setup", ...noBooks },
  },
  {
    name: "a refused wipe changes nothing but the error",
    start: busy,
    handlers: { wipe_all_data: fails("应用已锁定") },
    run: (s) => s.wipeAllData(),
    sent: ["wipe_all_data"],
    changes: { error: "应用已锁定" },
  },
  ...(
    [
      ["loadProducts", "get_products", "products"],
      ["loadSuppliers", "get_suppliers", "suppliers"],
      ["loadCustomers", "get_customers", "customers"],
      ["loadStockIn", "get_stock_in_records", "stockInRecords"],
      ["loadStockOut", "get_stock_out_records", "stockOutRecords"],
      ["loadDashboard", "get_dashboard", "dashboard"],
      ["loadSettings", "get_settings", "settings"],
    ] as const
  ).flatMap(([action, command, field]): Case[] => [
    {
      name: `${action} stores the answer in ${field}`,
      start: busy,
      run: (s) => s[action](),
      sent: [command],
      changes: { [field]: reads[command]!({}) },
    },
    {
      name: `a failed ${action} keeps ${field} and stores the failure`,
      start: busy,
      handlers: { [command]: fails("应用已锁定") },
      run: (s) => s[action](),
      sent: [command],
      changes: { error: "应用已锁定" },
    },
  ]),
  {
    name: "createProduct closes the editor and has the lists read again",
    start: { ...busy, editingItem: null },
    run: (s) => s.createProduct({ ...product(), name: "新品" }),
    sent: ["create_product"],
    changes: { showEditor: false },
  },
  {
    name: "a refused createProduct keeps the editor open and the list as it was",
    start: busy,
    handlers: { create_product: fails("数据库错误: disk full") },
    run: (s) => s.createProduct(product()),
    sent: ["create_product"],
    changes: { error: "数据库错误: disk full" },
  },
  {
    name: "updateProduct closes the editor and has the lists read again",
    start: busy,
    run: (s) => s.updateProduct(product({ id: "old" })),
    sent: ["update_product"],
    changes: { showEditor: false, editingItem: null },
  },
  {
    name: "createSupplier closes the editor and has the lists read again",
    start: busy,
    run: (s) => s.createSupplier(party()),
    sent: ["create_supplier"],
    changes: { showEditor: false, editingItem: null },
  },
  {
    name: "updateCustomer has the lists read again",
    start: busy,
    run: (s) => s.updateCustomer(party({ id: "old-c" })),
    sent: ["update_customer"],
    changes: { showEditor: false, editingItem: null },
  },
  {
    name: "createStockIn has the lists read again",
    start: busy,
    run: (s) =>
      s.createStockIn({
        product_id: "p1",
        supplier_id: "",
        quantity: 5,
        unit_price: 10,
        notes: "",
      }),
    sent: ["create_stock_in"],
    changes: { showEditor: false, editingItem: null },
  },
  {
    name: "a refused sale shows the backend's text and keeps the editor",
    start: busy,
    handlers: { create_stock_out: fails("库存不足: 库存不足，当前: 3, 需出: 5") },
    run: (s) =>
      s.createStockOut({
        product_id: "p1",
        customer_id: "",
        quantity: 5,
        unit_price: 10,
        notes: "",
      }),
    sent: ["create_stock_out"],
    changes: { error: "库存不足: 库存不足，当前: 3, 需出: 5" },
  },
  {
    name: "deleteProduct has the lists read again and leaves the editor state alone",
    start: busy,
    run: (s) => s.deleteProduct("old"),
    sent: ["delete_product"],
    changes: {},
  },
  {
    name: "a refused delete keeps the list",
    start: busy,
    handlers: { delete_supplier: fails("数据库错误: FOREIGN KEY constraint failed") },
    run: (s) => s.deleteSupplier("old-s"),
    sent: ["delete_supplier"],
    changes: { error: "数据库错误: FOREIGN KEY constraint failed" },
  },
  {
    name: "saveSettings keeps the saved values and tells of success",
    start: busy,
    run: (s) => s.saveSettings(savedSettings),
    sent: ["save_settings"],
    changes: { settings: savedSettings },
    returns: true,
  },
  {
    name: "a failed saveSettings keeps the old values and tells of failure",
    start: busy,
    handlers: { save_settings: fails("序列化错误: x") },
    run: (s) => s.saveSettings(savedSettings),
    sent: ["save_settings"],
    changes: { error: "序列化错误: x" },
    returns: false,
  },
  {
    name: "exportData hands over the document and changes nothing",
    start: busy,
    handlers: { export_data: () => '{\n  "version": "1.0.0"\n}' },
    run: (s) => s.exportData(),
    sent: ["export_data"],
    changes: {},
    returns: '{\n  "version": "1.0.0"\n}',
  },
  {
    name: "openEditor with a record edits it",
    run: (s) => s.openEditor(party()),
    sent: [],
    changes: { showEditor: true, editingItem: party() },
  },
  {
    name: "closeEditor closes and forgets the record",
    start: busy,
    run: (s) => s.closeEditor(),
    sent: [],
    changes: { showEditor: false, editingItem: null },
  },
  {
    name: "clearError clears the error only",
    start: busy,
    run: (s) => s.clearError(),
    sent: [],
    changes: { error: null },
  },
];

beforeEach(() => {
  appStore.setState(initialFields());
});

describe("appStore actions", () => {
  it.each(cases)("$name", async (c) => {
    const sent = installBridge({ ...backend, ...c.handlers });
    appStore.setState(c.start ?? {});
    const before = fields(appStore.getState());
    const returned = await c.run(appStore.getState());
    await settle();
    expect(sent.map((call) => call.cmd)).toEqual(c.sent);
    expect(fields(appStore.getState())).toEqual({ ...before, ...c.changes });
    if ("returns" in c) expect(returned).toEqual(c.returns);
  });

  it("sends each record under the argument key its command expects", async () => {
    const sent = installBridge(backend);
    const s = appStore.getState();
    const sale = { product_id: "p1", customer_id: "c1", quantity: 1, unit_price: 2, notes: "" };
    await s.createStockOut(sale);
    await s.updateSupplier(party());
    await s.deleteCustomer("c1");
    await s.saveSettings(savedSettings);
    await s.unlock("pw");
    const argsOf = (cmd: string) => sent.find((call) => call.cmd === cmd)?.args;
    expect(argsOf("create_stock_out")).toEqual({ record: sale });
    expect(argsOf("update_supplier")).toEqual({ supplier: party() });
    expect(argsOf("delete_customer")).toEqual({ id: "c1" });
    expect(argsOf("save_settings")).toEqual({ settings: savedSettings });
    expect(argsOf("unlock")).toEqual({ password: "pw" });
  });

  it("shows the loading screen while a password command runs", async () => {
    let answer: () => void = () => {};
    installBridge({ ...backend, unlock: () => new Promise<void>((r) => (answer = r)) });
    appStore.setState({ view: "unlock", loading: false, error: "主密码错误" });
    const unlocking = appStore.getState().unlock("pw");
    expect(appStore.getState()).toMatchObject({ loading: true, error: null, view: "unlock" });
    answer();
    await unlocking;
    expect(appStore.getState()).toMatchObject({ loading: false, view: "main" });
  });

  it("starts with the default settings before any read", () => {
    expect(appStore.getState().settings).toEqual(defaultSettings);
    expect(defaultSettings).toEqual({
      auto_lock_minutes: 5,
      default_unit: "个",
      currency_symbol: "¥",
    });
  });
});

describe("confirmations and notices", () => {
  it("answers a question once, cancels it when another is asked or the books lock", async () => {
    installBridge(backend);
    const s = appStore.getState();
    const first = s.ask("确定删除商品「可乐」？", { title: "删除商品", danger: true });
    expect(appStore.getState().confirmation).toMatchObject({
      title: "删除商品",
      question: "确定删除商品「可乐」？",
      confirmLabel: "确定",
      danger: true,
      password: false,
    });
    const second = s.ask("再问一次");
    expect(await first).toBe(false);
    s.answerConfirmation(true);
    s.answerConfirmation(false); // a late second answer changes nothing
    expect(await second).toBe(true);
    expect(appStore.getState().confirmation).toBeNull();

    appStore.setState({ view: "main", loading: false });
    const pending = s.ask("确定恢复吗？");
    await s.lock();
    expect(await pending).toBe(false);
    expect(appStore.getState().confirmation).toBeNull();
  });

  it("gives each notice a new id, even with the same text", () => {
    const s = appStore.getState();
    s.notify("设置已保存");
    const first = appStore.getState().notice!;
    s.notify("设置已保存");
    expect(appStore.getState().notice).toEqual({ id: first.id + 1, text: "设置已保存" });
  });
});

describe("setPage", () => {
  it.each<[PageKey, string[]]>([
    ["dashboard", ["get_dashboard"]],
    // The list pages read their own windows when shown.
    ["products", []],
    ["stock-in", []],
    ["stock-out", []],
    ["reports", []],
    ["suppliers", []],
    ["customers", []],
    ["settings", ["get_settings"]],
  ])("%s empties the search, closes the editor and starts %j", async (page, loads) => {
    const sent = installBridge(reads);
    appStore.setState(busy);
    appStore.getState().setPage(page);
    expect(appStore.getState()).toMatchObject({
      page,
      searchQuery: "",
      showEditor: false,
      editingItem: null,
      error: "旧的错误",
    });
    await settle();
    expect(sent.map((call) => call.cmd)).toEqual(loads);
  });
});
