// Everyday use: the keyboard alone, inline validation, success notices, the error box, the
// program's own confirm dialog, the inactivity lock keeping an editor's input, and the wipe's
// master password. Screens are shot in light and dark.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";

import { Key } from "selenium-webdriver";

import { bodyText, invoke, waitFor } from "../lib/app.mjs";
import { test } from "../lib/runner.mjs";
import { freshBooks, literal, password } from "./page-support.mjs";

const pages = ["总览", "商品", "入库", "出库", "报表", "供应商", "客户", "设置"];

/** Presses keys on whatever has the focus, as the keyboard does. */
async function press(page, ...keys) {
  let actions = page.driver.actions();
  for (const key of keys) actions = actions.sendKeys(key);
  await actions.perform();
}

/** Shift+Tab (a chord would also type its closing NULL key into a field). */
async function backTab(page) {
  await page.driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();
}

/** What has the focus: its tag, text, label, whether it is inside a dialog, and its ring. */
function focused(page) {
  return page.driver.executeScript(`
    const e = document.activeElement;
    if (!e || e === document.body) return null;
    const look = getComputedStyle(e);
    const dialog = e.closest("[role=dialog],[role=alertdialog]");
    return {
      tag: e.tagName.toLowerCase(),
      text: (e.innerText || "").replace(/\\s+/g, " ").trim(),
      label: e.getAttribute("aria-label") || e.closest("label")?.querySelector("span")?.textContent || "",
      dialog: dialog ? dialog.getAttribute("aria-label") : null,
      ring: look.outlineStyle !== "none" && parseFloat(look.outlineWidth) >= 2,
      outline: look.outlineStyle + " " + look.outlineWidth + " " + e.matches(":focus-visible"),
    };`);
}

const named = (f) => (f ? f.text || f.label : "");

/**
 * Presses Tab until the focus is on something named `name` (with `card`, a button whose text
 * is `name` followed by its figure); fails after `max` presses.
 */
async function tabTo(page, name, { max = 60, back = false, card = false } = {}) {
  const seen = [];
  for (let i = 0; i < max; ++i) {
    if (back) await backTab(page);
    else await press(page, Key.TAB);
    let f = await focused(page);
    seen.push(named(f));
    const hit = card ? f?.text.startsWith(`${name} `) : f && (f.text === name || f.label === name);
    if (hit) {
      // Entries with a transition grow their ring over 150 ms.
      if (!f.ring) f = await new Promise((r) => setTimeout(r, 300)).then(() => focused(page));
      assert.ok(f.ring, `${name} shows a focus ring (${f.outline})`);
      return f;
    }
  }
  throw new Error(`Tab never reached ${name}; passed ${seen.join(" | ")}`);
}

/** Types into the focused field (after selecting what it holds). */
async function typeHere(page, text) {
  await page.driver.actions().keyDown(Key.CONTROL).sendKeys("a").keyUp(Key.CONTROL).perform();
  await press(page, text === "" ? Key.BACK_SPACE : text);
}

const noticeXPath = "//div[@data-testid='notice']";
async function notice(page, text) {
  await page.find(`${noticeXPath}[normalize-space(.)=${literal(`✓ ${text}`)}]`);
}

/** The messages under the fields of the open dialog. */
function problems(page) {
  return page.driver.executeScript(
    `return [...document.querySelectorAll("[role=dialog] [data-testid=field-problem]")].map((e) => e.textContent);`,
  );
}

/** Latin words on the screen, apart from the product's own name and file-format names. */
async function englishWords(page) {
  const allowed = new Set(["Kestrova", "CSV", "UTF", "Excel", "WPS", "KB", "MB", "JSON", "db", "csv", "v"]);
  const text = await bodyText(page.driver);
  // Units after a figure (330ml) are not words.
  return (text.match(/(?<![0-9A-Za-z])[A-Za-z]{2,}/g) ?? []).filter(
    (word) => !allowed.has(word) && !/kestrova|support|app$/.test(word),
  );
}

test(
  "keyboard only: every page and dialog is reached, used and left with the keys",
  async () => {
    const page = await freshBooks();
    await invoke(page.driver, "create_supplier", {
      supplier: { name: "文具批发", contact: "", phone: "", address: "", notes: "" },
    });

    // The sidebar, the lock entry and the dashboard cards all take the focus, with a ring.
    for (const label of [...pages, "锁定"]) {
      await page.driver.executeScript("document.activeElement?.blur()");
      const f = await tabTo(page, label);
      assert.equal(f.tag, "button");
    }
    for (const card of ["商品总数", "供应商", "客户", "库存总值"]) {
      await page.driver.executeScript("document.activeElement?.blur()");
      const f = await tabTo(page, card, { card: true });
      assert.equal(f.tag, "button");
      if (card === "客户") await page.shot("everyday-keyboard-card");
    }
    await page.driver.executeScript("document.activeElement?.blur()");
    await tabTo(page, "商品");
    await press(page, Key.ENTER);
    await page.waitForText("商品管理");

    // A new product, entirely from the keyboard: the dialog starts in its first field.
    await tabTo(page, "新增商品");
    await press(page, Key.ENTER);
    await page.find(page.dialog);
    let f = await focused(page);
    assert.equal(f.label, "商品名称 *");
    assert.equal(f.dialog, "新增商品");
    assert.ok(f.ring, "the field shows the focus ring");
    await typeHere(page, "可口可乐 330ml");
    await tabTo(page, "进价");
    await typeHere(page, "2.125");
    await tabTo(page, "售价");
    await typeHere(page, "3.5");
    await page.shot("everyday-keyboard-editor");
    // Tab stays inside the dialog, both ways round.
    for (let i = 0; i < 14; ++i) {
      await press(page, Key.TAB);
      assert.equal((await focused(page))?.dialog, "新增商品", `Tab ${i + 1} stays in the dialog`);
    }
    for (let i = 0; i < 14; ++i) {
      await backTab(page);
      assert.equal((await focused(page))?.dialog, "新增商品", `Shift+Tab ${i + 1} stays in the dialog`);
    }
    await tabTo(page, "保存");
    await press(page, Key.ENTER);
    await notice(page, "已添加商品「可口可乐 330ml」");
    await waitFor(async () => named(await focused(page)).includes("新增商品"), {
      what: "the focus back on 新增商品",
    });
    assert.equal((await invoke(page.driver, "get_products")).ok[0].buy_price, 2.125);

    // Escape closes an editor and gives the focus back.
    await press(page, Key.ENTER);
    await page.find(page.dialog);
    await press(page, Key.ESCAPE);
    await waitFor(async () => page.absent(page.dialog), { what: "the editor to close" });
    assert.ok(named(await focused(page)).includes("新增商品"));

    // The sort heads are buttons.
    await tabTo(page, "按商品名称排序");

    // Stock-in: the picker is chosen with the arrows, the movement booked with Enter.
    await tabTo(page, "入库", { back: true });
    await press(page, Key.ENTER);
    await page.waitForText("入库管理");
    await tabTo(page, "新增入库");
    await press(page, Key.ENTER);
    await page.find(page.dialog);
    assert.equal((await focused(page)).label, "商品 *");
    await press(page, "可口", Key.ARROW_DOWN, Key.ENTER);
    await tabTo(page, "供应商");
    await press(page, "文具", Key.ARROW_DOWN, Key.ENTER);
    await tabTo(page, "数量 *");
    await typeHere(page, "12.5");
    await press(page, Key.ENTER); // submits the form from a field
    await notice(page, "已入库：可口可乐 330ml × 12.5个");
    await page.waitForText("+12.5");

    // Stock-out the same way.
    await tabTo(page, "出库", { back: true });
    await press(page, Key.ENTER);
    await page.waitForText("出库管理");
    await tabTo(page, "新增出库");
    await press(page, Key.ENTER);
    await page.find(page.dialog);
    await press(page, "可口", Key.ARROW_DOWN, Key.ENTER);
    await tabTo(page, "数量 *");
    await typeHere(page, "2");
    await press(page, Key.ENTER);
    await notice(page, "已出库：可口可乐 330ml × 2个");

    // The address books: a new customer, then deleted through the confirm dialog.
    await tabTo(page, "客户", { back: true });
    await press(page, Key.ENTER);
    await page.waitForText("客户管理");
    await tabTo(page, "新增客户");
    await press(page, Key.ENTER);
    await page.find(page.dialog);
    assert.equal((await focused(page)).label, "名称 *");
    await typeHere(page, "李四");
    await press(page, Key.ENTER);
    await notice(page, "已添加客户「李四」");
    await tabTo(page, "删除");
    await press(page, Key.ENTER);
    await page.find(page.confirmDialog);
    f = await focused(page);
    assert.equal(f.text, "确定");
    assert.ok(f.ring);
    await page.shot("everyday-keyboard-confirm");
    await press(page, Key.ESCAPE); // Escape is 取消
    await waitFor(async () => page.absent(page.confirmDialog), { what: "the question to close" });
    assert.equal((await invoke(page.driver, "get_customers")).ok.length, 1);
    assert.equal((await focused(page)).label, "删除");
    await press(page, Key.ENTER);
    await page.find(page.confirmDialog);
    await press(page, Key.ENTER);
    await notice(page, "已删除客户「李四」");
    assert.equal((await invoke(page.driver, "get_customers")).ok.length, 0);

    // Suppliers, reports and settings are reached too; the export is started by Enter.
    for (const label of ["供应商", "报表", "设置"]) {
      await page.driver.executeScript("document.activeElement?.blur()");
      await tabTo(page, label);
      await press(page, Key.ENTER);
      await waitFor(async () => (await focused(page))?.text === label, { what: `${label} kept focused` });
    }
    await page.waitForText("常规设置");
    await tabTo(page, "导出数据");
    await press(page, Key.ENTER);
    await page.find(noticeXPath);

    // Locking from the keyboard.
    await page.driver.executeScript("document.activeElement?.blur()");
    await tabTo(page, "锁定");
    await press(page, Key.ENTER);
    await page.waitForText("输入主密码解锁");
  },
  { timeout: 300_000 },
);

test("validation: Chinese messages under the fields instead of silence or the engine's bubbles", async () => {
  for (const dark of [false, true]) {
    const page = await freshBooks({ dark });
    const suffix = dark ? "-dark" : "";
    await page.go("商品");
    await page.click(page.button("新增商品"));
    await page.type(page.field("进价", page.dialog), "-1");
    await page.type(page.field("售价", page.dialog), "1e16");
    await page.type(page.field("最低库存预警", page.dialog), "-0.5");
    await page.click(page.button("保存", page.dialog));
    assert.deepEqual(await problems(page), [
      "请输入商品名称",
      "不能为负数",
      "数值超出范围（±1e15）",
      "不能为负数",
    ]);
    // No field of the engine's own validation is in the way.
    const engine = await page.driver.executeScript(
      `return [...document.querySelectorAll("[role=dialog] input")].map((i) => i.validationMessage).filter(Boolean);`,
    );
    assert.deepEqual(engine, []);
    assert.deepEqual(await englishWords(page), []);
    await page.shot(`everyday-validation-product${suffix}`);
    assert.deepEqual((await invoke(page.driver, "get_products")).ok, []);

    // Corrected, with any number of decimals, it saves.
    await page.type(page.field("商品名称 *", page.dialog), "格尺");
    await page.type(page.field("进价", page.dialog), "4.125");
    await page.type(page.field("售价", page.dialog), "5.0625");
    await page.type(page.field("最低库存预警", page.dialog), "0.125");
    assert.deepEqual(await problems(page), []);
    await page.click(page.button("保存", page.dialog));
    await notice(page, "已添加商品「格尺」");
    await page.shot(`everyday-notice${suffix}`);
    const [saved] = (await invoke(page.driver, "get_products")).ok;
    assert.deepEqual([saved.buy_price, saved.sell_price, saved.min_stock], [4.125, 5.0625, 0.125]);

    // A movement without product, with zero quantity, then a negative price.
    await page.go("入库");
    await page.click(page.button("新增入库"));
    await page.click(page.button("确认入库", page.dialog));
    assert.deepEqual(await problems(page), ["请选择商品", "数量必须大于 0"]);
    await page.choose("商品 *", "格尺");
    await page.type(page.field("数量 *", page.dialog), "0");
    await page.type(page.field("单价", page.dialog), "-2");
    assert.deepEqual(await problems(page), ["数量必须大于 0", "不能为负数"]);
    await page.shot(`everyday-validation-stock${suffix}`);
    await page.type(page.field("数量 *", page.dialog), "0.125");
    await page.type(page.field("单价", page.dialog), "8");
    await page.click(page.button("确认入库", page.dialog));
    await notice(page, "已入库：格尺 × 0.125个");
    assert.equal((await invoke(page.driver, "get_stock_in_records")).ok[0].quantity, 0.125);

    // A blank supplier name.
    await page.go("供应商");
    await page.click(page.button("新增供应商"));
    await page.type(page.field("名称 *", page.dialog), "   ");
    await page.click(page.button("保存", page.dialog));
    assert.deepEqual(await problems(page), ["请输入名称"]);
    await page.app.close();
  }
});

test("notices: settings saved, and the export names the file it wrote", async () => {
  const page = await freshBooks();
  await page.go("设置");
  await page.click(page.button("保存设置"));
  await notice(page, "设置已保存");
  const name = `Kestrova_数据导出_${new Date().toISOString().slice(0, 10)}.json`;
  for (const file of [name, name.replace(".json", " (1).json")]) {
    await page.click(page.button("导出数据"));
    const path = join(page.app.downloadsDir, file);
    await notice(page, `已导出到 ${path}`);
    if (file === name) await page.shot("everyday-export-notice");
    await waitFor(() => existsSync(path), { what: path });
    assert.match(readFileSync(path, "utf8"), /"products": \[\]/);
    await waitFor(async () => page.absent(noticeXPath), { what: "the notice to go", timeout: 10_000 });
  }
  // The host's save keeps a name inside the downloads folder.
  const saved = await invoke(page.driver, "save_download", { suggested_name: "../../escape.txt", text: "x" });
  assert.deepEqual(saved, { ok: join(page.app.downloadsDir, "escape.txt") });
  assert.equal(readFileSync(saved.ok, "utf8"), "x");
  assert.match((await invoke(page.driver, "save_download", { suggested_name: 1 })).error, /invalid args/);
});

test("error box: closed by its button or Escape, gone on the next edit, never over the controls", async () => {
  for (const dark of [false, true]) {
    const page = await freshBooks({ dark });
    await page.go("商品");
    await page.find("//input[@placeholder='搜索商品...']");
    // The backend locks behind the page's back: the next read is refused.
    assert.deepEqual(await invoke(page.driver, "lock"), { ok: null });
    await page.click("//button[@aria-label='按商品名称排序']");
    const box = await page.find("//div[@role='alert'][normalize-space(.)!='']");
    assert.equal(await box.getText(), "应用已锁定");
    assert.equal(await box.getAttribute("aria-live"), "assertive");
    // Every control of the page's head is still where a click reaches it.
    const covered = await page.driver.executeScript(`
      return [...document.querySelectorAll("main input, main button")].filter((e) => {
        const r = e.getBoundingClientRect();
        if (r.width === 0) return false;
        const hit = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
        return hit && !e.contains(hit) && hit.closest("[role=alert]");
      }).map((e) => e.outerHTML.slice(0, 80));`);
    assert.deepEqual(covered, []);
    await page.shot(`everyday-error-box${dark ? "-dark" : ""}`);
    await page.click("//div[@role='alert']//button[@aria-label='关闭']");
    assert.equal(await page.errorBox(), null);

    await page.click("//button[@aria-label='按商品名称排序']");
    await page.find("//div[@role='alert'][normalize-space(.)!='']");
    await press(page, Key.ESCAPE);
    await waitFor(async () => (await page.errorBox()) === null, { what: "Escape to close the box" });

    await page.click("//button[@aria-label='按商品名称排序']");
    await page.find("//div[@role='alert'][normalize-space(.)!='']");
    await page.type("//input[@placeholder='搜索商品...']", "可");
    await waitFor(async () => (await page.errorBox()) !== "应用已锁定", { what: "an edit to close the box" });
    await page.app.close();
  }
});

test("confirm dialog: the program's own, in Chinese, naming what is deleted", async () => {
  for (const dark of [false, true]) {
    const page = await freshBooks({ dark });
    await invoke(page.driver, "create_product", {
      product: { name: "可口可乐 330ml", category: "", unit: "瓶", buy_price: 2, sell_price: 3, stock: 0, min_stock: 0, notes: "" },
    });
    await page.go("商品");
    await page.click("//tbody//button[@aria-label='删除']");
    const dialog = await page.find(page.confirmDialog);
    assert.equal(await dialog.getAttribute("aria-modal"), "true");
    const buttons = await page.driver.executeScript(
      `return [...document.querySelectorAll("[role=alertdialog] button")].map((b) => b.innerText.trim() || b.getAttribute("aria-label"));`,
    );
    assert.deepEqual(buttons, ["关闭", "取消", "确定"]);
    assert.deepEqual(await englishWords(page), []);
    await page.shot(`everyday-confirm${dark ? "-dark" : ""}`);
    await page.answerConfirm("确定删除商品「可口可乐 330ml」？", true, { title: "删除商品" });
    await notice(page, "已删除商品「可口可乐 330ml」");
    assert.deepEqual((await invoke(page.driver, "get_products")).ok, []);
    await page.app.close();
  }
});

test("inactivity lock: the unlock screen says why, and the open editor keeps what was typed", async () => {
  for (const dark of [false, true]) {
    const page = await freshBooks({ dark });
    await page.go("设置");
    await page.type(page.field("自动锁定时间（分钟）"), "3");
    await page.click(page.button("保存设置"));
    await notice(page, "设置已保存");
    await page.go("商品");
    await page.click(page.button("新增商品"));
    await page.type(page.field("商品名称 *", page.dialog), "雪碧 500ml");
    await page.type(page.field("进价", page.dialog), "2.375");
    await page.type(page.field("备注", page.dialog), "锁定前输入");
    await page.driver.executeScript("window.__kestrovaTestClock.advance(3 * 60000)");
    await page.waitForText("输入主密码解锁");
    await page.waitForText("已在 3 分钟无操作后自动锁定");
    assert.deepEqual(await invoke(page.driver, "get_products"), { error: "应用已锁定" });
    await page.shot(`everyday-idle-locked${dark ? "-dark" : ""}`);

    await page.enter(password);
    await page.find(page.dialog);
    assert.equal(await page.value(page.field("商品名称 *", page.dialog)), "雪碧 500ml");
    assert.equal(await page.value(page.field("进价", page.dialog)), "2.375");
    assert.equal(await page.value(page.field("备注", page.dialog)), "锁定前输入");
    assert.ok(await page.absent("//*[contains(text(), '分钟无操作后自动锁定')]"));
    await page.click(page.button("保存", page.dialog));
    await notice(page, "已添加商品「雪碧 500ml」");
    const [saved] = (await invoke(page.driver, "get_products")).ok;
    assert.deepEqual([saved.name, saved.buy_price, saved.notes], ["雪碧 500ml", 2.375, "锁定前输入"]);

    // Locked by hand, the unlock screen gives no reason.
    await page.go("锁定");
    await page.waitForText("输入主密码解锁");
    assert.ok(!(await bodyText(page.driver)).includes("分钟无操作后自动锁定"));
    await page.app.close();
  }
});

test("wipe: the master password replaces the second OK, checked by the backend", async () => {
  for (const dark of [false, true]) {
    const page = await freshBooks({ dark });
    await invoke(page.driver, "create_product", {
      product: { name: "留下", category: "", unit: "个", buy_price: 1, sell_price: 2, stock: 0, min_stock: 0, notes: "" },
    });
    // The command: true or false, never unlocking; refused while locked.
    assert.deepEqual(await invoke(page.driver, "verify_master_password", { password }), { ok: true });
    assert.deepEqual(await invoke(page.driver, "verify_master_password", { password: "x" }), { ok: false });

    await page.go("设置");
    await page.click(page.button("清除所有数据"));
    const title = "清除所有数据";
    await page.answerConfirm("⚠️ 确定要清除所有数据吗？此操作不可恢复！", true, { title });
    const dialog = page.confirmDialog;
    await page.find(`${dialog}//p[normalize-space(.)='请输入主密码以确认清除全部数据。']`);
    // Empty, then wrong: the dialog stays and says why; nothing is wiped.
    await page.click(page.button("确定", dialog));
    await page.find(`${dialog}//*[normalize-space(text())='请输入主密码']`);
    await page.type(`${dialog}//input[@type='password']`, "not the password");
    await page.click(page.button("确定", dialog));
    await page.find(`${dialog}//*[normalize-space(text())='主密码错误，请重新输入']`);
    assert.equal(await page.value(`${dialog}//input[@type='password']`), "");
    assert.equal((await invoke(page.driver, "get_products")).ok.length, 1);
    assert.deepEqual(await englishWords(page), []);
    await page.shot(`everyday-wipe-password${dark ? "-dark" : ""}`);
    // The right password wipes.
    await page.type(`${dialog}//input[@type='password']`, password);
    await press(page, Key.ENTER);
    await page.waitForText("首次使用，请设置主密码");
    await page.find("//*[contains(text(), '主密码至少 6 个字符')]");
    await page.shot(`everyday-setup-rule${dark ? "-dark" : ""}`);
    assert.deepEqual(await invoke(page.driver, "verify_master_password", { password }), { error: "应用已锁定" });
    assert.deepEqual(await invoke(page.driver, "check_has_master_password"), { ok: false });
    await page.app.close();
  }
});
