// The settings page: preferences, the export file and the wipe, against the real backend.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";

import { bodyText, invoke, waitFor } from "../lib/app.mjs";
import { test } from "../lib/runner.mjs";
import { freshBooks, launch, Page, password } from "./page-support.mjs";

test("settings are saved, shown as saved for two seconds, and read back after a restart", async () => {
  const page = await freshBooks();
  await page.go("设置");
  await page.waitForText("Kestrova v1.0.0");
  assert.equal(await page.value(page.field("自动锁定时间（分钟）")), "5");
  await page.type(page.field("自动锁定时间（分钟）"), "90");
  await page.type(page.field("默认计量单位"), "箱");
  await page.type(page.field("货币符号"), "$");
  await page.click(page.button("保存设置"));
  await page.waitForText("✓ 已保存");
  await page.shot("settings-saved");
  await waitFor(async () => !(await bodyText(page.driver)).includes("✓ 已保存"), {
    timeout: 4_000,
    what: "the label to return",
  });
  assert.deepEqual(await invoke(page.driver, "get_settings"), {
    ok: { auto_lock_minutes: 90, default_unit: "箱", currency_symbol: "$" },
  });

  // Clearing the minutes puts 5 back into the field.
  await page.type(page.field("自动锁定时间（分钟）"), "");
  assert.equal(await page.value(page.field("自动锁定时间（分钟）")), "5");

  const dataDir = page.app.dataDir;
  await page.app.close();
  const again = new Page(await launch({ dataDir }));
  await again.enter(password);
  await again.go("设置");
  await waitFor(async () => (await again.value(again.field("自动锁定时间（分钟）"))) === "90", {
    what: "the stored minutes",
  });
  assert.equal(await again.value(again.field("默认计量单位")), "箱");
  assert.equal(await again.value(again.field("货币符号")), "$");
});

test("the export file holds exactly what export_data answers", async () => {
  const page = await freshBooks();
  await invoke(page.driver, "create_product", {
    product: { name: "导出品", category: "类", unit: "个", buy_price: 2.5, sell_price: 3, stock: 5, min_stock: 0, notes: "注\"释" },
  });
  await page.go("设置");
  await page.click(page.button("导出数据"));
  const name = `Kestrova_数据导出_${new Date().toISOString().slice(0, 10)}.json`;
  const file = join(page.app.downloadsDir, name);
  await waitFor(() => existsSync(file) && readFileSync(file, "utf8").endsWith("}"), { what: file });
  const answered = (await invoke(page.driver, "export_data")).ok;
  const stamp = (text) => text.replace(/"exported_at": "[^"]*"/, '"exported_at": "…"');
  const saved = readFileSync(file, "utf8");
  assert.equal(stamp(saved), stamp(answered));
  assert.match(saved, /"stock": 5\.0,/);
  assert.equal(await page.errorBox(), null);
});

test("the wipe asks, then wants the master password, stops at either cancel, and then returns to first use", async () => {
  const page = await freshBooks();
  await invoke(page.driver, "create_supplier", {
    supplier: { name: "留下", contact: "", phone: "", address: "", notes: "" },
  });
  await page.go("设置");
  await page.shot("settings");
  const [first, second] = ["⚠️ 确定要清除所有数据吗？此操作不可恢复！", "请输入主密码以确认清除全部数据。"];
  const title = "清除所有数据";

  await page.click(page.button("清除所有数据"));
  await page.answerConfirm(first, false, { title });
  await page.click(page.button("清除所有数据"));
  await page.answerConfirm(first, true, { title });
  await page.answerConfirm(second, false, { title, password });
  assert.equal((await invoke(page.driver, "get_suppliers")).ok.length, 1);
  assert.ok((await bodyText(page.driver)).includes("常规设置"));

  await page.click(page.button("清除所有数据"));
  await page.answerConfirm(first, true, { title });
  await page.answerConfirm(second, true, { title, password });
  await page.waitForText("首次使用，请设置主密码");
  assert.deepEqual(await invoke(page.driver, "check_has_master_password"), { ok: false });

  await page.enter("新的主密码-2");
  await page.waitForText("常规设置"); // back on the page the wipe was started from
  assert.deepEqual(await invoke(page.driver, "get_suppliers"), { ok: [] });
});
