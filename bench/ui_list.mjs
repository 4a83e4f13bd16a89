#!/usr/bin/env node
// node bench/ui_list.mjs [--shots DIR]: the result list with 5,000 items in Chromium. Times, each
// up to the painted frame: the first render after the cached results arrive, a filter change, a
// keyboard move (with the frame of the scroll it causes), and, on a fresh page, 5,000
// scan_item_found events at 1 ms intervals (the longest frame meanwhile). Each figure is given as
// wall time and as the CPU time of the page's main thread (from a trace): on a loaded machine the
// wall time mostly measures the wait for a core. Prints compact JSON; with --shots, also writes
// screenshots of the list in the dark and the light palette into DIR.
import { mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { loadavg } from "node:os";
import {
  baseReplies,
  buildPage,
  cpuOf,
  frameTimer,
  launchBrowser,
  makeItems,
  openPage,
  round,
  servePage,
  split,
  summaryOf,
  timed,
  traceTasks,
} from "./ui_page.mjs";

const itemCount = 5000;
const shotsAt = process.argv.indexOf("--shots");
const shotsDir = shotsAt >= 0 ? process.argv[shotsAt + 1] : null;

const now = Math.floor(Date.now() / 1000);
const items = makeItems(itemCount, now);
const cached = { scannedAt: now - 3600, summary: summaryOf(items), items };

async function hydrated(browser, server, colorScheme = "dark") {
  const page = await openPage(browser, server, {
    replies: { ...baseReplies(), get_cached_scan: cached },
    hold: ["get_cached_scan"],
    colorScheme,
  });
  await page.evaluate(frameTimer);
  await page.waitForFunction(() => window.__brindleFake.waiting("get_cached_scan"));
  const [run] = await timed(page, ["hydrate"], ({ id }) =>
    window.__timeFrame(id, () => window.__brindleFake.release("get_cached_scan")),
  );
  if ((await page.locator(".item-row").count()) === 0) throw new Error("the list shows no rows after hydration");
  return { page, run };
}

async function scanFromNothing(browser, server) {
  const page = await openPage(browser, server, { replies: baseReplies() });
  await page.waitForSelector(".item-collecting");
  const texts = [];
  items.forEach((item, i) => {
    texts.push(["scan_item_found", JSON.stringify(item)]);
    if (i % 100 === 0) {
      const progress = {
        category: "dev_cache",
        currentPath: item.path,
        itemsFound: i,
        bytesFound: i * 1000,
      };
      texts.push(["scan_progress", JSON.stringify(progress)]);
    }
  });
  // Handed over first: taking in the payloads is the harness's work, not the page's.
  await page.evaluate((texts) => (window.__scanTexts = texts), texts);
  let result;
  const span = await traceTasks(page, async () => {
    result = await page.evaluate(async () => {
      const texts = window.__scanTexts;
      const ipc = window.__ipc;
      const long = [];
      new PerformanceObserver((list) => long.push(...list.getEntries().map((e) => e.duration))).observe({
        type: "long-animation-frame",
      });
      const frames = [];
      let running = true;
      const onFrame = (t) => {
        frames.push(t);
        if (running) requestAnimationFrame(onFrame);
      };
      requestAnimationFrame(onFrame);
      performance.mark("scan-start");
      ipc.emit("auto_scan_started", "null");
      const start = performance.now();
      let next = 0;
      let found = 0;
      await new Promise((done) => {
        // Each wake sends the events due by then, one each millisecond. A timer set from a
        // message handler is not nested, so it is not held to 4 ms.
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          const due = Math.floor(performance.now() - start) + 1;
          while (next < texts.length && found < due) {
            const [name, text] = texts[next++];
            ipc.emit(name, text);
            if (name === "scan_item_found") found++;
          }
          if (next < texts.length) setTimeout(() => channel.port2.postMessage(0), 1);
          else done();
        };
        channel.port2.postMessage(0);
      });
      const eventsMs = performance.now() - start;
      await new Promise((done) => setTimeout(done, 300));
      performance.mark("scan-end");
      running = false;
      let longest = 0;
      for (let i = 1; i < frames.length; i++) longest = Math.max(longest, frames[i] - frames[i - 1]);
      return {
        eventsMs,
        frames: frames.length,
        longestFrameMs: longest,
        longAnimationFrames: long.length,
        longestAnimationFrameMs: long.length ? Math.max(...long) : 0,
        rows: document.querySelectorAll(".item-row").length,
      };
    });
  });
  // The task that set the scan going started before its mark and holds the harness's own setup.
  const tasks = span("scan-start", "scan-end").filter((task) => task.startMs >= 0);
  if (process.env.BENCH_DEBUG) {
    const top = [...tasks].sort((a, b) => b.cpuMs - a.cpuMs).slice(0, 12);
    console.error(top.map((t) => `${t.startMs.toFixed(0)} ms: ${t.cpuMs.toFixed(1)} cpu, ${t.wallMs.toFixed(1)} wall`).join("\n"));
  }
  const errors = [...page.errors];
  await page.close();
  return {
    events: itemCount,
    spanMs: round(result.eventsMs),
    frames: result.frames,
    longestFrameWallMs: round(result.longestFrameMs),
    longAnimationFramesOver50Ms: result.longAnimationFrames,
    longestAnimationFrameMs: round(result.longestAnimationFrameMs),
    longestTaskCpuMs: round(Math.max(...tasks.map((t) => t.cpuMs))),
    mainThreadCpuMs: round(cpuOf(tasks)),
    drawnRows: result.rows,
    errors,
  };
}

async function main() {
  const load = loadavg()[0];
  const dist = await buildPage();
  const server = await servePage(dist);
  const browser = await launchBrowser();
  try {
    const firstRender = [];
    let page;
    for (let run = 0; run < 5; run++) {
      const opened = await hydrated(browser, server);
      firstRender.push(opened.run);
      if (run < 4) await opened.page.close();
      else page = opened.page;
    }
    const drawnRows = await page.locator(".item-row").count();

    // Filter changes: the Decision tabs in turn, each a new visible list of up to 5,000 rows.
    const labels = ["All", "Review", "Remove", "Keep"];
    await page.evaluate((labels) => (window.__tabLabels = labels), labels);
    const filterChange = await timed(
      page,
      Array.from({ length: 12 }, (_, i) => `filter-${i}`),
      ({ id }) =>
        window.__timeFrame(id, () => {
          const label = window.__tabLabels[Number(id.slice(7)) % 4];
          [...document.querySelectorAll(".filter-tab")].find((tab) => tab.textContent === label).click();
        }),
    );
    await page.evaluate(() =>
      [...document.querySelectorAll(".filter-tab")].find((tab) => tab.textContent === "All").click(),
    );

    // Keyboard moves: 60 rows down from the top (the list scrolls from the 20th or so), each
    // timed over its own frame and the next, where the scroll it caused draws new rows; then
    // End and Home, which reach rows that are not drawn.
    const press = ({ id, frames }) =>
      window.__timeFrame(
        id,
        () =>
          document.body.dispatchEvent(
            new KeyboardEvent("keydown", {
              key: id.split("-")[0],
              bubbles: true,
              cancelable: true,
            }),
          ),
        frames,
      );
    const move = await timed(
      page,
      Array.from({ length: 60 }, (_, i) => `ArrowDown-${i}`),
      press,
      2,
    );
    const focusAfterMoves = await page.evaluate(() => document.querySelector(".item-row.is-focused")?.dataset.focusKey);
    const jump = await timed(page, ["End-0", "Home-0"], press, 3);
    const errors = [...page.errors];
    await page.close();

    const scan = await scanFromNothing(browser, server);
    errors.push(...scan.errors);
    delete scan.errors;

    if (shotsDir) await screenshots(browser, server);

    console.log(
      JSON.stringify({
        items: itemCount,
        loadAverage: round(load),
        drawnRows,
        firstRenderAfterHydration: split(firstRender),
        filterChange: split(filterChange),
        keyboardMove: split(move),
        focusAfter60Moves: focusAfterMoves,
        jumpEndHome: split(jump),
        scanEvents: scan,
        errors,
      }),
    );
  } finally {
    await browser.close();
    await server.close();
    rmSync(dist, { recursive: true, force: true });
  }
}

// The window's content over a plain backdrop standing for the desktop's material behind it.
async function screenshots(browser, server) {
  mkdirSync(shotsDir, { recursive: true });
  for (const scheme of ["dark", "light"]) {
    const { page } = await hydrated(browser, server, scheme);
    await page.addStyleTag({
      content: `html { background: ${scheme === "dark" ? "#1e1e20" : "#e9e9ec"} !important; }`,
    });
    const rows = page.locator(".item-row");
    await rows.nth(1).locator(".item-row-head").click();
    await rows.nth(3).hover();
    await page.keyboard.press("Shift+ArrowDown");
    await page.screenshot({ path: join(shotsDir, `list-${scheme}.png`) });
    await page.getByRole("combobox", { name: "Type" }).click();
    await page.waitForSelector(".ui-select-content");
    await page.screenshot({
      path: join(shotsDir, `type-filter-${scheme}.png`),
    });
    await page.keyboard.press("Escape");
    await page.close();
  }
}

await main();
