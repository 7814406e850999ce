// The window and what the host does for the page: its origin and policy, downloads,
// confirmation dialogs, size.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";

import { By } from "selenium-webdriver";

import { isAlive, launchApp, sleep, waitFor, waitForText } from "../lib/app.mjs";
import { test } from "../lib/runner.mjs";

const policy = "default-src 'self'; style-src 'self' 'unsafe-inline'";

test("the page's files come from the app's own origin with the policy and their content types", async () => {
  const app = await launchApp();
  assert.equal(await app.driver.getCurrentUrl(), "app://kestrova/index.html");
  const assets = await app.driver.executeScript(`
    return [...document.querySelectorAll("script[src], link[rel=stylesheet]")].map((e) => e.src || e.href);`);
  assert.ok(assets.some((url) => url.endsWith(".js")) && assets.some((url) => url.endsWith(".css")), String(assets));
  const paths = ["app://kestrova/index.html", ...assets, "app://kestrova/no/such/file.js"];
  const responses = await app.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     Promise.all(arguments[0].map((p) => fetch(p).then((r) =>
       [r.status, r.headers.get("content-type"), r.headers.get("content-security-policy")]))).then(done);`,
    paths,
  );
  const expected = paths.map((path) => {
    if (path.includes("no/such")) return [404, "text/plain; charset=utf-8", policy];
    if (path.endsWith(".html")) return [200, "text/html; charset=utf-8", policy];
    if (path.endsWith(".js")) return [200, "text/javascript; charset=utf-8", policy];
    return [200, "text/css; charset=utf-8", policy];
  });
  assert.deepEqual(responses, expected);
});

test("the policy blocks inline scripts; other origins and new windows are refused", async () => {
  const app = await launchApp();
  const [ran, violated] = await app.driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    let violated = null;
    document.addEventListener("securitypolicyviolation", (e) => { violated = e.violatedDirective; });
    const script = document.createElement("script");
    script.textContent = "window.__inlineRan = true";
    document.body.appendChild(script);
    setTimeout(() => done([window.__inlineRan === true, violated]), 200);`);
  assert.equal(ran, false);
  assert.match(violated, /^script-src/);

  assert.equal(await app.driver.executeScript("return window.open('app://kestrova/index.html')"), null);
  await app.driver.executeScript("window.__stillHere = true; location.href = 'https://example.com/'");
  await sleep(500);
  assert.equal(await app.driver.getCurrentUrl(), "app://kestrova/index.html");
  assert.equal(await app.driver.executeScript("return window.__stillHere"), true);
});

function download(driver, name, text) {
  return driver.executeScript(
    `const link = document.createElement("a");
     link.href = URL.createObjectURL(new Blob([arguments[1]], { type: "application/json" }));
     link.download = arguments[0];
     document.body.appendChild(link);
     link.click();
     link.remove();`,
    name,
    text,
  );
}

test("downloads are saved in the downloads folder under the suggested name or a free variant", async () => {
  const app = await launchApp();
  const name = "Kestrova_数据导出_2024-05-01.json";
  // [suggested name, content, file name expected in the downloads folder]
  const cases = [
    [name, '{"first":1}', name],
    [name, '{"second":2}', "Kestrova_数据导出_2024-05-01 (1).json"],
    [name, '{"third":3}', "Kestrova_数据导出_2024-05-01 (2).json"],
    ["../../escape.txt", "outside?", "escape.txt"],
  ];
  for (const [suggested, content, expected] of cases) {
    await download(app.driver, suggested, content);
    const path = join(app.downloadsDir, expected);
    await waitFor(() => readFileSync(path, "utf8") === content, { what: `${expected} with its content` });
  }
  assert.deepEqual(readdirSync(app.downloadsDir).sort(), cases.map(([, , file]) => file).sort());
});

test("confirm() asks with WebKit's modal dialog and returns the answer", async () => {
  const app = await launchApp();
  for (const [respond, expected] of [["accept", true], ["dismiss", false]]) {
    await app.driver.executeScript("setTimeout(() => { window.__answer = confirm('确定删除该商品吗？'); }, 0)");
    const alert = await waitFor(() => app.driver.switchTo().alert(), { what: "the dialog" });
    assert.equal(await alert.getText(), "确定删除该商品吗？");
    await alert[respond]();
    assert.equal(await app.driver.executeScript("return window.__answer"), expected);
  }
});

test("the window opens centred at 960 × 680 and keeps at least 800 × 560", async () => {
  const app = await launchApp();
  const window = app.driver.manage().window();
  const opened = await window.getRect();
  assert.deepEqual([opened.width, opened.height], [960, 680]);
  const screen = await app.driver.executeScript("return [screen.width, screen.height]");
  assert.ok(Math.abs(opened.x - (screen[0] - 960) / 2) <= 1 && Math.abs(opened.y - (screen[1] - 680) / 2) <= 1);

  await window.setRect({ width: 500, height: 400 });
  const shrunk = await window.getRect();
  assert.deepEqual([shrunk.width, shrunk.height], [800, 560]);
  await window.setRect({ width: 1100, height: 800 });
  const grown = await window.getRect();
  assert.deepEqual([grown.width, grown.height], [1100, 800]);
  assert.equal(await app.driver.getTitle(), "Kestrova");
});

// Real key presses through the X server (xdotool), so they pass the window's menu
// accelerators as a person's would; WebDriver's own key events go to the page directly.
const editSteps = [
  [["ctrl+a", "ctrl+x"], ""],
  [["ctrl+v", "ctrl+v"], "hellohello"],
  [["ctrl+z"], "hello"],
  [["ctrl+shift+z"], "hellohello"],
  [["ctrl+a", "ctrl+c", "End", "ctrl+v"], "hellohellohellohello"],
];

test("the Edit menu's shortcuts cut, copy, paste, select all, undo and redo in the page's inputs", async () => {
  const app = await launchApp();
  await waitForText(app.driver, "首次使用，请设置主密码");
  await app.driver.executeScript("const input = document.createElement('input'); input.id = 'probe'; document.body.prepend(input);");
  const input = await app.driver.findElement(By.id("probe"));
  await input.click();
  execFileSync("xdotool", ["type", "hello"]);
  assert.equal(await input.getAttribute("value"), "hello");
  for (const [keys, expected] of editSteps) {
    for (const key of keys) execFileSync("xdotool", ["key", "--clearmodifiers", key]);
    assert.equal(await input.getAttribute("value"), expected, keys.join(" "));
  }
});

test("closing the window ends the process", async () => {
  const app = await launchApp();
  assert.ok(isAlive(app.pid));
  await app.driver.close();
  await waitFor(() => !isAlive(app.pid), { timeout: 10_000, what: "the process to end" });
});
