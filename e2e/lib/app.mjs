// Launching the real Kestrova executable for end-to-end tests and benchmarks.
//
// `launchApp` starts WebKitWebDriver, which starts the executable with --automation in a
// profile of its own (HOME, XDG data, config and download directories under a temp
// directory) and hands its window to a WebDriver session. `runApp` starts the
// executable without WebDriver, for start-up checks that end in an exit status.
import { spawn, execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

import { WebDriver } from "selenium-webdriver";
import { Executor, HttpClient } from "selenium-webdriver/http/index.js";

import { afterEach } from "./runner.mjs";

export const rootDir = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
/** The executable under test: $KESTROVA_EXE or build/src/host/kestrova. */
export const exePath = process.env.KESTROVA_EXE ?? join(rootDir, "build", "src", "host", "kestrova");
export const appIdentifier = "app.kestrova.desktop";
export const artifactsDir = join(rootDir, "e2e", "artifacts");

const tempDirs = [];
process.on("exit", () => {
  for (const dir of tempDirs) rmSync(dir, { recursive: true, force: true });
});

/** A fresh directory, removed when the test process exits. */
export function tempDir(prefix = "kestrova-e2e-") {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  tempDirs.push(dir);
  return dir;
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Polls `probe` until it returns a truthy value, which is returned. */
export async function waitFor(probe, { timeout = 20_000, interval = 50, what = "condition" } = {}) {
  const deadline = Date.now() + timeout;
  let lastError;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (e) {
      lastError = e;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ""}`);
    }
    await sleep(interval);
  }
}

/**
 * A profile for one run: HOME, XDG config/cache under `home`; XDG_DATA_HOME = `dataDir`;
 * downloads go to `home`/Saved (named by user-dirs.dirs, as on a desktop).
 */
export function makeProfile({ dataDir } = {}) {
  const home = tempDir("kestrova-home-");
  const downloadsDir = join(home, "Saved");
  mkdirSync(join(home, "config"), { recursive: true });
  writeFileSync(join(home, "config", "user-dirs.dirs"), 'XDG_DOWNLOAD_DIR="$HOME/Saved"\n');
  dataDir ??= join(tempDir("kestrova-data-"), "share");
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: dataDir,
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_CACHE_HOME: join(home, "cache"),
    XDG_DOWNLOAD_DIR: downloadsDir,
    NO_AT_BRIDGE: "1",
  };
  const appDir = join(dataDir, appIdentifier);
  return { home, dataDir, appDir, dbPath: join(appDir, "tarnwick.db"), downloadsDir, env };
}

/** A TCP port on 127.0.0.1 that was free a moment ago. */
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function childPids(pid) {
  try {
    return readdirSync(`/proc/${pid}/task`).flatMap((tid) =>
      readFileSync(`/proc/${pid}/task/${tid}/children`, "utf8").trim().split(/\s+/).filter(Boolean).map(Number),
    );
  } catch {
    return [];
  }
}

/** `pid` and all its descendants. */
export function processTree(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...childPids(all[i]));
  return all;
}

/** Whether process `pid` exists and is not a zombie. */
export function isAlive(pid) {
  try {
    return !readFileSync(`/proc/${pid}/stat`, "utf8").includes(") Z ");
  } catch {
    return false;
  }
}

const openApps = new Set();

/**
 * Starts the executable under WebKitWebDriver and opens a WebDriver session on its
 * window. `dataDir` (an XDG_DATA_HOME) lets a later launch reuse an earlier one's data.
 * Returns { driver, pid, dataDir, appDir, dbPath, downloadsDir, home, log(), close() }.
 */
export async function launchApp({ dataDir } = {}) {
  const profile = makeProfile({ dataDir });
  const port = await freePort();
  const server = spawn("WebKitWebDriver", [`--port=${port}`], { env: profile.env, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  server.stdout.on("data", (chunk) => (output += chunk));
  server.stderr.on("data", (chunk) => (output += chunk));
  const serverExited = new Promise((resolve) => server.once("exit", resolve));

  const app = {
    ...profile,
    driver: undefined,
    pid: undefined,
    log: () => output,
    async close() {
      openApps.delete(app);
      if (app.driver) await app.driver.quit().catch(() => {});
      if (app.pid) await waitFor(() => !isAlive(app.pid), { timeout: 10_000, what: "the app to exit" }).catch(() => {});
      for (const pid of app.pid ? processTree(app.pid).reverse() : []) {
        try {
          process.kill(pid, "SIGKILL");
        } catch {}
      }
      server.kill("SIGTERM");
      await serverExited;
    },
  };
  openApps.add(app);

  const url = `http://127.0.0.1:${port}`;
  await waitFor(async () => (await fetch(`${url}/status`)).ok, { what: "WebKitWebDriver" });
  const capabilities = { "webkitgtk:browserOptions": { binary: exePath, args: ["--automation"] } };
  app.driver = await WebDriver.createSession(new Executor(new HttpClient(url)), capabilities);
  const exe = realpathSync(exePath);
  app.pid = await waitFor(
    () =>
      childPids(server.pid).find((pid) => {
        try {
          return realpathSync(`/proc/${pid}/exe`) === exe;
        } catch {
          return false;
        }
      }),
    { timeout: 5_000, what: "the app's process" },
  );
  return app;
}

/** Closes every app a test left open. */
export async function closeAllApps() {
  for (const app of [...openApps]) await app.close();
}
afterEach(closeAllApps);

/**
 * Starts the executable without WebDriver. Returns { pid, exited }: `exited` resolves
 * when it exits or, if it is still running after `timeout` ms, after killing it
 * ({ code, signal, stdout, stderr, timedOut }). A start-up failure's error dialog closes
 * itself after 3 s unless `env` sets KESTROVA_ERROR_DIALOG_TIMEOUT_MS.
 */
export function spawnApp({ env, args = [], cwd, timeout = 15_000 } = {}) {
  // A start-up failure's error dialog waits for a person; unless the test says otherwise,
  // it dismisses itself after a while (the executable's test hook).
  env = { KESTROVA_ERROR_DIALOG_TIMEOUT_MS: "3000", ...(env ?? process.env) };
  const child = spawn(exePath, args, { env, cwd, stdio: ["ignore", "pipe", "pipe"] });
  let stdout = "";
  let stderr = "";
  child.stdout.on("data", (chunk) => (stdout += chunk));
  child.stderr.on("data", (chunk) => (stderr += chunk));
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    child.kill("SIGKILL");
  }, timeout);
  const exited = new Promise((resolve) => {
    child.once("exit", (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stdout, stderr, timedOut });
    });
  });
  return { pid: child.pid, exited };
}

/**
 * Runs the executable without WebDriver. Resolves when it exits or, if it is still
 * running after `timeout` ms, after killing it ({ timedOut: true }).
 */
export function runApp(options = {}) {
  return spawnApp(options).exited;
}

/** Ids of the visible X windows of process `pid` (none: []). */
export function visibleWindows(pid) {
  try {
    return execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(pid)], { encoding: "utf8" })
      .trim()
      .split("\n")
      .filter(Boolean)
      .map(Number);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

/**
 * Waits for a visible X window of process `pid` that `match` accepts (any, by default)
 * and resolves with its id; `what` names it when the wait times out.
 */
export function waitForWindow(pid, { match = () => true, what = "the window" } = {}) {
  return waitFor(() => visibleWindows(pid).find(match), { what });
}

/**
 * A start without WebDriver (spawnApp's `options`) that waits for its first window
 * `match` accepts: resolves with { pid, exited, window }.
 */
export async function spawnWithWindow({ match, what, ...options } = {}) {
  const app = spawnApp(options);
  const window = await waitForWindow(app.pid, { match, what });
  return { ...app, window };
}

/** The id of the X window that has the keyboard focus. */
export function focusedWindow() {
  return Number(execFileSync("xdotool", ["getwindowfocus"], { encoding: "utf8" }).trim());
}

/** The X window properties `names` of window `id`, as `xprop` prints them. */
export function windowProperties(id, ...names) {
  return execFileSync("xprop", ["-id", String(id), ...names], { encoding: "utf8" });
}

/** Saves a screenshot of X window `id` as e2e/artifacts/`name`.png; returns its path. */
export function windowScreenshot(id, name) {
  mkdirSync(artifactsDir, { recursive: true });
  const path = join(artifactsDir, `${name}.png`);
  execFileSync("/usr/bin/import", ["-window", String(id), path]);
  return path;
}

/**
 * A private D-Bus session bus for one test, ended after it: `address` goes into
 * DBUS_SESSION_BUS_ADDRESS of the processes that should meet on it.
 */
export async function sessionBus() {
  const daemon = spawn("dbus-daemon", ["--session", "--nofork", "--nopidfile", "--print-address=1"], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const exited = new Promise((resolve) => daemon.once("exit", resolve));
  openBuses.add({ daemon, exited });
  let output = "";
  daemon.stdout.on("data", (chunk) => (output += chunk));
  const address = await waitFor(() => output.includes("\n") && output.split("\n")[0], { what: "the bus address" });
  return { address };
}

const openBuses = new Set();
afterEach(async () => {
  for (const bus of [...openBuses]) {
    openBuses.delete(bus);
    bus.daemon.kill("SIGTERM");
    await bus.exited;
  }
});

/** Posts `message` (any value) to a script message handler; resolves with the reply. */
export function postRaw(driver, message, handler = "kestrova") {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.webkit.messageHandlers[arguments[0]].postMessage(arguments[1])
       .then(done, (e) => done("rejected: " + e));`,
    handler,
    message,
  );
}

/** Calls a command the way the page does; resolves with the parsed {ok}/{error} envelope. */
export async function invoke(driver, cmd, args = {}) {
  return JSON.parse(await postRaw(driver, JSON.stringify({ cmd, args })));
}

/** The visible text of the page. */
export function bodyText(driver) {
  return driver.executeScript("return document.body ? document.body.innerText : ''");
}

/** Waits until the page's text contains `text`. */
export function waitForText(driver, text, timeout = 20_000) {
  return waitFor(async () => (await bodyText(driver)).includes(text), { timeout, what: `"${text}" on the page` });
}

/**
 * Saves a screenshot of the page as e2e/artifacts/`name`.png and returns its path.
 * WebKit takes the shot at the next repaint of the view, and the window draws without
 * GPU compositing, so on a still page (no caret blinking) a bare driver.takeScreenshot()
 * waits forever. A few one-pixel, invisible DOM changes scheduled just before make sure a
 * repaint comes.
 */
export async function screenshot(driver, name) {
  await driver.executeScript(`
    const poke = () => {
      const dot = document.createElement("div");
      dot.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none";
      document.documentElement.appendChild(dot);
      requestAnimationFrame(() => dot.remove());
    };
    window.__screenshotPokes = [30, 100, 250, 600, 1500].map((ms) => setTimeout(poke, ms));`);
  mkdirSync(artifactsDir, { recursive: true });
  const path = join(artifactsDir, `${name}.png`);
  writeFileSync(path, Buffer.from(await driver.takeScreenshot(), "base64"));
  await driver.executeScript("(window.__screenshotPokes ?? []).forEach(clearTimeout)");
  return path;
}

/** Runs SQL on a database file with the sqlite3 CLI; returns the output's lines. */
export function sqlite(dbPath, sql) {
  return execFileSync("sqlite3", [dbPath, sql], { encoding: "utf8" }).trim().split("\n").filter(Boolean);
}
