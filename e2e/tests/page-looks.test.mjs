// Every screen, page and editor in the light and the dark appearance, saved as screenshots
// (e2e/artifacts/page-look-*.png) for looking at; the checks are that the palette switches.
import assert from "node:assert/strict";

import { invoke } from "../lib/app.mjs";
import { test } from "../lib/runner.mjs";
import { launch, Page, password } from "./page-support.mjs";

async function seedBooks(driver) {
  const product = (name, category, buy, sell, stock, min) =>
    invoke(driver, "create_product", {
      product: { name, category, unit: "个", buy_price: buy, sell_price: sell, stock, min_stock: min, notes: "" },
    });
  const pen = (await product("钢笔", "文具", 12, 20, 30, 5)).ok;
  await product("无线鼠标", "电子产品", 45, 79, 2, 5);
  await product("A4 纸", "办公耗材", 18.5, 25, 120, 20);
  const supplier = (
    await invoke(driver, "create_supplier", {
      supplier: { name: "华强电子", contact: "张三", phone: "0755-1234", address: "深圳市福田区", notes: "月结" },
    })
  ).ok;
  const customer = (
    await invoke(driver, "create_customer", {
      customer: { name: "李四文具店", contact: "李四", phone: "13800000000", address: "", notes: "" },
    })
  ).ok;
  await invoke(driver, "create_stock_in", {
    record: { product_id: pen.id, supplier_id: supplier.id, quantity: 10, unit_price: 12, notes: "补货" },
  });
  await invoke(driver, "create_stock_out", {
    record: { product_id: pen.id, customer_id: customer.id, quantity: 2.5, unit_price: 20, notes: "" },
  });
}

const backgroundOf = (page) =>
  page.driver.executeScript("return getComputedStyle(document.body).backgroundColor");

for (const appearance of ["light", "dark"]) {
  test(`every screen in the ${appearance} appearance`, async () => {
    const page = new Page(await launch({ dark: appearance === "dark" }));
    const shot = (name) => page.shot(`look-${appearance}-${name}`);
    await page.waitForText("首次使用，请设置主密码");
    assert.equal(await backgroundOf(page), appearance === "dark" ? "rgb(28, 28, 30)" : "rgb(255, 255, 255)");
    await shot("setup");
    await page.enter(password);
    await seedBooks(page.driver);
    await page.go("锁定");
    await page.waitForText("输入主密码解锁");
    await shot("unlock");
    await page.enter(password);
    await page.go("总览");
    await page.waitForText("件商品库存不足");
    await shot("dashboard");

    const pages = [
      ["商品", "products", "新增商品"],
      ["入库", "stock-in", "新增入库"],
      ["出库", "stock-out", "新增出库"],
      ["供应商", "suppliers", "新增供应商"],
      ["客户", "customers", "新增客户"],
    ];
    for (const [label, name, newButton] of pages) {
      await page.go(label);
      await page.find("//tbody/tr[td[2]]");
      await shot(name);
      await page.click(page.button(newButton));
      await page.find(page.dialog);
      if (name === "stock-out") {
        await page.choose("商品 *", "无线鼠标 (库存: 2个)");
        await page.type(page.field("数量 *", page.dialog), "3");
      }
      await shot(`${name}-editor`);
      await page.click(page.button("取消", page.dialog));
    }
    await page.go("商品");
    await page.click("//tbody/tr[1]//button[@aria-label='编辑']");
    await page.find(page.text("编辑商品"));
    await shot("product-editor-edit");
    await page.click("//button[@aria-label='关闭']");
    await page.go("设置");
    await page.waitForText("Kestrova v1.0.0");
    await shot("settings");
  });
}
