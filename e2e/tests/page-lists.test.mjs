// Long lists in the real window: only the rows in view are rendered, the scroll bar covers the
// whole list, heads sort, and the editors' pickers search the backend.
import assert from "node:assert/strict";

import { Key } from "selenium-webdriver";

import { invoke } from "../lib/app.mjs";
import { test } from "../lib/runner.mjs";
import { freshBooks } from "./page-support.mjs";

const count = 650;
const pad = (i) => String(i).padStart(3, "0");

/** Creates the products from inside the page, one command after another, oldest first. */
async function manyProducts(driver) {
  const failures = await driver.executeAsyncScript(
    `const [count, done] = arguments;
     (async () => {
       const failures = [];
       for (let i = 0; i < count; i++) {
         const product = { name: "零件" + String(i).padStart(3, "0"), category: i % 2 ? "五金" : "电子",
           unit: "个", buy_price: i, sell_price: i + 1, stock: 1000 - i, min_stock: 0, notes: "" };
         const answer = JSON.parse(await window.webkit.messageHandlers.kestrova.postMessage(
           JSON.stringify({ cmd: "create_product", args: { product } })));
         if (!answer.ok) failures.push(answer);
       }
       done(failures);
     })();`,
    count,
  );
  assert.deepEqual(failures, []);
  // Distinct update times, so that the default order is the creation order reversed.
  assert.ok((await invoke(driver, "get_products")).ok.length === count);
}

/** The names in the rendered body rows, spacers and rows still on their way left out. */
async function renderedNames(page) {
  return (await page.rows()).filter(Boolean).map((row) => row.split(" ")[0]);
}

test("a long product list renders the rows in view, scrolls through all of them and sorts by its heads", async () => {
  const page = await freshBooks();
  await manyProducts(page.driver);
  await page.go("商品");
  await page.waitForText("零件");
  const first = await renderedNames(page);
  assert.ok(
    first.length > 5 && first.length < 100,
    `${first.length} rows rendered`,
  );

  // Sorting: a click on a head sorts ascending with an arrow, a second click reverses.
  const stockHead =
    "//th//button[starts-with(normalize-space(.), '库存')]";
  await page.click(stockHead);
  await page.find("//th[normalize-space(.)='库存 ↑']");
  await page.waitForText(`零件${pad(count - 1)}`);
  assert.equal((await renderedNames(page))[0], `零件${pad(count - 1)}`);

  // The scroll bar spans every row: at the bottom the product with the most stock is shown.
  const [scrollHeight, rowHeight] = await page.driver.executeScript(`
    const area = document.querySelector("table").parentElement;
    return [area.scrollHeight, document.querySelector("tbody tr[data-row]").offsetHeight];`);
  assert.ok(
    scrollHeight >= count * rowHeight,
    `${scrollHeight} px for ${count} rows of ${rowHeight} px`,
  );
  await page.driver.executeScript(`
    const area = document.querySelector("table").parentElement;
    area.scrollTop = area.scrollHeight;`);
  await page.waitForText("零件000");
  const bottom = await renderedNames(page);
  assert.equal(bottom.at(-1), "零件000");
  assert.ok(
    bottom.length < 100,
    `${bottom.length} rows rendered at the bottom`,
  );
  await page.shot("products-long");

  await page.driver.executeScript(
    `document.querySelector("table").parentElement.scrollTop = 0;`,
  );
  await page.click(stockHead);
  await page.find("//th[normalize-space(.)='库存 ↓']");
  await page.waitForText("零件000");
  assert.equal((await renderedNames(page))[0], "零件000");

  // A search asks the backend, in the chosen order.
  await page.type("//input[@placeholder='搜索商品...']", "零件64");
  await page.waitForText("零件649");
  for (let i = 0; i < 50 && (await renderedNames(page)).length !== 10; i++)
    await new Promise((r) => setTimeout(r, 100));
  assert.deepEqual(
    await renderedNames(page),
    Array.from({ length: 10 }, (_, i) => `零件${640 + i}`),
  );
});

test("the stock editor's product picker filters by typing and chooses with the arrow keys and Enter", async () => {
  const page = await freshBooks();
  await manyProducts(page.driver);
  await page.go("出库");
  await page.waitForText("暂无出库记录");
  await page.click(page.button("新增出库"));
  const picker = await page.find(page.field("商品 *", page.dialog));
  await picker.click();
  // Opened, it offers the first products of the products page's order.
  await page.find("//*[@role='option'][starts-with(normalize-space(.), '零件')]");
  await picker.sendKeys("零件12");
  await page.find(
    "//*[@role='option'][normalize-space(.)='零件129 (库存: 871个)']",
  );
  const options = async () =>
    page.driver.executeScript(
      `return [...document.querySelectorAll("[role=option]")].map((o) => o.textContent);`,
    );
  // The list holds the placeholder and the ten matches, 零件120 to 零件129.
  for (let i = 0; i < 50 && (await options()).length !== 11; i++)
    await new Promise((r) => setTimeout(r, 100));
  assert.equal((await options()).length, 11);
  await picker.sendKeys("8");
  for (let i = 0; i < 50 && (await options()).length !== 2; i++)
    await new Promise((r) => setTimeout(r, 100));
  await picker.sendKeys(Key.ARROW_DOWN, Key.ENTER);
  await page.waitForText("当前库存: 872 个");
  assert.equal(await page.value(page.field("单价", page.dialog)), "129");
  assert.equal(
    await page.value(page.field("商品 *", page.dialog)),
    "零件128 (库存: 872个)",
  );
  await page.shot("stock-out-picker");
});

test("a list row is highlighted while the pointer is over it, in light and dark", async () => {
  for (const dark of [false, true]) {
    const page = await freshBooks({ dark });
    for (const name of ["零件甲", "零件乙", "零件丙"]) {
      const product = { name, category: "五金", unit: "个", buy_price: 1, sell_price: 2,
        stock: 10, min_stock: 0, notes: "" };
      assert.ok((await invoke(page.driver, "create_product", { product })).ok);
    }
    await page.go("商品");
    await page.waitForText("零件");
    const backgrounds = () =>
      page.driver.executeScript(`
        const rows = [...document.querySelectorAll("tbody tr[data-row]")].slice(0, 3);
        const theme = getComputedStyle(document.documentElement);
        const probe = document.createElement("div");
        probe.style.background = theme.getPropertyValue("--bg-secondary");
        document.body.append(probe);
        const hover = getComputedStyle(probe).backgroundColor;
        probe.remove();
        return { hover, rows: rows.map((row) => getComputedStyle(row).backgroundColor) };`);
    const row = await page.find("(//tbody/tr[@data-row])[2]/td[1]");
    await page.driver.actions().move({ origin: row }).perform();
    let seen = await backgrounds();
    for (let i = 0; i < 50 && seen.rows[1] !== seen.hover; i++) {
      await new Promise((r) => setTimeout(r, 100));
      seen = await backgrounds();
    }
    assert.equal(seen.rows[1], seen.hover);
    assert.notEqual(seen.rows[0], seen.hover);
    assert.notEqual(seen.rows[2], seen.hover);
    await page.shot(dark ? "products-hover-dark" : "products-hover");
    // The pointer moves on: the highlight follows it.
    const next = await page.find("(//tbody/tr[@data-row])[3]/td[1]");
    await page.driver.actions().move({ origin: next }).perform();
    for (let i = 0; i < 50 && seen.rows[2] !== seen.hover; i++) {
      await new Promise((r) => setTimeout(r, 100));
      seen = await backgrounds();
    }
    assert.equal(seen.rows[2], seen.hover);
    assert.notEqual(seen.rows[1], seen.hover);
    await page.app.close();
  }
});

test("sidebar entries and dashboard cards answer the pointer by the style sheet, in light and dark", async () => {
  for (const dark of [false, true]) {
    const page = await freshBooks({ dark });
    await page.waitForText("商品总数");
    // The computed look of an element, and a theme colour as the engine writes it.
    const look = (xpath) =>
      page.driver.executeScript(
        `const element = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;
         const style = getComputedStyle(element);
         return { background: style.backgroundColor, transform: style.transform };`,
        xpath,
      );
    const colour = (property) =>
      page.driver.executeScript(
        `const probe = document.createElement("div");
         probe.style.background = getComputedStyle(document.documentElement).getPropertyValue(arguments[0]);
         document.body.append(probe);
         const value = getComputedStyle(probe).backgroundColor;
         probe.remove();
         return value;`,
        property,
      );
    const settles = async (xpath, key, wanted) => {
      let seen = await look(xpath);
      for (let i = 0; i < 50 && seen[key] !== wanted; i++) {
        await new Promise((r) => setTimeout(r, 100));
        seen = await look(xpath);
      }
      assert.equal(seen[key], wanted, `${xpath} ${key}`);
    };
    const entry = (label) => `//aside//button[normalize-space(.)='${label}']`;
    const card = "//button[contains(., '供应商')][.//span[normalize-space(.)='供应商']]";

    // An entry under the pointer; the current page's entry keeps its own look.
    await page.driver.actions().move({ origin: await page.find(entry("报表")) }).perform();
    await settles(entry("报表"), "background", await colour("--bg-tertiary"));
    await settles(entry("总览"), "background", await colour("--accent-light"));
    await page.driver.actions().move({ origin: await page.find(entry("总览")) }).perform();
    await settles(entry("总览"), "background", await colour("--accent-light"));
    await settles(entry("报表"), "background", "rgba(0, 0, 0, 0)");

    // A dashboard card lifts by 2 px under the pointer and settles when it leaves.
    await page.driver.actions().move({ origin: await page.find(card) }).perform();
    await settles(card, "transform", "matrix(1, 0, 0, 1, 0, -2)");
    await page.driver.actions().move({ origin: await page.find(entry("报表")) }).perform();
    await settles(card, "transform", "none");
    await page.app.close();
  }
});
