// The products page and its editor in the real window against the real backend.
import assert from "node:assert/strict";

import { invoke } from "../lib/app.mjs";
import { test } from "../lib/runner.mjs";
import { freshBooks } from "./page-support.mjs";

async function addProduct(page, { name, category = "", buy = "", stock = "", min = "" }) {
  await page.click(page.button("新增商品"));
  await page.type(page.field("商品名称 *", page.dialog), name);
  if (category) await page.type(page.field("分类", page.dialog), category);
  if (buy) await page.type(page.field("进价", page.dialog), buy);
  if (stock) await page.type(page.field("初始库存", page.dialog), stock);
  if (min) await page.type(page.field("最低库存预警", page.dialog), min);
  await page.click(page.button("保存", page.dialog));
  await page.waitForText(name);
}

test("products are created, searched, edited and deleted only after confirmation", async () => {
  const page = await freshBooks();
  await page.go("商品");
  await page.waitForText('暂无商品，点击"新增商品"添加');
  await page.shot("products-empty");

  // A blank name and a negative price are refused by the form itself, with a message each.
  await page.click(page.button("新增商品"));
  await page.find(page.text("新增商品"));
  await page.type(page.field("商品名称 *", page.dialog), "   ");
  await page.click(page.button("保存", page.dialog));
  await page.find(`${page.dialog}//*[normalize-space(text())='请输入商品名称']`);
  await page.type(page.field("商品名称 *", page.dialog), "格尺");
  await page.type(page.field("进价", page.dialog), "-12.345");
  await page.click(page.button("保存", page.dialog));
  await page.find(`${page.dialog}//*[normalize-space(text())='不能为负数']`);
  assert.ok(await page.absent(`${page.dialog}//*[normalize-space(text())='请输入商品名称']`));
  assert.deepEqual(await invoke(page.driver, "get_products"), { ok: [] });
  await page.type(page.field("进价", page.dialog), "12.34");
  await page.type(page.field("初始库存", page.dialog), "3");
  await page.shot("product-editor-new");
  await page.click(page.button("保存", page.dialog));
  await page.waitForText("¥12.34");
  assert.ok(await page.absent(page.dialog));

  await addProduct(page, { name: "鼠标", category: "电子产品", buy: "50", stock: "2", min: "2" });
  await addProduct(page, { name: "abc-1", category: "文具" });
  // Rows come in the backend's order, which leaves products changed in one second unordered.
  assert.deepEqual((await page.rows()).sort(), [
    "abc-1 文具 个 ¥0.00 ¥0.00 0 正常",
    "格尺 - 个 ¥12.34 ¥0.00 3 正常",
    "鼠标 电子产品 个 ¥50.00 ¥0.00 2 低库存",
  ]);
  await page.shot("products");

  await page.type("//input[@placeholder='搜索商品...']", "电子");
  assert.deepEqual(await page.rows(), ["鼠标 电子产品 个 ¥50.00 ¥0.00 2 低库存"]);
  await page.type("//input[@placeholder='搜索商品...']", "ABC");
  assert.deepEqual(await page.rows(), ["abc-1 文具 个 ¥0.00 ¥0.00 0 正常"]);
  await page.type("//input[@placeholder='搜索商品...']", "无此商品");
  await page.waitForText("没有匹配的商品");
  await page.go("商品"); // the current entry empties the search and reloads
  assert.equal(await page.value("//input[@placeholder='搜索商品...']"), "");

  // Edit: no stock field, the other values as stored.
  const row = (name) => `//tbody/tr[td[1][normalize-space(.)='${name}']]`;
  await page.click(`${row("鼠标")}//button[@aria-label='编辑']`);
  await page.find(page.text("编辑商品"));
  assert.ok(await page.absent(page.field("初始库存", page.dialog)));
  assert.equal(await page.value(page.field("进价", page.dialog)), "50");
  await page.type(page.field("售价", page.dialog), "88.5");
  await page.shot("product-editor-edit");
  await page.click(page.button("保存", page.dialog));
  await page.waitForText("¥88.50");
  assert.ok((await page.rows()).includes("鼠标 电子产品 个 ¥50.00 ¥88.50 2 低库存"));

  // Delete: dismissed keeps the product, accepted removes it.
  await page.click(`${row("格尺")}//button[@aria-label='删除']`);
  await page.answerConfirm("确定删除商品「格尺」？", false, { title: "删除商品" });
  assert.equal((await page.rows()).length, 3);
  await page.click(`${row("格尺")}//button[@aria-label='删除']`);
  await page.answerConfirm("确定删除商品「格尺」？", true, { title: "删除商品" });
  await waitRows(page, 2);
  const names = (await invoke(page.driver, "get_products")).ok.map((p) => p.name).sort();
  assert.deepEqual(names, ["abc-1", "鼠标"]);
});

async function waitRows(page, count) {
  const deadline = Date.now() + 10_000;
  while ((await page.rows()).length !== count) {
    if (Date.now() > deadline) throw new Error(`expected ${count} rows: ${await page.rows()}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

test("an error is shown above an open editor and dismissed without closing it", async () => {
  const page = await freshBooks();
  await page.go("商品");
  await page.click(page.button("新增商品"));
  await page.type(page.field("商品名称 *", page.dialog), "锁后保存");
  // The backend locks behind the page's back; the save is then refused.
  assert.deepEqual(await invoke(page.driver, "lock"), { ok: null });
  await page.click(page.button("保存", page.dialog));
  const box = await page.find("//div[@role='alert']");
  assert.equal(await box.getText(), "应用已锁定");
  const onTop = await page.driver.executeScript(
    `const r = arguments[0].getBoundingClientRect();
     return arguments[0].contains(document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2));`,
    box,
  );
  assert.equal(onTop, true, "the error box lies above the dialog's backdrop");
  await page.shot("product-editor-error");
  await box.click();
  assert.equal(await page.errorBox(), null);
  assert.equal(await page.value(page.field("商品名称 *", page.dialog)), "锁后保存");
});
