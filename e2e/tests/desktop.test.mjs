// The desktop application around the page: one running instance, the window's icon and
// class, the About dialog, the first paint.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { createHash } from "node:crypto";
import { join } from "node:path";

import {
  focusedWindow,
  isAlive,
  launchApp,
  makeProfile,
  rootDir,
  runApp,
  sessionBus,
  spawnWithWindow,
  visibleWindows,
  waitFor,
  waitForWindow,
  waitForText,
  windowProperties,
  windowScreenshot,
} from "../lib/app.mjs";
import { test } from "../lib/runner.mjs";

const xdotool = (...args) => execFileSync("xdotool", args, { encoding: "utf8" }).trim();

/** A normal start (no WebDriver); resolves with { pid, exited, window }. */
const start = (env) => spawnWithWindow({ env, timeout: 80_000 });

/** Content and modification time of the database and its write-ahead log. */
function snapshot(dbPath) {
  return ["", "-wal"].map((suffix) => {
    const path = dbPath + suffix;
    return [suffix, createHash("sha256").update(readFileSync(path)).digest("hex"), statSync(path).mtimeMs];
  });
}

test("a second start raises and focuses the running window, ends with 0 and leaves the books alone", async () => {
  const bus = await sessionBus();
  const profile = makeProfile();
  profile.env.DBUS_SESSION_BUS_ADDRESS = bus.address;
  const first = await start(profile.env);
  await waitFor(() => existsSync(`${profile.dbPath}-wal`), { what: "tarnwick.db" });
  await new Promise((resolve) => setTimeout(resolve, 1000)); // let the page's first calls settle
  const before = snapshot(profile.dbPath);

  // Another client takes the focus, and the window is hidden, as when minimised.
  const logo = spawn("xlogo", [], { stdio: "ignore" });
  try {
    // xlogo does not name its process on its window; the display is this run's own.
    const logoWindow = await waitFor(
      () => Number(xdotool("search", "--onlyvisible", "--class", "xlogo").split("\n")[0]),
      { what: "the other window" },
    );
    xdotool("windowfocus", "--sync", String(logoWindow));
    xdotool("windowunmap", "--sync", String(first.window));
    assert.equal(focusedWindow(), logoWindow);
    assert.deepEqual(visibleWindows(first.pid), []);

    // The same user starts it again, from the same profile and from one whose data
    // directory is a plain file, where a start of its own would stop with a database
    // failure: both hand over to the running instance and end at once.
    const otherProfile = makeProfile();
    otherProfile.env.DBUS_SESSION_BUS_ADDRESS = bus.address;
    mkdirSync(otherProfile.dataDir, { recursive: true });
    writeFileSync(otherProfile.appDir, "occupied");
    for (const env of [profile.env, otherProfile.env]) {
      const second = await runApp({ env, timeout: 10_000 });
      assert.deepEqual([second.code, second.timedOut, second.stderr], [0, false, ""]);
    }
    assert.equal(readFileSync(otherProfile.appDir, "utf8"), "occupied");

    await waitFor(() => visibleWindows(first.pid).includes(first.window), { what: "the window to show again" });
    await waitFor(() => focusedWindow() === first.window, { what: "the window to take the focus" });
    assert.ok(isAlive(first.pid));
    assert.deepEqual(snapshot(profile.dbPath), before);
  } finally {
    logo.kill("SIGTERM");
  }

  // Ctrl+Q in the focused window ends the one instance normally.
  xdotool("key", "--clearmodifiers", "ctrl+q");
  const ended = await first.exited;
  assert.deepEqual([ended.code, ended.timedOut], [0, false]);
});

test("the window carries the application icon and the class the desktop entry names", async () => {
  const app = await start(makeProfile().env);
  const properties = windowProperties(app.window, "WM_CLASS", "_NET_WM_ICON");
  const entry = readFileSync(join(rootDir, "packaging", "app.kestrova.desktop.desktop"), "utf8");
  const wmClass = entry.match(/^StartupWMClass=(.*)$/m)[1];
  assert.match(properties, new RegExp(`^WM_CLASS\\(STRING\\) = "app.kestrova.desktop", "${wmClass}"$`, "m"));
  const sizes = [...properties.matchAll(/Icon \((\d+) x (\d+)\)/g)].map((m) => `${m[1]}x${m[2]}`);
  assert.deepEqual(sizes, ["16x16", "24x24", "32x32", "48x48", "64x64", "128x128"]);
  process.kill(app.pid, "SIGTERM");
  await app.exited;
});

test("Help › 关于 Kestrova opens a modal About dialog over the window, Escape closes it", async () => {
  const app = await start(makeProfile().env);
  xdotool("windowfocus", "--sync", String(app.window));
  // The Help menu by its mnemonic; its first item is the About item.
  xdotool("key", "--clearmodifiers", "alt+h");
  xdotool("key", "--clearmodifiers", "Return");
  // The Help menu's popup is one of the app's windows too, for a moment: the dialog is the
  // one of the dialog type.
  const isDialog = (w) => {
    try {
      return windowProperties(w, "_NET_WM_WINDOW_TYPE").includes("_NET_WM_WINDOW_TYPE_DIALOG");
    } catch {
      return false; // gone meanwhile
    }
  };
  const dialog = await waitForWindow(app.pid, { match: (w) => w !== app.window && isDialog(w), what: "the About dialog" });
  const properties = windowProperties(dialog, "_NET_WM_NAME", "WM_TRANSIENT_FOR", "_NET_WM_STATE");
  assert.match(properties, /^_NET_WM_NAME\(UTF8_STRING\) = "关于 Kestrova"$/m);
  assert.match(properties, new RegExp(`^WM_TRANSIENT_FOR\\(WINDOW\\): window id # 0x${app.window.toString(16)}$`, "m"));
  assert.match(properties, /_NET_WM_STATE_MODAL/);
  windowScreenshot(dialog, "about-dialog");

  xdotool("key", "--clearmodifiers", "Escape");
  await waitFor(() => !visibleWindows(app.pid).includes(dialog), { what: "the dialog to close" });
  assert.ok(isAlive(app.pid));
  process.kill(app.pid, "SIGTERM");
  await app.exited;
});

test("the window paints its first screen", async () => {
  const app = await launchApp();
  await waitForText(app.driver, "首次使用，请设置主密码");
  const paints = await app.driver.executeScript("return performance.getEntriesByType('paint').map((e) => e.name)");
  assert.ok(paints.includes("first-contentful-paint"), String(paints));
});
