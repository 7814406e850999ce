// Figures of the desktop host, printed (not asserted): command round trips page → C++ →
// page, start to first paint, memory of the app with its WebKit helpers, executable size.
// Run through bench/host/run.sh, which provides a virtual display.
import { execFileSync, spawn } from "node:child_process";
import { copyFileSync, existsSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";

import { exePath, launchApp, makeProfile, processTree, sleep, spawnApp, tempDir, visibleWindows, waitForText } from "../../e2e/lib/app.mjs";

const calls = Number(process.env.BENCH_CALLS ?? 2000);
const warmStarts = Number(process.env.BENCH_WARM_STARTS ?? 5);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const fmt = (ms) => `${ms.toFixed(ms < 1 ? 3 : 1)} ms`;

// Runs `count` calls of `cmd` on `handler` inside the page, one after another and then
// all at once; returns microseconds per call for both.
function roundTrips(driver, handler, cmd, count) {
  return driver.executeAsyncScript(
    `const [handler, cmd, count, done] = arguments;
     const post = () => window.webkit.messageHandlers[handler].postMessage(JSON.stringify({ cmd, args: {} }));
     (async () => {
       for (let i = 0; i < 100; i++) await post(); // warm-up
       let start = performance.now();
       for (let i = 0; i < count; i++) await post();
       const sequential = ((performance.now() - start) * 1000) / count;
       start = performance.now();
       await Promise.all(Array.from({ length: count }, post));
       const pipelined = ((performance.now() - start) * 1000) / count;
       done({ sequential, pipelined });
     })();`,
    handler,
    cmd,
    count,
  );
}

const clockTicks = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));
const uptimeMs = () => Number(readFileSync("/proc/uptime", "utf8").split(" ")[0]) * 1000;
const startedAtMs = (pid) => (Number(readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ")[19]) * 1000) / clockTicks;

// Milliseconds from the process's start to the page's first contentful paint (10 ms
// resolution: the kernel's process start time is in clock ticks).
async function startToFirstPaint(app) {
  await waitForText(app.driver, "Kestrova");
  const before = uptimeMs();
  const sinceFirstPaint = await app.driver.executeScript(`
    const paint = performance.getEntriesByType("paint").find((e) => e.name === "first-contentful-paint")
      ?? performance.getEntriesByType("paint")[0];
    return paint ? performance.now() - paint.startTime : null;`);
  const now = (before + uptimeMs()) / 2;
  if (sinceFirstPaint === null) throw new Error("the page reports no paint timing");
  return now - sinceFirstPaint - startedAtMs(app.pid);
}

function memoryOf(pids) {
  const rows = [];
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const kb = (key) => Number(rollup.match(new RegExp(`^${key}:\\s+(\\d+) kB`, "m"))?.[1] ?? 0);
      const name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      rows.push({ pid, name, rss: kb("Rss"), pss: kb("Pss"), uss: kb("Private_Clean") + kb("Private_Dirty") });
    } catch {
      // a process that has gone meanwhile
    }
  }
  return rows;
}

// The memory of `pid` and its helpers once its window is shown and the page process's
// memory has stopped changing (two readings a second apart within 1 %), at most 30 s.
async function settledMemory(pid) {
  const webPss = (rows) => rows.filter((r) => r.name.startsWith("WebKitWebProces")).reduce((sum, r) => sum + r.pss, 0);
  const deadline = Date.now() + 30_000;
  while (visibleWindows(pid).length === 0 && Date.now() < deadline) await sleep(100);
  let before = memoryOf(processTree(pid));
  for (;;) {
    await sleep(1000);
    const now = memoryOf(processTree(pid));
    if ((webPss(now) > 0 && Math.abs(webPss(now) - webPss(before)) <= webPss(now) / 100) || Date.now() > deadline) return now;
    before = now;
  }
}

function dropCaches() {
  try {
    execFileSync("sync");
    writeFileSync("/proc/sys/vm/drop_caches", "3\n");
    return true;
  } catch {
    return false;
  }
}

console.log(`executable: ${exePath}`);

// Size
const size = statSync(exePath).size;
const stripped = join(tempDir(), "kestrova-stripped");
copyFileSync(exePath, stripped);
execFileSync("strip", ["--strip-all", stripped]);
console.log(`size: ${(size / 1048576).toFixed(2)} MiB as built, ${(statSync(stripped).size / 1048576).toFixed(2)} MiB stripped`);

// Start to first paint: cold (page cache dropped, when allowed) and warm.
const cold = dropCaches();
let app = await launchApp();
const first = await startToFirstPaint(app);
await app.close();
const warm = [];
for (let i = 0; i < warmStarts; i++) {
  app = await launchApp();
  warm.push(await startToFirstPaint(app));
  await app.close();
}
console.log(`start to first paint: ${cold ? "cold" : "first (page cache not dropped)"} ${fmt(first)}, warm median ${fmt(median(warm))} (${warm.map((ms) => ms.toFixed(0)).join(", ")})`);

// Round trips and idle memory in one session.
app = await launchApp();
await waitForText(app.driver, "Kestrova");
await sleep(3000);
const rows = memoryOf(processTree(app.pid));
const total = rows.reduce((sum, r) => ({ rss: sum.rss + r.rss, pss: sum.pss + r.pss }), { rss: 0, pss: 0 });
console.log("idle memory (kB):");
for (const r of rows) console.log(`  ${String(r.pid).padStart(7)} ${r.name.padEnd(16)} rss ${String(r.rss).padStart(7)}  pss ${String(r.pss).padStart(7)}`);
console.log(`  total ${rows.length} processes: rss ${(total.rss / 1024).toFixed(1)} MiB, pss ${(total.pss / 1024).toFixed(1)} MiB`);

const command = await roundTrips(app.driver, "kestrova", "is_unlocked", calls);
const noop = await roundTrips(app.driver, "kestrova_noop", "is_unlocked", calls);
console.log(`round trip, ${calls} calls (µs per call):`);
console.log(`  is_unlocked through the command table: sequential ${command.sequential.toFixed(1)}, pipelined ${command.pipelined.toFixed(1)}`);
console.log(`  bare message, no-op handler:           sequential ${noop.sequential.toFixed(1)}, pipelined ${noop.pipelined.toFixed(1)}`);
await app.close();

// The program as a person starts it (no WebDriver), then a bare WebKitGTK window
// (kestrova-webkit-floor), each alone, since another instance would share its library
// pages and lower its PSS. The automated instance above also runs WebKit's inspector and
// automation support, which the window never has.
async function idleAlone(title, child) {
  const rows = await settledMemory(child.pid);
  const total = rows.reduce((sum, r) => ({ rss: sum.rss + r.rss, pss: sum.pss + r.pss, uss: sum.uss + r.uss }), { rss: 0, pss: 0, uss: 0 });
  console.log(`${title} (kB):`);
  for (const r of rows) console.log(`  ${String(r.pid).padStart(7)} ${r.name.padEnd(16)} rss ${String(r.rss).padStart(7)}  pss ${String(r.pss).padStart(7)}  uss ${String(r.uss).padStart(7)}`);
  console.log(`  total ${rows.length} processes: rss ${(total.rss / 1024).toFixed(1)} MiB, pss ${(total.pss / 1024).toFixed(1)} MiB, uss ${(total.uss / 1024).toFixed(1)} MiB`);
  process.kill(child.pid, "SIGTERM");
  await child.exited;
}
await idleAlone("idle memory without automation", spawnApp({ env: makeProfile().env, timeout: 60_000 }));
const floorExe = process.env.KESTROVA_WEBKIT_FLOOR ?? join(dirname(exePath), "../../bench/host/kestrova-webkit-floor");
if (existsSync(floorExe)) {
  const floor = spawn(floorExe, [], { env: makeProfile().env, stdio: "ignore" });
  await idleAlone("a bare WebKitGTK window, idle", { pid: floor.pid, exited: new Promise((resolve) => floor.once("exit", resolve)) });
}

