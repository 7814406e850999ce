// Corrections (冲销) and retired products (停用) in the real window against the real backend.
import assert from "node:assert/strict";

import { invoke } from "../lib/app.mjs";
import { test } from "../lib/runner.mjs";
import { freshBooks, literal } from "./page-support.mjs";

async function makeProduct(driver, name, stock) {
  const product = { name, category: "", unit: "个", buy_price: 5, sell_price: 9, stock, min_stock: 0, notes: "" };
  return (await invoke(driver, "create_product", { product })).ok;
}

const row = (name) => `//tbody/tr[td[1][normalize-space(.)=${literal(name)}]]`;

test("a sale reversed from the stock-out page returns its stock on the products page", async () => {
  const page = await freshBooks();
  const pen = await makeProduct(page.driver, "钢笔", 10);
  const record = { product_id: pen.id, customer_id: "", quantity: 3, unit_price: 20, notes: "" };
  const sale = (await invoke(page.driver, "create_stock_out", { record })).ok;

  await page.go("出库");
  await page.find(row("钢笔"));
  await page.click(`${row("钢笔")}//button[@aria-label='冲销']`);
  await page.find(`${page.dialog}//*[normalize-space(.)='冲销后库存: 7 → 10 个']`);
  // Without a reason nothing is sent.
  await page.click(page.button("确认冲销", page.dialog));
  await page.waitForText("请填写冲销原因");
  assert.deepEqual((await invoke(page.driver, "get_reversals")).ok, []);
  await page.type(page.field("冲销原因 *", page.dialog), "客户退单");
  await page.shot("reversal-dialog");
  await page.click(page.button("确认冲销", page.dialog));
  await page.find(`${row("钢笔")}//*[normalize-space(text())='已冲销']`);
  assert.ok(await page.absent(page.dialog));
  assert.equal(await page.errorBox(), null);

  // Both entries stay: the sale, dimmed and marked with its reason, and the reversal.
  const [reversal] = (await invoke(page.driver, "get_reversals")).ok;
  assert.equal(reversal.movement_id, sale.id);
  assert.equal(reversal.reason, "客户退单");
  const mark = await page.find(`${row("钢笔")}//*[normalize-space(text())='已冲销']`);
  assert.equal(await mark.getAttribute("title"), `冲销原因：客户退单\n冲销时间：${reversal.created_at}`);
  assert.ok(await page.absent(`${row("钢笔")}//button[@aria-label='冲销']`));
  await page.waitForText("（其中 1 条已冲销，不计入合计）");
  await page.shot("stock-out-reversed");

  await page.go("商品");
  await page.find(row("钢笔"));
  assert.deepEqual(await page.rows(), ["钢笔 - 个 ¥5.00 ¥9.00 10 正常"]);
});

test("a product with history is retired instead of deleted, and leaves the stock editors' picker", async () => {
  const page = await freshBooks({ dark: true });
  const ink = await makeProduct(page.driver, "墨水", 4);
  await makeProduct(page.driver, "纸张", 1);
  await makeProduct(page.driver, "胶带", 3);
  const record = { product_id: ink.id, supplier_id: "", quantity: 2, unit_price: 5, notes: "" };
  await invoke(page.driver, "create_stock_in", { record });

  await page.go("商品");
  // Without movements: the delete question, once.
  await page.find(row("胶带"));
  await page.click(`${row("胶带")}//button[@aria-label='删除']`);
  await page.answerConfirm("确定删除商品「胶带」？", true, { title: "删除商品" });
  await waitUntil(async () => (await page.rows()).length === 2);
  assert.ok(await page.absent(page.dialog));

  // With movements: no delete question, only the offer to retire, in plain words.
  await page.click(`${row("墨水")}//button[@aria-label='删除']`);
  const offer = await page.find(`${page.dialog}[@aria-label='不能删除该商品']`);
  assert.equal(
    (await offer.getText()).replace(/\s+/g, ""),
    "不能删除该商品“墨水”已有1条入库或出库记录，删除会丢失这些历史，所以不能删除。" +
      "可以改为停用：停用后它不再出现在商品列表和入库、出库的商品选择中，历史记录和库存保留；" +
      "需要时可在“显示已停用”中重新启用。取消停用商品",
  );
  assert.ok(await page.absent(page.confirmDialog));
  assert.equal(await page.errorBox(), null); // no database text
  await page.shot("retire-instead-dark");
  await page.click(page.button("停用商品", page.dialog));
  await page.waitForText("纸张");
  await waitUntil(async () => (await page.rows()).length === 1);
  assert.deepEqual(await page.rows(), ["纸张 - 个 ¥5.00 ¥9.00 1 正常"]);
  assert.equal((await invoke(page.driver, "get_products")).ok.length, 2); // kept, with its history

  await page.click("//label[normalize-space(.)='显示已停用']/input");
  await page.find(row("墨水"));
  assert.ok((await page.rows()).includes("墨水 - 个 ¥5.00 ¥9.00 6 已停用"));
  await page.shot("products-retired-dark");

  // The stock-in editor's picker offers only the product still in use.
  await page.go("入库");
  await page.click(page.button("新增入库"));
  await page.click(page.field("商品 *", page.dialog));
  await page.find("//*[@role='option'][normalize-space(.)='纸张']");
  assert.ok(await page.absent("//*[@role='option'][normalize-space(.)='墨水']"));
  await page.click(page.button("取消", page.dialog));

  // Restored, it is listed again.
  await page.go("商品");
  await page.click("//label[normalize-space(.)='显示已停用']/input");
  await page.click(`${row("墨水")}//button[@aria-label='启用']`);
  await waitUntil(async () => (await page.rows()).includes("墨水 - 个 ¥5.00 ¥9.00 6 正常"));
});

async function waitUntil(check, timeout = 10_000) {
  const end = Date.now() + timeout;
  while (!(await check())) {
    if (Date.now() > end) throw new Error("timed out");
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
