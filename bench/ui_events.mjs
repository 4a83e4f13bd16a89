#!/usr/bin/env node
// node bench/ui_events.mjs [RUNS]: feeds one drain's worth of scan events (5,000 scan_item_found,
// 100 scan_progress, 12 scan_merged) to the interface's stores as the page receives them in the
// application (the native transport over the desktop layer's page script, each payload arriving
// as JSON text that the page parses),
// and times it up to the frame that shows the result. The stores are built by the interface's
// own Vite, as the page ships them. Prints compact JSON: each run's milliseconds, the first
// (cold) run, the median, the median of parsing the payloads alone, and the store's item count
// at the end. Beside the wall times, the process's CPU time over each run (every thread of it,
// the collector's included) and the load average: on a busy machine the wall time mostly
// measures the wait for a core.
import { createRequire } from "node:module";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { loadavg } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { drainEvents } from "./ui_drain.mjs";

const ui = join(dirname(fileURLToPath(import.meta.url)), "..", "ui");
const runs = Number(process.argv[2] ?? 20);

const require = createRequire(join(ui, "package.json"));
const { build } = await import(pathToFileURL(require.resolve("vite")).href);

// Bare imports (zustand, react) resolve from ui/node_modules, so the output stays below it.
const out = mkdtempSync(join(ui, "node_modules", ".ui-events-bench-"));
let stores;
let bridge;
try {
  await build({
    root: ui,
    logLevel: "silent",
    configFile: false,
    build: {
      ssr: true,
      outDir: out,
      minify: true,
      rollupOptions: {
        input: { stores: join(ui, "src/stores/index.ts"), bridge: join(ui, "src/bridge/index.ts") },
        output: { format: "es", entryFileNames: "[name].mjs" },
      },
    },
  });
  stores = await import(pathToFileURL(join(out, "stores.mjs")).href);
  bridge = await import(pathToFileURL(join(out, "bridge.mjs")).href);
} finally {
  rmSync(out, { recursive: true, force: true });
}

const itemCount = 5000;

const events = drainEvents(itemCount, { projects: "/Users/dev/Projects" }).map(({ name, payload }) => [
  name,
  payload,
]);
const counts = {};
for (const [name] of events) counts[name] = (counts[name] ?? 0) + 1;

// The page's end of the native bridge, the desktop layer's own script, run as at document start:
// events arrive as JSON text that it parses, commands answer with JSON text.
const shimSource = readFileSync(join(ui, "..", "src", "gtk", "ipc_shim.js"), "utf8");
function nativeHost() {
  const postMessage = async ({ cmd }) => {
    if (cmd === "save_app_config") return "null";
    throw new Error(`command ${cmd} not found`);
  };
  const window = { webkit: { messageHandlers: { brindle: { postMessage } } }, addEventListener() {} };
  // In this realm, as a page's own script runs: a separate context would slow every global look-up.
  new Function("window", "Element", shimSource)(window, class {});
  return window;
}

// The native side serialises each payload on its own thread, before the page sees it.
const texts = events.map(([name, payload]) => [name, JSON.stringify(payload)]);

const times = [];
const cpuTimes = [];
let finalItems = 0;
for (let run = 0; run < runs; run++) {
  const host = nativeHost();
  bridge.setTransport(bridge.createNativeTransport(host));
  stores.useScanStore.setState(stores.useScanStore.getInitialState(), true);
  stores.useUiStore.setState(stores.useUiStore.getInitialState(), true);
  const subscriptions = stores.subscribeScanEvents();
  await subscriptions.ready;
  // A view's subscription, as the result list has.
  let notified = 0;
  const unsubscribeView = stores.useScanStore.subscribe(() => notified++);

  const cpuStart = process.cpuUsage();
  const start = performance.now();
  for (const [name, text] of texts) host.__ipc.emit(name, text);
  stores.flushFrame();
  times.push(performance.now() - start);
  const cpu = process.cpuUsage(cpuStart);
  cpuTimes.push((cpu.user + cpu.system) / 1000);

  finalItems = stores.useScanStore.getState().items.length;
  if (notified !== 1) throw new Error(`the view was told ${notified} times, not once`);
  unsubscribeView();
  subscriptions.unsubscribe();
}

// The share of the page's JSON parsing alone, which any transport from the native side pays.
const parseTimes = [];
for (let run = 0; run < runs; run++) {
  const start = performance.now();
  for (const [, text] of texts) JSON.parse(text);
  parseTimes.push(performance.now() - start);
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const round = (ms) => Math.round(ms * 100) / 100;
console.log(
  JSON.stringify({
    events: counts,
    runs: times.map(round),
    firstMs: round(times[0]),
    medianMs: round(median(times)),
    cpuMedianMs: round(median(cpuTimes)),
    parseMedianMs: round(median(parseTimes)),
    items: finalItems,
    loadAverage: Math.round(loadavg()[0] * 10) / 10,
  }),
);
