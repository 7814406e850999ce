// The settings page's backup, restore, CSV export and CSV import against the real backend.
// The native file dialogs are answered through the automation-only hook
// (queue_dialog_answer): a path ending in "/" answers that folder plus the suggested name.
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { bodyText, invoke, sqlite, tempDir, waitFor } from "../lib/app.mjs";
import { test } from "../lib/runner.mjs";
import { freshBooks, literal, password } from "./page-support.mjs";

const localDay = (now = new Date()) =>
  `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, "0")}-${String(now.getDate()).padStart(2, "0")}`;

const answerDialog = (page, path) => invoke(page.driver, "queue_dialog_answer", { path });

async function addProduct(page, name, fields = {}) {
  const product = { name, category: "", unit: "个", buy_price: 1, sell_price: 2, stock: 3, min_stock: 0, notes: "", ...fields };
  assert.ok((await invoke(page.driver, "create_product", { product })).ok);
}

test("backup, CSV export and CSV import from the settings page, through the file dialogs", async () => {
  const page = await freshBooks();
  const out = tempDir("kestrova-files-");
  await addProduct(page, "苹果, 红", { notes: '说"甜"\n第二行', buy_price: 123456789012.25 });
  await addProduct(page, "=梨");
  await page.go("设置");
  await page.waitForText("暂无自动备份");

  // A cancelled dialog does nothing.
  await answerDialog(page, null);
  await page.click(page.button("备份数据"));
  const backup = join(out, `Kestrova_备份_${localDay()}.db`);
  await answerDialog(page, `${out}/`);
  await page.click(page.button("备份数据"));
  await page.waitForText(`已备份到 ${backup}`);
  assert.deepEqual(readdirSync(out), [`Kestrova_备份_${localDay()}.db`]);
  assert.deepEqual(sqlite(backup, "PRAGMA integrity_check; SELECT COUNT(*) FROM products;"), ["ok", "2"]);

  await answerDialog(page, `${out}/`);
  await page.click(page.button("导出 CSV"));
  const csv = join(out, `Kestrova_商品_${localDay()}.csv`);
  await page.waitForText(`已导出 2 行到 ${csv}`);
  const text = readFileSync(csv, "utf8");
  assert.ok(text.startsWith("\uFEFF商品名称,分类,单位,进价,售价,库存,最低库存,备注,创建时间,更新时间\r\n"), text);
  assert.ok(text.includes('"苹果, 红",,个,123456789012.25,2,3,0,"说""甜""\n第二行",'), text);
  assert.ok(text.includes("'=梨,"), text);

  // An import: one new product, one existing, one without a name.
  const input = join(out, "导入.csv");
  writeFileSync(input, "\uFEFF商品名称,进价,颜色\r\n香蕉,2.5,黄\r\n,1,绿\r\n\"苹果, 红\",9,红\r\n");
  await answerDialog(page, input);
  await page.click(page.button("导入 CSV"));
  await page.waitForText("第 3 行：缺少名称");
  await page.waitForText("颜色（不导入）");
  assert.equal((await invoke(page.driver, "get_products")).ok.length, 2, "nothing written before the confirmation");
  await page.driver.executeScript("arguments[0].scrollIntoView()", await page.find("//*[@data-testid='import-preview']"));
  await page.shot("settings-import-preview");
  await page.click(page.button("确认导入"));
  await page.waitForText("导入完成：新增 1 条，更新 0 条，跳过 1 条，无效 1 行");
  const names = (await invoke(page.driver, "get_products")).ok.map((p) => p.name).sort();
  assert.deepEqual(names, ["=梨", "苹果, 红", "香蕉"]);
  assert.equal(await page.errorBox(), null);
});

test("restoring an automatic backup locks on the restored books; a bad file changes nothing", async () => {
  const page = await freshBooks({ dark: true });
  const out = tempDir("kestrova-files-");
  await addProduct(page, "备份前");
  // Unlocking takes the day's automatic backup.
  await invoke(page.driver, "lock");
  assert.deepEqual(await invoke(page.driver, "unlock", { password }), { ok: null });
  await addProduct(page, "备份后");
  await page.go("设置");
  const list = await page.find("//table[@data-testid='backup-list']");
  await page.driver.executeScript("arguments[0].scrollIntoView()", list);
  await page.shot("settings-backups-dark");

  const notBooks = join(out, "notes.db");
  writeFileSync(notBooks, "不是数据库");
  await answerDialog(page, notBooks);
  await page.click(page.button("从备份文件恢复"));
  await page.answerConfirm(
    "恢复会用备份中的数据替换当前全部数据（当前数据会先自动备份）。恢复后请用该备份的主密码解锁。确定恢复吗？",
    true,
    { title: "从备份恢复" },
  );
  await waitFor(async () => (await page.errorBox())?.startsWith("文件错误: 不是数据库文件"), { what: "the error" });
  assert.equal((await invoke(page.driver, "get_products")).ok.length, 2);

  await page.click("//table[@data-testid='backup-list']//button[normalize-space(.)='恢复']");
  await page.answerConfirm(
    "恢复会用备份中的数据替换当前全部数据（当前数据会先自动备份）。恢复后请用该备份的主密码解锁。确定恢复吗？",
    true,
    { title: "从备份恢复" },
  );
  await page.waitForText("输入主密码解锁");
  await page.enter(password);
  const names = (await invoke(page.driver, "get_products")).ok.map((p) => p.name);
  assert.deepEqual(names, ["备份前"]);

  // The wipe asks about the backups (now two: the day's and the one before the restore).
  await page.go("设置");
  await page.find(`//td[normalize-space(.)=${literal("恢复")}] | //button[normalize-space(.)='恢复']`);
  await page.click(page.button("清除所有数据"));
  const title = "清除所有数据";
  await page.answerConfirm("⚠️ 确定要清除所有数据吗？此操作不可恢复！", true, { title });
  await page.answerConfirm("请输入主密码以确认清除全部数据。", true, { title, password });
  await page.answerConfirm("是否同时删除自动备份？（确定：删除；取消：保留）", true, { title });
  await page.waitForText("首次使用，请设置主密码");
  const backups = join(page.app.appDir, "backups");
  assert.deepEqual(existsSync(backups) ? readdirSync(backups) : [], []);
  assert.ok(!(await bodyText(page.driver)).includes("文件错误"));
});
