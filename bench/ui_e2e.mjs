#!/usr/bin/env node
// node bench/ui_e2e.mjs [BUILD] [RUNS]: the interface's figures taken end to end, in the harness of
// tests/e2e: the built page in Debian's chromium on the loopback transport of the loopback host
// of BUILD (build/release unless given), which runs the back end as start-up builds it in a
// world of the harness's own. Every payload crosses the real dispatcher or the real event sink,
// the host's HTTP server and the page's server-sent event stream.
//
//   firstRenderAfterHydration  5,000 stored items (brindle-bench results-file): from the arrival
//                              of get_cached_scan's reply to the painted frame with the rows
//   filterChange, keyboardMove the Decision tabs in turn, and 60 ArrowDown presses (each over its
//                              frame and the next), on that list
//   scanEvents                 5,000 scan_item_found at 1 ms intervals (with a scan_progress every
//                              100) sent by the host on an empty page: the longest frame meanwhile
//   stores                     a drain's events (5,000 scan_item_found, 100 scan_progress, 12
//                              scan_merged) sent as fast as the host can: from the first event's
//                              arrival to the painted frame after the last merge
//
// Each as wall time and as the CPU time of the page's main thread (from a trace): on a loaded
// machine the wall time mostly measures the wait for a core. Prints compact JSON with the load
// average and the build.
import { execFileSync } from "node:child_process";
import { loadavg } from "node:os";
import { join, resolve } from "node:path";
import { drainEvents, drainItem } from "./ui_drain.mjs";
import { cpuOf, frameTimer, launchBrowser, round, split, timed, traceTasks } from "./ui_page.mjs";
import { startHost } from "../tests/e2e/support/host.mjs";
import { repoDir } from "../tests/e2e/support/paths.mjs";
import { makeWorld } from "../tests/e2e/support/world.mjs";

const build = resolve(process.argv[2] ?? join(repoDir, "build", "release"));
const runs = Number(process.argv[3] ?? 5);
const itemCount = 5000;

// Runs in the page before its own script: marks the arrival of get_cached_scan's reply
// ("cached-reply"), the painted frame once rows show ("rows-painted"), the first scan_item_found
// to arrive ("first-event") and the painted frame after the twelfth scan_merged ("merged-painted").
function probes() {
  const afterPaint = (then) =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = then;
      channel.port2.postMessage(0);
    });
  const mark = (name) => {
    performance.mark(name);
    window.__marks[name] = performance.now();
  };
  window.__marks = {};
  const fetchOwn = window.fetch.bind(window);
  window.fetch = async (url, init) => {
    const response = await fetchOwn(url, init);
    if (String(url).endsWith("/ipc/get_cached_scan")) {
      mark("cached-reply");
      const rows = new MutationObserver(() => {
        if (!document.querySelector(".item-row")) return;
        rows.disconnect();
        afterPaint(() => mark("rows-painted"));
      });
      rows.observe(document, { childList: true, subtree: true });
    }
    return response;
  };
  const Source = window.EventSource;
  window.EventSource = class extends Source {
    constructor(...args) {
      super(...args);
      let merged = 0;
      this.addEventListener("scan_item_found", () => {
        if (!window.__marks["first-event"]) mark("first-event");
      });
      this.addEventListener("scan_merged", () => {
        if (++merged === 12) afterPaint(() => mark("merged-painted"));
      });
    }
  };
}

async function openPage(browser, host) {
  const page = await browser.context.newPage();
  await page.addInitScript((config) => (window.__BRINDLE_LOOPBACK__ = config), {
    base: host.base,
    token: host.token,
    label: "main",
  });
  await page.addInitScript(probes);
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.errors = errors;
  return page;
}

const marksOf = (page) => page.evaluate(() => window.__marks);

// 5,000 finds one each millisecond, a progress every 100, then the end of the scan.
function scanEvents() {
  const events = [{ name: "auto_scan_started", payload: null }];
  for (let i = 0; i < itemCount; i++) {
    const it = drainItem(i, "DevCache");
    events.push({ name: "scan_item_found", payload: it });
    if (i % 100 === 0) {
      events.push({
        name: "scan_progress",
        payload: { category: "dev_cache", currentPath: it.path, itemsFound: i, bytesFound: i * 1000 },
      });
    }
  }
  events.push({ name: "scan_complete", payload: { totalItems: itemCount, totalBytes: 1, categories: [] } });
  return events;
}

async function hydration(browser, host) {
  const page = await openPage(browser, host);
  const span = await traceTasks(page, async () => {
    await page.goto(`${host.base}/`);
    await page.waitForFunction(() => window.__marks["rows-painted"]);
  });
  const marks = await marksOf(page);
  return {
    page,
    run: { wall: marks["rows-painted"] - marks["cached-reply"], cpu: cpuOf(span("cached-reply", "rows-painted")) },
  };
}

async function listFigures(browser, host) {
  const firstRender = [];
  let page;
  for (let run = 0; run < runs; run++) {
    const opened = await hydration(browser, host);
    firstRender.push(opened.run);
    if (run < runs - 1) await opened.page.close();
    else page = opened.page;
  }
  await page.evaluate(frameTimer);
  const filterChange = await timed(
    page,
    Array.from({ length: 12 }, (_, i) => `filter-${i}`),
    ({ id }) =>
      window.__timeFrame(id, () => {
        const label = ["All", "Review", "Remove", "Keep"][Number(id.slice(7)) % 4];
        [...document.querySelectorAll(".filter-tab")].find((tab) => tab.textContent === label).click();
      }),
  );
  await page.evaluate(() =>
    [...document.querySelectorAll(".filter-tab")].find((tab) => tab.textContent === "All").click(),
  );
  const keyboardMove = await timed(
    page,
    Array.from({ length: 60 }, (_, i) => `ArrowDown-${i}`),
    ({ id, frames }) =>
      window.__timeFrame(
        id,
        () =>
          document.body.dispatchEvent(
            new KeyboardEvent("keydown", { key: "ArrowDown", bubbles: true, cancelable: true }),
          ),
        frames,
      ),
    2,
  );
  const drawnRows = await page.locator(".item-row").count();
  const errors = [...page.errors];
  await page.close();
  return {
    drawnRows,
    firstRenderAfterHydration: split(firstRender),
    filterChange: split(filterChange),
    keyboardMove: split(keyboardMove),
    errors,
  };
}

async function scanFigures(browser, host) {
  const page = await openPage(browser, host);
  await page.goto(`${host.base}/`);
  await page.waitForSelector(".item-collecting");
  await page.evaluate(() => {
    window.__frames = [];
    window.__long = [];
    new PerformanceObserver((list) => window.__long.push(...list.getEntries().map((e) => e.duration))).observe({
      type: "long-animation-frame",
    });
    const onFrame = (t) => {
      window.__frames.push(t);
      if (!window.__stop) requestAnimationFrame(onFrame);
    };
    requestAnimationFrame(onFrame);
  });
  const events = scanEvents();
  let result;
  const span = await traceTasks(page, async () => {
    await page.evaluate(() => performance.mark("scan-start"));
    const sent = Date.now();
    await host.test("emit", { events, intervalMs: 1 });
    const spanMs = Date.now() - sent;
    await page.locator(".status-meta", { hasText: "just now" }).waitFor();
    await page.waitForTimeout(300);
    result = await page.evaluate(() => {
      window.__stop = true;
      performance.mark("scan-end");
      const frames = window.__frames;
      let longest = 0;
      for (let i = 1; i < frames.length; i++) longest = Math.max(longest, frames[i] - frames[i - 1]);
      return { frames: frames.length, longest, long: window.__long };
    });
    result.spanMs = spanMs;
  });
  const tasks = span("scan-start", "scan-end").filter((task) => task.startMs >= 0);
  const errors = [...page.errors];
  await page.close();
  return {
    scanEvents: {
      events: itemCount,
      spanMs: result.spanMs,
      frames: result.frames,
      longestFrameWallMs: round(result.longest),
      longAnimationFramesOver50Ms: result.long.length,
      longestAnimationFrameMs: round(result.long.length ? Math.max(...result.long) : 0),
      longestTaskCpuMs: round(Math.max(...tasks.map((t) => t.cpuMs))),
      mainThreadCpuMs: round(cpuOf(tasks)),
    },
    errors,
  };
}

async function storeFigures(browser, host) {
  const events = [{ name: "auto_scan_started", payload: null }, ...drainEvents(itemCount)];
  const runsOut = [];
  const errors = [];
  for (let run = 0; run < runs; run++) {
    const page = await openPage(browser, host);
    await page.goto(`${host.base}/`);
    await page.waitForSelector(".item-collecting");
    const span = await traceTasks(page, async () => {
      await host.test("emit", { events, intervalMs: 0 });
      await page.waitForFunction(() => window.__marks["merged-painted"]);
    });
    const marks = await marksOf(page);
    runsOut.push({
      wall: marks["merged-painted"] - marks["first-event"],
      cpu: cpuOf(span("first-event", "merged-painted")),
    });
    errors.push(...page.errors);
    await page.close();
  }
  const counts = {};
  for (const { name } of events) counts[name] = (counts[name] ?? 0) + 1;
  return { stores: { events: counts, ...split(runsOut) }, errors };
}

async function main() {
  const load = loadavg()[0];
  const program = join(build, "tests", "e2e", "brindle-e2e-host");
  const bench = join(build, "bench", "brindle-bench");
  const stored = makeWorld();
  const empty = makeWorld();
  const browser = await launchBrowser();
  const hosts = [];
  try {
    execFileSync(bench, ["results-file", String(itemCount)], { env: stored.env, stdio: "ignore" });
    const withResults = await startHost(stored, { program });
    hosts.push(withResults);
    const list = await listFigures(browser, withResults);
    const withNothing = await startHost(empty, { program });
    hosts.push(withNothing);
    const scan = await scanFigures(browser, withNothing);
    const stores = await storeFigures(browser, withNothing);
    console.log(
      JSON.stringify({
        build,
        items: itemCount,
        runs,
        loadAverage: round(load),
        drawnRows: list.drawnRows,
        firstRenderAfterHydration: list.firstRenderAfterHydration,
        filterChange: list.filterChange,
        keyboardMove: list.keyboardMove,
        ...scan,
        ...stores,
        loadAverageAfter: round(loadavg()[0]),
        errors: [...list.errors, ...scan.errors, ...stores.errors],
      }),
    );
  } finally {
    await browser.close();
    for (const host of hosts) await host.stop();
    stored.remove();
    empty.remove();
  }
}

await main();
