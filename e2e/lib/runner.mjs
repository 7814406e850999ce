// A small sequential test runner: test files register cases with `test`, run.mjs runs
// them one after another (one window at a time) and prints "N passed, N failed".

const cases = [];
const afterEachHooks = [];

/** Registers a test case. `fn` may be async; it fails by throwing. */
export function test(name, fn, { timeout = 90_000 } = {}) {
  cases.push({ name, fn, timeout });
}

/** Registers a cleanup that runs after every case, passed or failed. */
export function afterEach(fn) {
  afterEachHooks.push(fn);
}

function withTimeout(promise, ms, name) {
  let timer;
  const expiry = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`"${name}" timed out after ${ms} ms`)), ms);
  });
  return Promise.race([promise, expiry]).finally(() => clearTimeout(timer));
}

/**
 * Runs every registered case whose "file › name" contains one of `filters` (all when
 * empty). Returns the number of failures.
 */
export async function runRegistered(filters = []) {
  let passed = 0;
  let failed = 0;
  for (const testCase of cases) {
    if (filters.length && !filters.some((f) => testCase.name.includes(f))) continue;
    const started = performance.now();
    let error;
    try {
      await withTimeout(Promise.resolve().then(testCase.fn), testCase.timeout, testCase.name);
    } catch (e) {
      error = e;
    }
    for (const hook of afterEachHooks) {
      try {
        await hook();
      } catch (e) {
        error ??= e;
      }
    }
    const ms = Math.round(performance.now() - started);
    if (error) {
      failed++;
      console.log(`FAIL ${testCase.name} (${ms} ms)`);
      console.log(String(error?.stack ?? error).replace(/^/gm, "    "));
    } else {
      passed++;
      console.log(`ok   ${testCase.name} (${ms} ms)`);
    }
  }
  console.log(`${passed} passed, ${failed} failed`);
  return failed;
}

/** Names cases of one file: "file › name". */
export function prefixNames(fromIndex, prefix) {
  for (let i = fromIndex; i < cases.length; i++) cases[i].name = `${prefix} › ${cases[i].name}`;
}

export function registeredCount() {
  return cases.length;
}
