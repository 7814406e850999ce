// Runs e2e/tests/*.test.mjs (or those named on the command line; other arguments filter
// cases by name) against the real executable. Expects a display (run.sh provides one).
import { readdirSync } from "node:fs";
import { basename, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

import { prefixNames, registeredCount, runRegistered } from "./lib/runner.mjs";

const testsDir = join(fileURLToPath(new URL(".", import.meta.url)), "tests");
const files = readdirSync(testsDir)
  .filter((f) => f.endsWith(".test.mjs"))
  .sort();

for (const file of files) {
  const before = registeredCount();
  await import(pathToFileURL(join(testsDir, file)).href);
  prefixNames(before, basename(file, ".test.mjs"));
}

const failures = await runRegistered(process.argv.slice(2));
process.exit(failures === 0 ? 0 : 1);
