// node --experimental-websocket tests/e2e/run.mjs SUITE...: runs the end-to-end suites named
// (loopback, stub, a11y, window: tests/e2e/SUITE.test.mjs) one after the other, each test's
// outcome on standard error as it ends, then one line "N passed, N failed" on standard output.
// Exits 1 when any test failed or none ran.
import { finished } from "node:stream/promises";
import { run } from "node:test";
import { spec } from "node:test/reporters";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const suites = process.argv.slice(2);
if (suites.length === 0) {
  console.error("usage: node --experimental-websocket tests/e2e/run.mjs loopback|stub|a11y|window...");
  process.exit(2);
}
let passed = 0;
let failed = 0;
const stream = run({ files: suites.map((suite) => join(here, `${suite}.test.mjs`)), concurrency: false });
stream.on("test:pass", (event) => {
  if (event.details?.type !== "suite" && !event.skip && !event.todo) passed++;
});
stream.on("test:fail", (event) => {
  // A suite fails with its tests, counted already, or on its own (a hook): then it counts once.
  if (event.details?.type !== "suite" || event.details.error?.failureType !== "subtestsFailed") failed++;
});
// The report ends before the summary line, so that the line comes last.
const report = stream.compose(spec);
report.pipe(process.stderr, { end: false });
await finished(report);
console.log(`${passed} passed, ${failed} failed`);
process.exitCode = failed > 0 || passed === 0 ? 1 : 0;
