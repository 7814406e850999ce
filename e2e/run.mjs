// Runs e2e/tests/*.test.mjs with node's test runner against the real executable, one
// file at a time (one window at a time), cases in order within a file. Arguments
// filter cases by name: a case runs when "file › name" contains one of them. Expects
// a display (run.sh provides one).
import { spawnSync } from "node:child_process";
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const testsDir = join(fileURLToPath(new URL(".", import.meta.url)), "tests");
const files = readdirSync(testsDir)
  .filter((f) => f.endsWith(".test.mjs"))
  .sort()
  .map((f) => join(testsDir, f));

const escape = (text) => text.replace(/[.*+?^${}()|[\]\\/]/g, "\\$&");
const patterns = process.argv.slice(2).map((f) => `--test-name-pattern=${escape(f)}`);

const { status, signal } = spawnSync(
  process.execPath,
  ["--test", "--test-concurrency=1", "--test-reporter=spec", ...patterns, ...files],
  { stdio: "inherit" },
);
process.exit(signal ? 1 : (status ?? 1));
