// The command bridge, called from the page exactly as the page calls it.
import assert from "node:assert/strict";

import { mkdirSync } from "node:fs";
import { join } from "node:path";

import {
  appIdentifier,
  bodyText,
  invoke,
  launchApp,
  postRaw,
  screenshot,
  sqlite,
  tempDir,
  waitForText,
} from "../lib/app.mjs";
import { test } from "../lib/runner.mjs";

// [database prepared before the start, prompt shown afterwards, error line shown]
const startScreens = [
  ["none", "首次使用，请设置主密码", null],
  ["a master key row", "输入主密码解锁", null],
  ["a master_key that cannot be read", "首次使用，请设置主密码", "数据库错误: no such table: main.gone"],
];
const prepare = {
  none: () => {},
  "a master key row": (db) =>
    sqlite(db, `CREATE TABLE master_key (id INTEGER PRIMARY KEY, salt TEXT, verifier TEXT, encrypted_data_key TEXT);
                INSERT INTO master_key VALUES (1, 's', 'v', 'k');`),
  "a master_key that cannot be read": (db) => sqlite(db, "CREATE VIEW master_key AS SELECT * FROM gone;"),
};

test("the loading screen gives way to the entry screen chosen by check_has_master_password", async () => {
  for (const [database, prompt, error] of startScreens) {
    const dataDir = join(tempDir(), "share");
    mkdirSync(join(dataDir, appIdentifier), { recursive: true });
    prepare[database](join(dataDir, appIdentifier, "tarnwick.db"));

    const app = await launchApp({ dataDir });
    await waitForText(app.driver, prompt);
    const text = await bodyText(app.driver);
    assert.ok(!text.includes("加载中..."), text);
    if (error) assert.ok(text.includes(error), text);
    await screenshot(app.driver, `entry-${database.replaceAll(" ", "-")}`);
    await app.close();
  }
});

// [what is posted, the exact reply text, or a pattern for the text of an error reply]
const calls = [
  [JSON.stringify({ cmd: "check_has_master_password", args: {} }), '{"ok":false}'],
  [JSON.stringify({ cmd: "is_unlocked" }), '{"ok":false}'],
  [JSON.stringify({ cmd: "get_settings", args: {} }), '{"ok":{"auto_lock_minutes":5,"default_unit":"个","currency_symbol":"¥"}}'],
  [JSON.stringify({ cmd: "get_products", args: {} }), '{"error":"应用已锁定"}'],
  [JSON.stringify({ cmd: "get_data_key", args: {} }), /get_data_key/],
  [JSON.stringify({ cmd: "delete_product", args: {} }), /delete_product.*\bid\b/],
  ["not json", /JSON/],
  ["[1,2]", /object/],
  [JSON.stringify({ args: {} }), /"cmd"/],
  [JSON.stringify({ cmd: 5, args: {} }), /"cmd"/],
  [JSON.stringify({ cmd: "is_unlocked", args: [] }), /"args"/],
  [{ cmd: "is_unlocked" }, /JSON/], // an object, not JSON text
];

test("every call is answered with one JSON envelope: the result, or the rejection text", async () => {
  const app = await launchApp();
  for (const [message, expected] of calls) {
    const reply = await postRaw(app.driver, message);
    const what = `reply ${reply} to ${JSON.stringify(message)}`;
    assert.equal(typeof reply, "string", what);
    if (expected instanceof RegExp) {
      const answer = JSON.parse(reply);
      assert.deepEqual(Object.keys(answer), ["error"], what);
      assert.match(answer.error, expected, what);
    } else {
      assert.equal(reply, expected, what);
    }
  }
});

test("calls in flight together each settle with their own answer", async () => {
  const app = await launchApp();
  const replies = await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const post = (cmd) => window.webkit.messageHandlers.kestrova.postMessage(JSON.stringify({ cmd, args: {} }));
    const names = Array.from({ length: 60 }, (_, i) => ["is_unlocked", "get_products", "no_such_command"][i % 3]);
    Promise.all(names.map(post)).then((answers) => done(names.map((n, i) => [n, answers[i]])));`);
  assert.equal(replies.length, 60);
  for (const [name, reply] of replies) {
    const answer = JSON.parse(reply);
    if (name === "is_unlocked") assert.deepEqual(answer, { ok: false });
    else if (name === "get_products") assert.deepEqual(answer, { error: "应用已锁定" });
    else assert.match(answer.error, /no_such_command/);
  }
});

test("commands reach the real backend: set up, list, lock", async () => {
  const app = await launchApp();
  assert.deepEqual(await invoke(app.driver, "setup_master_password", { password: "短" }), {
    error: "加密错误: 主密码至少需要 6 个字符",
  });
  assert.deepEqual(await invoke(app.driver, "setup_master_password", { password: "六个汉字密码" }), { ok: null });
  assert.deepEqual(await invoke(app.driver, "is_unlocked"), { ok: true });
  assert.deepEqual(await invoke(app.driver, "get_products"), { ok: [] });
  assert.deepEqual(await invoke(app.driver, "lock"), { ok: null });
  assert.deepEqual(await invoke(app.driver, "get_suppliers"), { error: "应用已锁定" });
  assert.deepEqual(await invoke(app.driver, "unlock", { password: "wrong password" }), { error: "主密码错误" });
  assert.deepEqual(await invoke(app.driver, "unlock", { password: "六个汉字密码" }), { ok: null });
  assert.deepEqual(await invoke(app.driver, "get_customers"), { ok: [] });
});
