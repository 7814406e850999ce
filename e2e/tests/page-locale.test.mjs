// Everyday looks of the real window: stored times in the app's own time zone, the settings'
// unit and currency symbol, the Chinese menu bar, one-line table rows with right-aligned
// figures, pages that use a large window and dialogs that fit a small one; screenshots of
// every page in both appearances at 960 × 680 and 1600 × 1000 (e2e/artifacts/page-locale-*).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";

import { invoke, sqlite, waitFor } from "../lib/app.mjs";
import { test } from "../lib/runner.mjs";
import { freshBooks, literal } from "./page-support.mjs";

/** Runs `start` with TZ set for the launched app (and so for its web process). */
async function inZone(tz, start) {
  const saved = process.env.TZ;
  process.env.TZ = tz;
  try {
    return await start();
  } finally {
    if (saved === undefined) delete process.env.TZ;
    else process.env.TZ = saved;
  }
}

const longAddress = "广东省深圳市南山区科技园南区高新南一道飞亚达科技大厦十八楼东侧 1801-1805 室";

/** A shop whose texts test the layout: long names and addresses, short cells that used to wrap. */
async function seed(page) {
  const { driver } = page;
  const product = async (name, category, unit, buy, sell, stock, min) =>
    (
      await invoke(driver, "create_product", {
        product: { name, category, unit, buy_price: buy, sell_price: sell, stock, min_stock: min, notes: "" },
      })
    ).ok;
  const milk = await product("光明优倍鲜牛奶 950ml 家庭装（冷藏）", "乳制品", "盒", 12.5, 18.8, 3, 30);
  await product("可口可乐 330ml", "饮料", "罐", 2.1, 3.5, 240, 24);
  await product("农夫山泉 550ml", "饮料", "瓶", 1.2, 2, 1234.5, 50);
  const supplier = (
    await invoke(driver, "create_supplier", {
      supplier: { name: "华南乳业配送中心", contact: "张三", phone: "0755-8888 6666", address: longAddress, notes: "每周二、周五送货" },
    })
  ).ok;
  const customer = (
    await invoke(driver, "create_customer", {
      customer: { name: "李四便利店", contact: "李四", phone: "138 0013 8000", address: "南山区桃园路 1 号", notes: "" },
    })
  ).ok;
  const moveIn = (
    await invoke(driver, "create_stock_in", {
      record: { product_id: milk.id, supplier_id: supplier.id, quantity: 24, unit_price: 12.5, notes: "早班补货" },
    })
  ).ok;
  const moveOut = (
    await invoke(driver, "create_stock_out", {
      record: { product_id: milk.id, customer_id: customer.id, quantity: 2.5, unit_price: 18.8, notes: "" },
    })
  ).ok;
  return { milk, moveIn, moveOut };
}

/** The cells of the listed rows, as texts. */
function rowCells(page) {
  return page.driver.executeScript(`
    return [...document.querySelectorAll("tbody tr[data-row]")].map((row) =>
      [...row.cells].map((cell) => cell.innerText.trim()));`);
}

for (const [zone, local] of [
  ["Asia/Shanghai", ["2026-12-15 12:19:07", "2026-12-15 12:30:00"]],
  ["America/Los_Angeles", ["2026-12-14 20:19:07", "2026-12-14 20:30:00"]],
]) {
  test(`stored UTC times are listed in the app's time zone (${zone})`, async () => {
    const page = await inZone(zone, () => freshBooks());
    // The web process runs in the zone the app was given.
    const offset = await page.driver.executeScript("return new Date('2026-12-15T04:19:07Z').getTimezoneOffset()");
    assert.equal(offset, zone === "Asia/Shanghai" ? -480 : 480);
    const { moveIn, moveOut } = await seed(page);
    sqlite(page.app.dbPath, `UPDATE stock_in SET created_at = '2026-12-15 04:19:07' WHERE id = '${moveIn.id}'`);
    sqlite(page.app.dbPath, `UPDATE stock_out SET created_at = '2026-12-15 04:30:00' WHERE id = '${moveOut.id}'`);

    await page.go("入库");
    await page.waitForText(local[0]);
    assert.ok(!(await page.driver.executeScript("return document.body.innerText")).includes("04:19"));
    await page.go("出库");
    await page.waitForText(local[1]);

    // What the commands answer stays the stored UTC text.
    const listed = await invoke(page.driver, "get_stock_in_records", {});
    assert.equal(listed.ok[0].created_at, "2026-12-15 04:19:07");
  });
}

test("the settings' unit fills new products and their currency symbol shows on every amount", async () => {
  const page = await freshBooks();
  await seed(page);
  await page.go("设置");
  await page.type(page.field("默认计量单位"), "件");
  await page.type(page.field("货币符号"), "元");
  await page.click(page.button("保存设置"));
  await page.waitForText("✓ 已保存");

  await page.go("总览");
  await page.waitForText("+24 | 元300.00");
  const dashboard = await page.driver.executeScript("return document.body.innerText");
  assert.match(dashboard, /元\d+\.\d{2}/);
  assert.match(dashboard, /-2\.5 \| 元47\.00/);
  assert.ok(!dashboard.includes("¥"), dashboard);

  await page.go("商品");
  await page.waitForText("元12.50");
  await page.click(page.button("新增商品"));
  assert.equal(await page.value(page.field("单位", page.dialog)), "件");
  await page.type(page.field("商品名称 *", page.dialog), "洗衣液");
  await page.click(page.button("保存", page.dialog));
  await waitFor(async () => (await rowCells(page)).some((cells) => cells[0] === "洗衣液" && cells[2] === "件"), {
    what: "the new product with the unit 件",
  });

  await page.go("入库");
  await page.waitForText("金额 元300.00");
  await page.click(page.button("新增入库"));
  await page.choose("商品 *", "可口可乐 330ml");
  await page.type(page.field("数量 *", page.dialog), "2");
  await page.waitForText("元4.20");
  await page.click(page.button("取消", page.dialog));

  await page.go("出库");
  await page.waitForText("元18.80");
  await page.go("报表");
  await page.waitForText("元47.00");
  const reports = await page.driver.executeScript("return document.body.innerText");
  assert.ok(!reports.includes("¥"), reports);
});

/** The window's menu bar as GTK built it, with the shortcut of each item. */
const chineseMenu = [
  { label: "Kestrova", items: [["隐藏(_H)", "<Primary>h"], null, ["退出(_Q)", "<Primary>q"]] },
  { label: "文件(_F)", items: [["关闭窗口(_C)", "<Primary>w"]] },
  {
    label: "编辑(_E)",
    items: [
      ["撤销(_U)", "<Primary>z"],
      ["重做(_R)", "<Primary><Shift>z"],
      null,
      ["剪切(_T)", "<Primary>x"],
      ["复制(_C)", "<Primary>c"],
      ["粘贴(_P)", "<Primary>v"],
      ["全选(_A)", "<Primary>a"],
    ],
  },
  { label: "视图(_V)", items: [["全屏(_F)", "F11"]] },
  { label: "窗口(_W)", items: [["最小化(_M)", "<Primary>m"], ["缩放(_Z)", ""]] },
  { label: "帮助(_H)", items: [["关于 Kestrova", ""]] },
];

test("the menu bar is in Chinese with the same items and shortcuts", async () => {
  const page = await freshBooks();
  const { ok: menus, error } = await invoke(page.driver, "menu_bar_labels", {});
  assert.equal(error, undefined);
  assert.deepEqual(
    menus,
    chineseMenu.map(({ label, items }) => ({
      label,
      items: items.map((item) => item && { label: item[0], shortcut: item[1] }),
    })),
  );
  // Nothing but the program's name is in Latin letters.
  const labels = menus.flatMap((menu) => [menu.label, ...menu.items.filter(Boolean).map((item) => item.label)]);
  for (const label of labels) assert.doesNotMatch(label.replace(/Kestrova|\(_[A-Z]\)/g, ""), /[A-Za-z]/, label);

  // A person opens the Edit menu by its mnemonic, as before.
  const [x, y] = await page.driver.executeScript("return [window.screenX, window.screenY]");
  execFileSync("xdotool", ["mousemove", String(x + 400), String(y + 300), "click", "1"]);
  execFileSync("xdotool", ["key", "--clearmodifiers", "alt+e"]);
  await new Promise((resolve) => setTimeout(resolve, 500));
  await page.shot("locale-menu-edit");
  execFileSync("xdotool", ["key", "--clearmodifiers", "Escape"]);
});

test("GTK's and WebKit's own texts are asked for in Chinese, whatever the user's language", async () => {
  const saved = { LANG: process.env.LANG, LANGUAGE: process.env.LANGUAGE };
  Object.assign(process.env, { LANG: "C.UTF-8", LANGUAGE: "en_GB:en" });
  let page;
  try {
    page = await freshBooks();
  } finally {
    for (const [name, value] of Object.entries(saved)) {
      if (value === undefined) delete process.env[name];
      else process.env[name] = value;
    }
  }
  // The web view's built-in message for a field it refuses comes from WebKit's translations.
  const message = await page.driver.executeScript(`
    const input = document.createElement("input");
    input.type = "email";
    input.value = "x";
    return input.validationMessage;`);
  assert.ok(message !== "" && !/[A-Za-z]/.test(message), message);
});

/** Gives the window the outer size `width` × `height`, at the screen's top left so that all of it shows. */
async function resize(page, width, height) {
  await page.driver.manage().window().setRect({ x: 0, y: 0, width, height });
  await waitFor(async () => (await page.driver.executeScript("return window.outerWidth")) === width, {
    what: `a ${width} px window`,
  });
}

/** Per table row: its height and the texts of its cells whose text runs over more than one line. */
function rowShapes(page) {
  return page.driver.executeScript(`
    const lineTops = (cell) => {
      const tops = [];
      const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const range = document.createRange();
        range.selectNodeContents(node);
        for (const rect of range.getClientRects())
          if (rect.width > 0 && !tops.some((top) => Math.abs(top - rect.top) < 4)) tops.push(rect.top);
      }
      return tops;
    };
    return [...document.querySelectorAll("tbody tr[data-row]")].map((row) => ({
      height: row.offsetHeight,
      wrapped: [...row.cells].filter((cell) => lineTops(cell).length > 1).map((cell) => cell.innerText),
    }));`);
}

test("table rows keep one line; figures align right; a cut address shows whole on hover", async () => {
  const page = await freshBooks();
  await seed(page);
  await resize(page, 800, 560);
  for (const [entry, figures] of [
    ["商品", ["进价", "售价", "库存"]],
    ["入库", ["数量", "单价", "总金额"]],
    ["出库", ["数量", "单价", "总金额"]],
    ["供应商", []],
    ["客户", []],
  ]) {
    await page.go(entry);
    await page.find("//tbody/tr[@data-row]");
    const shapes = await rowShapes(page);
    assert.ok(shapes.length > 0, entry);
    for (const shape of shapes) {
      assert.deepEqual(shape.wrapped, [], `${entry}: cells on more than one line`);
      assert.equal(shape.height, shapes[0].height, `${entry}: rows of one height`);
    }
    const aligned = await page.driver.executeScript(
      `const heads = [...document.querySelectorAll("thead th")].map((th) => th.innerText.replace(/[↑↓]/g, "").trim());
       return arguments[0].map((name) => {
         const index = heads.indexOf(name);
         const cell = document.querySelector("tbody tr[data-row]").cells[index];
         const head = document.querySelectorAll("thead th")[index];
         return [name, getComputedStyle(cell).textAlign, getComputedStyle(head).textAlign,
                 getComputedStyle(cell).fontVariantNumeric];
       });`,
      figures,
    );
    for (const [name, cellAlign, headAlign, numeric] of aligned)
      assert.deepEqual([name, cellAlign, headAlign, numeric], [name, "right", "right", "tabular-nums"]);
  }
  await page.go("供应商");
  const address = await page.find(`//tbody//td[@title=${literal(longAddress)}]`);
  const [cut, shown] = await page.driver.executeScript(
    "return [arguments[0].scrollWidth > arguments[0].clientWidth, arguments[0].innerText]",
    address,
  );
  assert.equal(cut, true, "the long address is cut");
  assert.equal(shown, longAddress);
});

test("a large window widens the dashboard and the tables; a small one scrolls the stock-out dialog inside", async () => {
  const page = await freshBooks();
  await seed(page);
  await resize(page, 1600, 1000);
  await page.go("总览");
  await page.waitForText("最近出库");
  const [main, block] = await page.driver.executeScript(`
    const main = document.querySelector("main");
    return [main.clientWidth, main.querySelector("h2").parentElement.offsetWidth];`);
  assert.ok(block >= main - 1 && block > 1200, `dashboard ${block} px of ${main}`);
  await page.go("商品");
  const table = await page.driver.executeScript("return document.querySelector('table').offsetWidth");
  assert.ok(table > 1200, `table ${table} px`);

  await resize(page, 800, 560);
  await page.go("出库");
  await page.click(page.button("新增出库"));
  await page.choose("商品 *", "光明优倍鲜牛奶 950ml 家庭装（冷藏） (库存: 24.5盒)");
  await page.type(page.field("数量 *", page.dialog), "30");
  await page.waitForText("出库数量超过当前库存！");
  const [top, bottom, inner, scrolls] = await page.driver.executeScript(`
    const panel = document.querySelector("[role=dialog]");
    const box = panel.getBoundingClientRect();
    return [box.top, box.bottom, window.innerHeight, panel.scrollHeight > panel.clientHeight];`);
  assert.ok(top >= 0 && bottom <= inner, `dialog ${top}–${bottom} in ${inner}`);
  assert.equal(scrolls, true, "the dialog scrolls inside");
  await page.shot("locale-stock-out-editor-800x560");
  await page.driver.executeScript(
    "const panel = document.querySelector('[role=dialog]'); panel.scrollTop = panel.scrollHeight;",
  );
  await page.find(page.button("确认出库", page.dialog));
  await page.shot("locale-stock-out-editor-800x560-scrolled");
});

for (const appearance of ["light", "dark"]) {
  test(`every page at 960 × 680 and 1600 × 1000 in the ${appearance} appearance`, async () => {
    const page = await inZone("Asia/Shanghai", () => freshBooks({ dark: appearance === "dark" }));
    await seed(page);
    for (const [width, height] of [
      [960, 680],
      [1600, 1000],
    ]) {
      await resize(page, width, height);
      const shot = (name) => page.shot(`locale-${appearance}-${width}-${name}`);
      await page.go("总览");
      await page.waitForText("件商品库存不足");
      await shot("dashboard");
      for (const [entry, name, newButton] of [
        ["商品", "products", "新增商品"],
        ["入库", "stock-in", "新增入库"],
        ["出库", "stock-out", "新增出库"],
        ["供应商", "suppliers", "新增供应商"],
        ["客户", "customers", "新增客户"],
      ]) {
        await page.go(entry);
        await page.find("//tbody/tr[@data-row]");
        await shot(name);
        if (width === 960) {
          await page.click(page.button(newButton));
          await page.find(page.dialog);
          await shot(`${name}-editor`);
          await page.click(page.button("取消", page.dialog));
        }
      }
      await page.go("报表");
      await page.find("//div[@data-chart='earnings'][@data-points]");
      await shot("reports");
      await page.go("设置");
      await page.waitForText("Kestrova v1.0.0");
      await shot("settings");
    }
  }, { timeout: 180_000 });
}
