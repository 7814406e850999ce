// Figures of the page at shop scale, printed (not asserted): a generated shop of 100,000
// products, 10,000 suppliers and customers and 1,000,000 movements (filled by
// kestrova-bench --fill-only), opened in the real window. Per list page: click to painted
// rows, a search keystroke to its painted result, a scroll of 10 screens (frames over 16 ms,
// the longest frame), and the web process's memory with the page open beside an empty book.
// Run through bench/host/run.sh shop, which provides a virtual display.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import {
  launchApp,
  makeProfile,
  processTree,
  sleep,
  waitForText,
} from "../../e2e/lib/app.mjs";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const benchExe =
  process.env.KESTROVA_BENCH ?? join(root, "build/bench/kestrova-bench");
const runs = Number(process.env.BENCH_RUNS ?? 5);
const scale = (process.env.BENCH_SHOP ?? "100000,10000,1000000").split(",");
const password = "benchmark password";
const median = (values) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// PSS and private memory share library pages with every other process that maps them
// (other WebKit programs running meanwhile lower both), so the resident size (RSS) and the
// anonymous memory (the page's own heap, shared with no one) are printed beside PSS.
const webProcessPss = (pid) => webProcessMemory(pid, /^Pss:\s+(\d+) kB/gm);
const webProcessRss = (pid) => webProcessMemory(pid, /^Rss:\s+(\d+) kB/gm);
const webProcessAnon = (pid) => webProcessMemory(pid, /^Anonymous:\s+(\d+) kB/gm);

function webProcessMemory(pid, field) {
  let kb = 0;
  for (const child of processTree(pid)) {
    try {
      if (
        !readFileSync(`/proc/${child}/comm`, "utf8").startsWith(
          "WebKitWebProces",
        )
      )
        continue;
      const rollup = readFileSync(`/proc/${child}/smaps_rollup`, "utf8");
      for (const [, value] of rollup.matchAll(field)) kb += Number(value);
    } catch {
      // gone meanwhile
    }
  }
  return kb / 1024;
}

async function enter(driver) {
  await driver.executeScript(
    `const [password] = arguments;
     for (const field of document.querySelectorAll("input[type=password]")) {
       field.value = password;
       field.dispatchEvent(new Event("input", { bubbles: true }));
     }
     document.querySelector("form button[type=submit]").click();`,
    password,
  );
  await waitForText(driver, "商品总数", 120_000);
}

// In the page: click a sidebar entry, then wait for a painted frame with body rows in it.
const clickToRows = (driver, label) =>
  driver.executeAsyncScript(
    `const [label, done] = arguments;
     const entry = [...document.querySelectorAll("aside button")].find((d) => d.textContent.trim() === label);
     const start = performance.now();
     entry.click();
     const check = () => {
       const row = document.querySelector("tbody tr[data-row] td");
       if (row && row.textContent.trim() !== "") requestAnimationFrame(() => done(performance.now() - start));
       else if (performance.now() - start > 10000) done("no rows");
       else requestAnimationFrame(check);
     };
     requestAnimationFrame(check);`,
    label,
  );

// In the page: set the search text as a keystroke does, then wait until the first row shows it
// and a frame is painted. Also times the part after the debounce: from the page posting its query with the text (seen
// by wrapping the bridge's postMessage) to the painted result.
const keystrokeToResult = (driver, placeholder, text) =>
  driver.executeAsyncScript(
    `const [placeholder, text, done] = arguments;
     const box = document.querySelector("input[placeholder='" + placeholder + "']");
     const bridge = window.webkit.messageHandlers.kestrova;
     let asked = null;
     bridge.postMessage = function (message) {
       if (asked === null && message.includes('"text":' + JSON.stringify(text))) asked = performance.now();
       return Object.getPrototypeOf(bridge).postMessage.call(bridge, message);
     };
     // The result is painted in the first frame after the rows change (seen as it happens).
     const tbody = document.querySelector("tbody");
     let timer = 0;
     const changed = new MutationObserver(() => {
       const cell = tbody.querySelector("tr[data-row] td");
       if (asked === null || !cell || !cell.textContent.includes(text)) return;
       changed.disconnect();
       clearTimeout(timer);
       requestAnimationFrame(() => { const now = performance.now(); finish({ total: now - start, afterDebounce: now - asked }); });
     });
     const finish = (result) => { delete bridge.postMessage; done(result); };
     changed.observe(tbody, { childList: true, subtree: true, characterData: true });
     timer = setTimeout(() => { changed.disconnect(); finish("no result: " + box.value + " / " + tbody.innerText.slice(0, 120)); }, 10000);
     const start = performance.now();
     box.value = text;
     box.dispatchEvent(new Event("input", { bubbles: true }));`,
    placeholder,
    text,
  );

// In the page: empties the search box and waits until the first row no longer shows `text`.
const clearSearch = (driver, placeholder, text) =>
  driver.executeAsyncScript(
    `const [placeholder, text, done] = arguments;
     const box = document.querySelector("input[placeholder='" + placeholder + "']");
     box.value = "";
     box.dispatchEvent(new Event("input", { bubbles: true }));
     const start = performance.now();
     const check = () => {
       const cell = document.querySelector("tbody tr[data-row] td");
       if (cell && !cell.textContent.includes(text)) done(true);
       else if (performance.now() - start > 10000) done(false);
       else requestAnimationFrame(check);
     };
     requestAnimationFrame(check);`,
    placeholder,
    text,
  );

// In the page: scroll the table by 10 screens, a sixth of a screen per frame; frame times.
const scrollTenScreens = (driver) =>
  driver.executeAsyncScript(
    `const done = arguments[0];
     const area = document.querySelector("table").parentElement;
     const step = area.clientHeight / 6;
     let frames = 0, last = performance.now();
     const gaps = [];
     const tick = (now) => {
       gaps.push(now - last);
       last = now;
       if (frames++ >= 60) return done({ over16: gaps.filter((g) => g > 17).length, longest: Math.max(...gaps), frames: gaps.length });
       area.scrollTop += step;
       requestAnimationFrame(tick);
     };
     requestAnimationFrame(tick);`,
  );

// An empty book: the web process with the products page open.
let app = await launchApp();
await waitForText(app.driver, "首次使用，请设置主密码");
await enter(app.driver);
await app.driver.executeScript(
  `[...document.querySelectorAll("aside button")].find((d) => d.textContent.trim() === "商品").click();`,
);
await sleep(2000);
const emptyPss = webProcessPss(app.pid);
const emptyRss = webProcessRss(app.pid);
const emptyAnon = webProcessAnon(app.pid);
await app.close();
console.log(
  `empty book, products page open: web process PSS ${emptyPss.toFixed(1)} MiB, RSS ${emptyRss.toFixed(1)} MiB, anonymous ${emptyAnon.toFixed(1)} MiB`,
);

// The shop. BENCH_DATA names a data directory to keep the filled shop in and to use again
// when it is already there (its scale is then whatever it was filled with).
const profile = makeProfile({ dataDir: process.env.BENCH_DATA });
mkdirSync(profile.appDir, { recursive: true });
const fillStart = Date.now();
if (!existsSync(profile.dbPath)) {
  execFileSync(
    benchExe,
    [
      "--fill-only",
      "--db",
      profile.dbPath,
      "--products",
      scale[0],
      "--parties",
      scale[1],
      "--movements",
      scale[2],
    ],
    {
      stdio: "inherit",
    },
  );
}
console.log(`shop filled in ${((Date.now() - fillStart) / 1000).toFixed(1)} s`);

app = await launchApp({ dataDir: profile.dataDir });
await waitForText(app.driver, "输入主密码解锁", 60_000);
await enter(app.driver);

// Searched names taken from the generated data, so that they exist in a shop of any size and
// are not in the first row before the search: kestrova-bench names product i "商品i" and
// gives movement i (1 ≤ i ≤ movements / 2 in each stock table) product 1 + i % products.
const [products, parties, movements] = scale.map(Number);
const productText = `商品${Math.floor(products / 8) + 1}`;
const partyText = `名称${Math.floor(parties / 8) + 1}`;
const movementText = `商品${1 + (Math.floor(movements / 4) % products)}`;
const allPages = [
  { label: "商品", placeholder: "搜索商品...", text: productText },
  { label: "入库", placeholder: "搜索商品、供应商、备注...", text: movementText },
  { label: "出库", placeholder: "搜索商品、客户、备注...", text: movementText },
  { label: "供应商", placeholder: "搜索供应商...", text: partyText },
  { label: "客户", placeholder: "搜索客户...", text: partyText },
];
// BENCH_PAGES: only these pages (labels, comma-separated).
const pages = process.env.BENCH_PAGES
  ? allPages.filter((page) => process.env.BENCH_PAGES.split(",").includes(page.label))
  : allPages;
console.log(
  "page      click→rows (ms)  keystroke→result (ms, debounce 120 included; after the debounce)  scroll 10 screens  web PSS (MiB)",
);
let largest = 0;
for (const page of pages) {
  const clicks = [];
  for (let i = 0; i < runs; i++) {
    await app.driver.executeScript(
      `[...document.querySelectorAll("aside button")].find((d) => d.textContent.trim() === "总览").click();`,
    );
    await waitForText(app.driver, "商品总数");
    await sleep(300);
    const click = await clickToRows(app.driver, page.label);
    if (typeof click === "string") console.log(`  ${page.label}: ${click}`);
    else clicks.push(click);
  }
  await sleep(300);
  const scroll = await scrollTenScreens(app.driver);
  await sleep(500);
  const keys = [];
  const afterDebounce = [];
  for (let i = 0; i < runs; i++) {
    const key = await keystrokeToResult(app.driver, page.placeholder, page.text);
    if (typeof key === "string") console.log(`  ${page.label}: ${key}`);
    else {
      keys.push(key.total);
      afterDebounce.push(key.afterDebounce);
    }
    await clearSearch(app.driver, page.placeholder, page.text);
    await sleep(500);
  }
  const pss = webProcessPss(app.pid);
  largest = Math.max(largest, pss);
  console.log(
    `${page.label.padEnd(6)}  ${median(clicks).toFixed(1).padStart(14)}  ${median(keys).toFixed(1).padStart(20)}; ${median(afterDebounce).toFixed(1).padStart(6)}` +
      `  ${String(scroll.over16).padStart(22)} of ${scroll.frames} frames over 16 ms, longest ${scroll.longest.toFixed(1)} ms` +
      `  ${pss.toFixed(1).padStart(8)}`,
  );
}
console.log(
  `web process PSS after all the pages above: ${largest.toFixed(1)} MiB, empty book ${emptyPss.toFixed(1)} MiB (${(largest / emptyPss).toFixed(2)}×)`,
);
await app.close();

// Each list alone: a new window on the shop, unlocked, the page opened, scrolled 10 screens.
console.log("web process memory with one list open in a new window (MiB):");
let largestAlone = 0;
for (const page of pages) {
  app = await launchApp({ dataDir: profile.dataDir });
  await waitForText(app.driver, "输入主密码解锁", 60_000);
  await enter(app.driver);
  await clickToRows(app.driver, page.label);
  await scrollTenScreens(app.driver);
  await sleep(2000);
  const pss = webProcessPss(app.pid);
  const rss = webProcessRss(app.pid);
  const anon = webProcessAnon(app.pid);
  largestAlone = Math.max(largestAlone, rss);
  console.log(
    `  ${page.label.padEnd(6)} PSS ${pss.toFixed(1)}, RSS ${rss.toFixed(1)} (${(rss / emptyRss).toFixed(2)}× the empty book), anonymous ${anon.toFixed(1)} (${(anon / emptyAnon).toFixed(2)}×)`,
  );
  await app.close();
}
console.log(
  `web process RSS: largest list open ${largestAlone.toFixed(1)} MiB, empty book ${emptyRss.toFixed(1)} MiB (${(largestAlone / emptyRss).toFixed(2)}×)`,
);
