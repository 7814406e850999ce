// The report page against the real backend, with the app in Shanghai's time zone so that
// local days and stored UTC times differ by eight hours.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";

import { By } from "selenium-webdriver";

import { invoke, sqlite, waitFor } from "../lib/app.mjs";
import { test } from "../lib/runner.mjs";
import { Page, freshBooks, launch } from "./page-support.mjs";

/** Runs `start` with TZ set for the launched app (and its web process). */
async function inShanghai(start) {
  const saved = process.env.TZ;
  process.env.TZ = "Asia/Shanghai";
  try {
    return await start();
  } finally {
    if (saved === undefined) delete process.env.TZ;
    else process.env.TZ = saved;
  }
}

/**
 * Tea: 10 in stock at buy price 4. Sells 2 at 10 (03-01 10:00 local), buys 8 at 7 (average
 * 5.5), sells 4 at 12 at 23:59:59 local on 03-01 and 2 at 12 at 00:00 local on 03-02.
 * Salt: 5 in stock, never sold.
 */
async function seed(page) {
  const { driver } = page;
  const product = async (name, stock, buy) =>
    (
      await invoke(driver, "create_product", {
        product: { name, category: "调味", unit: "个", buy_price: buy, sell_price: 0, stock, min_stock: 0, notes: "" },
      })
    ).ok.id;
  const move = async (kind, product_id, quantity, unit_price, utc) => {
    const party = kind === "in" ? "supplier_id" : "customer_id";
    const { ok } = await invoke(driver, `create_stock_${kind}`, {
      record: { product_id, [party]: "", quantity, unit_price, notes: "" },
    });
    sqlite(page.app.dbPath, `UPDATE stock_${kind} SET created_at = '${utc}' WHERE id = '${ok.id}'`);
  };
  const tea = await product("茶叶", 10, 4);
  await move("out", tea, 2, 10, "2026-03-01 02:00:00");
  await move("in", tea, 8, 7, "2026-03-01 06:00:00");
  await move("out", tea, 4, 12, "2026-03-01 15:59:59");
  await move("out", tea, 2, 12, "2026-03-01 16:00:00");
  await product("盐", 5, 1.5);
}

/** Picks the custom period through the page's own date fields. */
async function customPeriod(page, from, to) {
  await page.click(page.button("自定义"));
  for (const [label, value] of [
    ["开始日期", from],
    ["结束日期", to],
  ]) {
    const input = await page.find(`//input[@aria-label='${label}']`);
    await page.driver.executeScript(
      `const input = arguments[0];
       input.value = arguments[1];
       input.dispatchEvent(new Event("input", { bubbles: true }));`,
      input,
      value,
    );
  }
  await page.click(page.button("查询"));
  await page.waitForText(`${from} 至 ${to}`);
}

async function chartPoints(page, name) {
  const chart = await page.find(`//div[@data-chart='${name}']`);
  await waitFor(async () => (await chart.getAttribute("data-points")) !== null, { what: `${name} chart` });
  const canvas = await chart.findElement(By.css("canvas"));
  const { width, height } = await canvas.getRect();
  assert.ok(width > 100 && height > 100, `${name} canvas ${width}×${height}`);
  return JSON.parse(await chart.getAttribute("data-points"));
}

/** The rows of the report's tables (not the charts' legends), each as its cells' texts. */
function tableRows(page) {
  return page.driver.executeScript(`
    return [...document.querySelectorAll("section[data-table] tbody tr")].map((row) =>
      [...row.cells].map((cell) => cell.innerText.replace(/\\s+/g, " ").trim()).filter(Boolean).join(" "));`);
}

async function figure(page, label) {
  return (await page.find(`//div[@data-figure='${label}']/div[2]`)).getText();
}

test("the report page shows a period's figures, charts, best sellers and slow movers by local day", async () => {
  const page = await inShanghai(() => freshBooks());
  await seed(page);
  await page.go("报表");
  await page.waitForText("销货成本按移动加权平均进价计算");
  await customPeriod(page, "2026-03-01", "2026-03-03");

  const figures = {};
  for (const label of ["销售额", "销货成本", "毛利", "毛利率", "进货额", "销售笔数", "销售数量"])
    figures[label] = await figure(page, label);
  assert.deepEqual(figures, {
    销售额: "¥92.00",
    销货成本: "¥41.00",
    毛利: "¥51.00",
    毛利率: "55.4%",
    进货额: "¥56.00",
    销售笔数: "3",
    销售数量: "8",
  });

  // 03-01 local: 20 + 48 sold at cost 8 + 22; 03-02: the sale at local midnight.
  assert.deepEqual(await chartPoints(page, "earnings"), {
    labels: ["3月1日", "3月2日", "3月3日"],
    series: [
      { label: "销售额", values: [68, 24, 0] },
      { label: "毛利", values: [38, 13, 0] },
    ],
  });
  assert.deepEqual(await chartPoints(page, "purchases"), {
    labels: ["3月1日", "3月2日", "3月3日"],
    series: [{ label: "进货额", values: [56, 0, 0] }],
  });

  // Hovering over the first day shows its values in the legend.
  const canvas = await (await page.find("//div[@data-chart='earnings']")).findElement(By.css(".u-over"));
  const { width } = await canvas.getRect();
  await page.driver.actions().move({ origin: canvas, x: Math.round(-width / 2 + 2), y: 0 }).perform();
  await waitFor(
    async () => (await (await page.find("//div[@data-chart='earnings']//table")).getText()).includes("3月1日"),
    { what: "the hover legend" },
  );
  const legend = await (await page.find("//div[@data-chart='earnings']//table")).getText();
  assert.match(legend, /销售额\W*¥68\.00/);
  assert.match(legend, /毛利\W*¥38\.00/);

  // By revenue, by gross profit, then the slow movers: salt never sold.
  assert.deepEqual(await tableRows(page), [
    "茶叶 8 个 ¥92.00 ¥41.00 ¥51.00 55.4%",
    "茶叶 8 个 ¥92.00 ¥41.00 ¥51.00 55.4%",
    "盐 调味 5 个 ¥7.50 期前无销售",
  ]);
  await page.shot("reports");
  await page.driver.executeScript("document.querySelector('[data-table]').scrollIntoView()");
  await page.shot("reports-tables");

  // Each table leaves as CSV for spreadsheets: byte order mark, header, rows.
  await page.click(page.button("导出 CSV", "//section[@data-table='销售额前 10']"));
  const file = join(page.app.downloadsDir, "Kestrova_销售额前10_2026-03-01_2026-03-03.csv");
  await waitFor(() => existsSync(file) && readFileSync(file, "utf8").endsWith("\r\n"), { what: file });
  assert.equal(
    readFileSync(file, "utf8"),
    "\uFEFF商品,数量,销售额,销货成本,毛利,毛利率\r\n茶叶,8,92,41,51,55.4%\r\n",
  );

  // The days before: tea last sold at 00:00 local on 03-02 counts as a slow mover of 03-03.
  await customPeriod(page, "2026-03-03", "2026-03-03");
  assert.deepEqual(await tableRows(page), [
    "本期没有销售",
    "本期没有销售",
    "茶叶 调味 10 个 ¥55.00 2026-03-02 00:00",
    "盐 调味 5 个 ¥7.50 期前无销售",
  ]);

  // The presets ask for whole calendar periods of the local calendar.
  await page.click(page.button("本年"));
  await page.waitForText(`${new Date().getFullYear()}-01-01 至 ${new Date().getFullYear()}-12-31`);
  const year = await chartPoints(page, "earnings");
  assert.equal(year.labels.length, 12);
});

test("the report page in the dark appearance", async () => {
  const first = await inShanghai(() => freshBooks());
  await seed(first);
  const { dataDir } = first.app;
  await first.app.close();
  const app = await inShanghai(() => launch({ dark: true, dataDir }));
  const page = new Page(app);
  await page.enter();
  await page.go("报表");
  await customPeriod(page, "2026-03-01", "2026-03-03");
  await chartPoints(page, "earnings");
  await page.shot("reports-dark");
  await page.driver.executeScript("document.querySelector('[data-table]').scrollIntoView()");
  await page.shot("reports-tables-dark");
});
