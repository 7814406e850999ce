// The e2e tests run on node's built-in test runner (node:test); run.mjs starts it with
// one file at a time, so there is one window at a time. Test files register cases with
// `test` and cleanups with `afterEach` from here: thin wrappers that name each case
// "file › name" (the name run.sh filters on) and keep the harness's default timeout.
import { basename } from "node:path";
import { afterEach as nodeAfterEach, test as nodeTest } from "node:test";

// node --test runs every file in a process of its own, started with the file's path.
const file = basename(process.argv[1] ?? "", ".test.mjs");

/** Registers a test case. `fn` may be async; it fails by throwing. */
export function test(name, fn, { timeout = 90_000 } = {}) {
  nodeTest(`${file} › ${name}`, { timeout }, () => fn());
}

/** Registers a cleanup that runs after every case, passed or failed. */
export function afterEach(fn) {
  nodeAfterEach(() => fn());
}
