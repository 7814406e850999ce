// The suppliers and customers pages, against the real backend.
import assert from "node:assert/strict";

import { invoke } from "../lib/app.mjs";
import { test } from "../lib/runner.mjs";
import { freshBooks, literal } from "./page-support.mjs";

async function addParty(page, newLabel, fields) {
  await page.click(page.button(newLabel));
  for (const [label, text] of Object.entries(fields)) await page.type(page.field(label, page.dialog), text);
  await page.click(page.button("保存", page.dialog));
  await page.waitForText(fields["名称 *"].trim());
}

/** Width, whether the text is cut, and the number of text lines of one cell of a party's row. */
function cellLook(page, name, column) {
  return page.driver.executeScript(
    `const row = [...document.querySelectorAll("tbody tr")].find((r) => r.cells[0].innerText === arguments[0]);
     const cell = row.cells[arguments[1]];
     const text = document.createRange();
     text.selectNodeContents(cell);
     const tops = new Set([...text.getClientRects()].map((rect) => Math.round(rect.top)));
     return { width: cell.getBoundingClientRect().width, cut: cell.scrollWidth > cell.clientWidth, lines: tops.size };`,
    name,
    column,
  );
}

test("suppliers: searched by contact, edited with created_at kept, deleted after confirmation", async () => {
  const page = await freshBooks();
  await page.go("供应商");
  await page.waitForText('暂无供应商，点击"新增供应商"添加');
  await page.click(page.button("新增供应商"));
  await page.type(page.field("名称 *", page.dialog), "  ");
  await page.click(page.button("保存", page.dialog));
  assert.deepEqual(await invoke(page.driver, "get_suppliers"), { ok: [] });
  await page.shot("supplier-editor");
  await page.click(page.button("取消", page.dialog));

  await addParty(page, "新增供应商", {
    "名称 *": "华强电子",
    联系人: "张三",
    电话: "0755-1234",
    地址: "广东省深圳市福田区华强北路赛格电子市场十楼一零零八号一直往里走到尽头",
  });
  await addParty(page, "新增供应商", { "名称 *": "张记五金", 联系人: "" });
  await addParty(page, "新增供应商", { "名称 *": "宏达", 联系人: "李四" });
  await page.shot("suppliers");

  // A long address is cut off with an ellipsis at 200 px, even where the table has room to spare.
  const address = await cellLook(page, "华强电子", 3);
  assert.ok(address.width <= 200, `address cell ${address.width} px wide`);
  assert.deepEqual([address.cut, address.lines], [true, 1]);

  await page.type("//input[@placeholder='搜索供应商...']", "张");
  assert.deepEqual((await page.rows()).map((r) => r.split(" ")[0]).sort(), ["华强电子", "张记五金"]);
  await page.type("//input[@placeholder='搜索供应商...']", "0755");
  await page.waitForText("没有匹配的供应商");
  await page.type("//input[@placeholder='搜索供应商...']", "");

  const before = (await invoke(page.driver, "get_suppliers")).ok.find((s) => s.name === "宏达");
  await page.click("//tbody/tr[td[1][normalize-space(.)='宏达']]//button[@aria-label='编辑']");
  await page.find(page.text("编辑供应商"));
  assert.equal(await page.value(page.field("联系人", page.dialog)), "李四");
  await page.type(page.field("电话", page.dialog), "13900000000");
  const notes = "每月二十五日对账，货到付款，节假日顺延，大件商品需提前三天预约送货时间，请勿在午休时段送货";
  await page.type(page.field("备注", page.dialog), notes);
  await page.click(page.button("保存", page.dialog));
  await page.waitForText("13900000000");
  const after = (await invoke(page.driver, "get_suppliers")).ok.find((s) => s.id === before.id);
  assert.deepEqual(after, { ...before, phone: "13900000000", notes });
  // A long note is cut on one line too, so that every row keeps one height; hovering shows it whole.
  const note = await cellLook(page, "宏达", 4);
  assert.deepEqual([note.cut, note.lines], [true, 1]);
  await page.find(`//tbody/tr[td[1][normalize-space(.)='宏达']]/td[5][@title=${literal(notes)}]`);

  await page.click("//tbody/tr[td[1][normalize-space(.)='宏达']]//button[@aria-label='删除']");
  await page.answerConfirm("确定删除供应商「宏达」？", false, { title: "删除供应商" });
  await page.click("//tbody/tr[td[1][normalize-space(.)='宏达']]//button[@aria-label='删除']");
  await page.answerConfirm("确定删除供应商「宏达」？", true, { title: "删除供应商" });
  await page.find("//tbody[count(tr)=2]");
  assert.equal((await invoke(page.driver, "get_suppliers")).ok.length, 2);
});

test("customers: created, searched and deleted on their own page", async () => {
  const page = await freshBooks();
  await page.go("客户");
  await page.waitForText('暂无客户，点击"新增客户"添加');
  await addParty(page, "新增客户", { "名称 *": " 王小二 ", 联系人: "小二" });
  assert.equal((await invoke(page.driver, "get_customers")).ok[0].name, " 王小二 ");
  await page.type("//input[@placeholder='搜索客户...']", "小二");
  assert.equal((await page.rows()).length, 1);
  await page.shot("customers");
  await page.click("//tbody/tr//button[@aria-label='删除']");
  await page.answerConfirm("确定删除客户「 王小二 」？", true, { title: "删除客户" });
  await page.waitForText('暂无客户，点击"新增客户"添加');
});
