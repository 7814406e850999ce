// Start-up: the data directory, the database file, and the fatal start-up failures.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { connect } from "node:net";
import { join } from "node:path";

import {
  freePort,
  invoke,
  launchApp,
  makeProfile,
  runApp,
  spawnApp,
  spawnWithWindow,
  sqlite,
  tempDir,
  waitFor,
  waitForText,
  windowProperties,
  windowScreenshot,
} from "../lib/app.mjs";
import { test } from "../lib/runner.mjs";

// The books' tables, the cost ledger's, and the indexes of the list queries (trigram
// tables, hourly sums).
const tables = [
  "cost_ledger",
  "customers",
  "master_key",
  "movement_index_state",
  "product_costs",
  "products",
  ...["", "_config", "_data", "_docsize", "_idx"].map((part) => `products_fts${part}`),
  "reversals",
  "settings",
  "stock_in",
  ...["", "_config", "_data", "_docsize", "_idx"].map((part) => `stock_in_fts${part}`),
  "stock_in_hourly",
  "stock_out",
  ...["", "_config", "_data", "_docsize", "_idx"].map((part) => `stock_out_fts${part}`),
  "stock_out_hourly",
  "suppliers",
];
const indexes = [
  "idx_customers_created_desc",
  "idx_products_buy_price_desc",
  "idx_products_category",
  "idx_products_category_desc",
  "idx_products_low_stock",
  "idx_products_name_desc",
  "idx_products_retired",
  "idx_products_sell_price_desc",
  "idx_products_stock_desc",
  "idx_products_updated_desc",
  "idx_stock_in_date",
  "idx_stock_in_noted",
  "idx_stock_in_product",
  "idx_stock_in_report",
  "idx_stock_in_supplier",
  "idx_stock_out_customer",
  "idx_stock_out_date",
  "idx_stock_out_noted",
  "idx_stock_out_product",
  "idx_stock_out_product_report",
  "idx_stock_out_report",
  "idx_suppliers_created_desc",
];
const dump = (dbPath) => execFileSync("sqlite3", ["-readonly", dbPath, ".dump"], { encoding: "utf8" });

test("first start creates the data directory and tarnwick.db with the empty schema", async () => {
  // The profile's XDG data directory does not exist yet: the app creates it with its parents.
  const app = await launchApp();
  await waitForText(app.driver, "首次使用，请设置主密码");

  assert.ok(statSync(app.appDir).isDirectory());
  assert.deepEqual(sqlite(app.dbPath, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"), tables);
  assert.deepEqual(sqlite(app.dbPath, "SELECT name FROM sqlite_master WHERE type='index' AND name LIKE 'idx_%' ORDER BY name"), indexes);
  const books = tables.filter((t) => !/_fts|_hourly|_state$|^cost_ledger$/.test(t));
  const counts = books.map((t) => `SELECT '${t}', COUNT(*) FROM ${t}`).join(" UNION ALL ");
  assert.deepEqual(sqlite(app.dbPath, counts).sort(), books.map((t) => `${t}|0`));
  assert.deepEqual(sqlite(app.dbPath, "PRAGMA journal_mode"), ["wal"]);
  await app.close();
});

test("a later start changes no rows, keeps the master password and starts locked", async () => {
  const first = await launchApp();
  await waitForText(first.driver, "首次使用，请设置主密码");
  assert.deepEqual(await invoke(first.driver, "setup_master_password", { password: "correct horse" }), { ok: null });
  assert.deepEqual(await invoke(first.driver, "save_settings", {
    settings: { auto_lock_minutes: 7, default_unit: "箱", currency_symbol: "$" },
  }), { ok: null });
  assert.deepEqual(await invoke(first.driver, "is_unlocked"), { ok: true });
  await first.close();
  const before = dump(first.dbPath);

  const second = await launchApp({ dataDir: first.dataDir });
  await waitForText(second.driver, "输入主密码解锁");
  assert.deepEqual(await invoke(second.driver, "is_unlocked"), { ok: false });
  assert.deepEqual(await invoke(second.driver, "check_has_master_password"), { ok: true });
  assert.deepEqual(await invoke(second.driver, "get_products"), { error: "应用已锁定" });
  await second.close();

  assert.equal(dump(second.dbPath), before);
  assert.deepEqual(sqlite(second.dbPath, "SELECT COUNT(*) FROM master_key"), ["1"]);
});

// Each case prepares a profile; the executable must stop before answering anything.
const failures = [
  {
    name: "the data directory path is a plain file",
    prepare(profile) {
      mkdirSync(profile.dataDir, { recursive: true });
      writeFileSync(profile.appDir, "occupied");
      return () => assert.equal(readFileSync(profile.appDir, "utf8"), "occupied");
    },
    message: /^数据库初始化失败: 数据库错误: \S.*$/m,
  },
  {
    name: "tarnwick.db is not a SQLite database",
    prepare(profile) {
      mkdirSync(profile.appDir, { recursive: true });
      const junk = "this is not a database\n".repeat(200);
      writeFileSync(profile.dbPath, junk);
      return () => assert.equal(readFileSync(profile.dbPath, "utf8"), junk);
    },
    message: /^数据库初始化失败: 数据库错误: file is not a database$/m,
  },
  {
    name: "no home directory can be resolved",
    prepare(profile) {
      delete profile.env.XDG_DATA_HOME;
      profile.env.HOME = "relative/home";
      return () => {};
    },
    cwd: true,
    message: /^无法获取应用数据目录: \S.*$/m,
  },
  {
    name: "no display to open the window on",
    prepare(profile) {
      delete profile.env.DISPLAY;
      delete profile.env.WAYLAND_DISPLAY;
      return () => assert.ok(!existsSync(profile.appDir), "the data directory was created");
    },
    message: /^运行应用时出错: \S.*$/m,
  },
];

const isDialog = (id) => windowProperties(id, "_NET_WM_WINDOW_TYPE").includes("_NET_WM_WINDOW_TYPE_DIALOG");

for (const failure of failures) {
  test(`start-up stops when ${failure.name}`, async () => {
    const profile = makeProfile();
    const unchanged = failure.prepare(profile);
    const cwd = tempDir();
    // With a display the failure waits in a modal error dialog until it is closed.
    profile.env.KESTROVA_ERROR_DIALOG_TIMEOUT_MS = "60000";
    // The window may show for a moment before the failure; the dialog comes after it.
    const app = profile.env.DISPLAY
      ? await spawnWithWindow({ env: profile.env, cwd, match: isDialog, what: "the error dialog" })
      : spawnApp({ env: profile.env, cwd });
    if (app.window) {
      const dialog = app.window;
      const properties = windowProperties(dialog, "_NET_WM_NAME", "_NET_WM_STATE", "WM_TRANSIENT_FOR");
      assert.match(properties, /^_NET_WM_NAME\(UTF8_STRING\) = "Kestrova"$/m);
      assert.match(properties, /_NET_WM_STATE_MODAL/);
      assert.match(properties, /WM_TRANSIENT_FOR: {2}not found/, "the dialog outlived its window");
      windowScreenshot(dialog, `startup-failure-${failures.indexOf(failure)}`);
      execFileSync("xdotool", ["windowfocus", "--sync", String(dialog), "key", "--clearmodifiers", "Return"]);
    }
    const result = await app.exited;
    assert.equal(result.timedOut, false, "the executable kept running");
    assert.equal(result.code, 1);
    assert.match(result.stderr, failure.message);
    unchanged();
    if (failure.cwd) assert.ok(!existsSync(join(cwd, "relative")), "a relative data directory was created");
  });
}

// WEBKIT_INSPECTOR_SERVER and WEBKIT_INSPECTOR_HTTP_SERVER make WebKit listen for
// inspectors and WebDriver on those addresses; WebKitWebDriver reaches a browser it
// started that way. A normal start must ignore both; only --automation listens.
const canConnect = (port) =>
  new Promise((resolve) => {
    const socket = connect(port, "127.0.0.1");
    socket.once("connect", () => (socket.destroy(), resolve(true)));
    socket.once("error", () => resolve(false));
  });

for (const [args, listens] of [[[], false], [["--automation"], true]]) {
  test(`a start with [${args}] ${listens ? "listens" : "does not listen"} for inspectors`, async () => {
    const profile = makeProfile();
    const ports = [await freePort(), await freePort()];
    profile.env.WEBKIT_INSPECTOR_SERVER = `127.0.0.1:${ports[0]}`;
    profile.env.WEBKIT_INSPECTOR_HTTP_SERVER = `127.0.0.1:${ports[1]}`;
    const running = runApp({ env: profile.env, args, timeout: 4_000 });
    const reachable = await waitFor(async () => (await Promise.all(ports.map(canConnect))).some(Boolean), {
      timeout: 3_000,
      what: "an inspector port",
    }).catch(() => false);
    const result = await running;
    assert.equal(result.timedOut, true, `the app ended early: ${result.stderr}`);
    assert.equal(reachable, listens);
  });
}
