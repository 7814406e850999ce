// Purchases and sales from the stock pages, against the real backend.
import assert from "node:assert/strict";

import { invoke } from "../lib/app.mjs";
import { test } from "../lib/runner.mjs";
import { freshBooks } from "./page-support.mjs";

async function seed(driver) {
  const make = async (name, buy, sell, stock) =>
    (
      await invoke(driver, "create_product", {
        product: { name, category: "", unit: "个", buy_price: buy, sell_price: sell, stock, min_stock: 0, notes: "" },
      })
    ).ok;
  const pen = await make("钢笔", 12, 20, 3);
  const ink = await make("墨水", 5, 9.5, 10);
  await invoke(driver, "create_supplier", {
    supplier: { name: "文具批发", contact: "王五", phone: "", address: "", notes: "" },
  });
  await invoke(driver, "create_customer", {
    customer: { name: "李四", contact: "", phone: "", address: "", notes: "" },
  });
  return { pen, ink };
}

/** The movement rows without their time cells, which must be UTC times as the backend wrote them. */
async function movementRows(page) {
  const time = / \d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/;
  const rows = await page.rows();
  assert.ok(rows.every((row) => time.test(row)), String(rows));
  return rows.map((row) => row.replace(time, ""));
}

test("a purchase and a sale change the stock shown on the products page; a refused sale keeps the editor", async () => {
  const page = await freshBooks();
  await seed(page.driver);

  // Stock-in: the price follows the chosen product, replacing a typed one.
  await page.go("入库");
  await page.waitForText("暂无入库记录");
  await page.click(page.button("新增入库"));
  await page.choose("商品 *", "钢笔");
  assert.equal(await page.value(page.field("单价", page.dialog)), "12");
  await page.type(page.field("单价", page.dialog), "11");
  await page.choose("商品 *", "墨水");
  assert.equal(await page.value(page.field("单价", page.dialog)), "5");
  await page.choose("商品 *", "请选择商品");
  assert.equal(await page.value(page.field("单价", page.dialog)), "");
  await page.choose("商品 *", "钢笔");
  await page.choose("供应商", "文具批发");
  await page.type(page.field("数量 *", page.dialog), "4");
  await page.waitForText("¥48.00");
  await page.shot("stock-in-editor");
  await page.click(page.button("确认入库", page.dialog));
  await page.waitForText("+4");
  assert.deepEqual(await movementRows(page), ["钢笔 文具批发 +4 ¥12.00 ¥48.00 -"]);
  await page.shot("stock-in");

  // Stock-out: the stock shown, the price filled, the over-stock warning that does not block.
  await page.go("出库");
  await page.click(page.button("新增出库"));
  await page.choose("商品 *", "钢笔 (库存: 7个)");
  await page.waitForText("当前库存: 7 个");
  assert.equal(await page.value(page.field("单价", page.dialog)), "20");
  await page.type(page.field("数量 *", page.dialog), "9");
  await page.type(page.field("备注", page.dialog), "大单");
  await page.waitForText("出库数量超过当前库存！");
  await page.click(page.button("确认出库", page.dialog));
  const box = await page.find("//div[@role='alert']");
  assert.equal(await box.getText(), "库存不足: 库存不足，当前: 7, 需出: 9");
  assert.equal(await page.value(page.field("数量 *", page.dialog)), "9");
  assert.equal(await page.value(page.field("备注", page.dialog)), "大单");
  await page.shot("stock-out-refused");
  await box.click();

  await page.type(page.field("数量 *", page.dialog), "2.5");
  await page.choose("客户", "李四");
  await page.click(page.button("确认出库", page.dialog));
  await page.waitForText("-2.5");
  assert.deepEqual(await movementRows(page), ["钢笔 李四 -2.5 ¥20.00 ¥50.00 大单"]);
  await page.shot("stock-out");

  await page.go("商品");
  await page.waitForText("钢笔");
  const rows = await page.rows();
  assert.ok(rows.includes("钢笔 - 个 ¥12.00 ¥20.00 4.5 正常"), String(rows));
  assert.ok(rows.includes("墨水 - 个 ¥5.00 ¥9.50 10 正常"), String(rows));

  await page.go("总览");
  await page.waitForText("+4 | ¥48.00");
  await page.waitForText("-2.5 | ¥50.00");
  await page.shot("dashboard");
});
