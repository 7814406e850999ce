// The entry screens, locking by hand and by inactivity, in the real window.
import assert from "node:assert/strict";

import { Key } from "selenium-webdriver";

import { bodyText, invoke } from "../lib/app.mjs";
import { test } from "../lib/runner.mjs";
import { freshBooks, launch, Page, password } from "./page-support.mjs";

test("first use: the setup screen refuses a mismatch and a short password, then opens the books", async () => {
  const page = new Page(await launch());
  await page.waitForText("首次使用，请设置主密码");
  const submit = await page.find(page.button("设置密码"));
  assert.equal(await submit.isEnabled(), false);
  const focused = await page.driver.executeScript("return document.activeElement.placeholder");
  assert.equal(focused, "主密码");
  await page.shot("setup");

  await page.type("//input[@placeholder='主密码']", "secret-1");
  await page.type("//input[@placeholder='确认主密码']", "secret-1 ");
  await page.click(page.button("设置密码"));
  await page.waitForText("两次输入的密码不一致");
  assert.equal(await page.value("//input[@placeholder='确认主密码']"), "secret-1 ");
  assert.deepEqual(await invoke(page.driver, "check_has_master_password"), { ok: false });
  await page.click("//button[@data-testid='visibility-toggle']");
  assert.equal(await (await page.find("//input[@placeholder='确认主密码']")).getAttribute("type"), "text");
  await page.shot("setup-mismatch");

  await page.submitPassword("短");
  await page.waitForText("加密错误: 主密码至少需要 6 个字符");
  assert.equal(await page.value("//input[@placeholder='主密码']"), "");
  assert.equal(await page.value("//input[@placeholder='确认主密码']"), "");

  await page.enter(password);
  await page.waitForText("商品总数");
  assert.ok((await bodyText(page.driver)).includes("暂无入库记录"));
  await page.shot("dashboard-empty");
});

test("a wrong password brings back an empty unlock screen with the backend's message", async () => {
  const first = await freshBooks();
  const dataDir = first.app.dataDir;
  await first.app.close();

  const page = new Page(await launch({ dataDir }));
  await page.waitForText("输入主密码解锁");
  await page.type("//input[@placeholder='主密码']", "not the password");
  await (await page.find("//input[@placeholder='主密码']")).sendKeys(Key.ENTER);
  await page.waitForText("主密码错误");
  assert.equal(await page.value("//input[@placeholder='主密码']"), "");
  await page.shot("unlock-wrong-password");
  await page.enter(password);
  await page.waitForText("商品总数");
});

test("lock and unlock return to the page that was shown, with its data read again", async () => {
  const page = await freshBooks();
  await page.go("商品");
  await page.click(page.button("新增商品"));
  await page.type(page.field("商品名称 *", page.dialog), "锁前商品");
  await page.click(page.button("保存", page.dialog));
  await page.waitForText("锁前商品");

  await page.go("锁定");
  await page.waitForText("输入主密码解锁");
  assert.deepEqual(await invoke(page.driver, "get_products"), { error: "应用已锁定" });
  await page.enter(password);
  await page.waitForText("商品管理");
  await page.waitForText("锁前商品");
});

test("the inactivity lock follows the saved minutes, counted on the test clock from the last input", async () => {
  const page = await freshBooks();
  const advance = (ms) => page.driver.executeScript("window.__kestrovaTestClock.advance(arguments[0])", ms);
  await page.go("设置");
  await page.type(page.field("自动锁定时间（分钟）"), "1");
  await page.click(page.button("保存设置"));
  await page.waitForText("✓ 已保存");

  await advance(59_000);
  await page.type(page.field("默认计量单位"), "箱");
  await advance(59_000);
  assert.ok((await bodyText(page.driver)).includes("常规设置"), "input restarted the count");
  await advance(1_000);
  await page.waitForText("输入主密码解锁");
  assert.deepEqual(await invoke(page.driver, "get_products"), { error: "应用已锁定" });

  // A new start applies the stored minutes as soon as the books are open.
  const dataDir = page.app.dataDir;
  await page.app.close();
  const again = new Page(await launch({ dataDir }));
  await again.enter(password);
  await again.waitForText("商品总数");
  await again.driver.executeScript("window.__kestrovaTestClock.advance(60000)");
  await again.waitForText("输入主密码解锁");
});
