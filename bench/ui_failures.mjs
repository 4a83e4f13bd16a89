#!/usr/bin/env node
// node bench/ui_failures.mjs [RUNS] [--shots DIR]: the failure dialog of a deletion in Chromium
// (the built page behind the harness's fake native side), with 30 and with 20,000 failures. For
// each count the list holds that many items, all picked with the select-all box and deleted for
// good; the delete command answers that every path failed. Times, from the answer to the painted
// frame that shows the dialog, as wall time and as the page's main-thread CPU time (from a trace),
// RUNS times each (3 unless given). Prints compact JSON with the load average before and after;
// with --shots, also writes screenshots of each dialog as it opens and after End into DIR.
import { mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { loadavg } from "node:os";
import { baseReplies, buildPage, cpuOf, launchBrowser, makeItems, openPage, round, servePage, split, summaryOf, traceTasks } from "./ui_page.mjs";

const args = process.argv.slice(2);
const shotsAt = args.indexOf("--shots");
const shotsDir = shotsAt >= 0 ? args[shotsAt + 1] : null;
if (shotsAt >= 0) args.splice(shotsAt, 2);
const runs = Number(args[0] ?? 3);
if (!Number.isInteger(runs) || runs < 1) {
  console.error("usage: node bench/ui_failures.mjs [RUNS] [--shots DIR]");
  process.exit(1);
}

const now = Math.floor(Date.now() / 1000);
const day = 86400;
/** `count` deletable items the default filters show: Remove, untouched for over a year. */
function removable(count) {
  return makeItems(count, now).map((item) => ({
    ...item,
    verdict: "Remove",
    lastModified: now - 400 * day,
    lastAccessed: now - 400 * day,
  }));
}

// Runs in the page: lets the held delete command answer and resolves with the wall milliseconds
// until the frame showing the failure dialog is painted (a message posted in a frame arrives after
// its paint), between the marks "start-failures" and "end-failures".
const answerAndWait = () =>
  new Promise((resolve) => {
    performance.mark("start-failures");
    const start = performance.now();
    window.__brindleFake.release("delete_permanently");
    const check = () => {
      if (!document.getElementById("failed-delete-title")) return requestAnimationFrame(check);
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        performance.mark("end-failures");
        resolve(performance.now() - start);
      };
      channel.port2.postMessage(0);
    };
    requestAnimationFrame(check);
  });

/** A page with `count` items picked and their deletion sent, its answer held: every path failed. */
async function heldDeletion(browser, server, count, colorScheme = "dark") {
  const items = removable(count);
  const page = await openPage(browser, server, {
    colorScheme,
    replies: {
      ...baseReplies(),
      get_cached_scan: { scannedAt: now - 600, summary: summaryOf(items), items },
      delete_permanently: {
        succeeded: [],
        failed: items.map((item) => [item.path, "Operation not permitted (os error 1)"]),
        bytesFreed: 0,
      },
    },
    hold: ["delete_permanently"],
  });
  await page.locator(".item-row").first().waitFor();
  await page.locator("#select-all-visible").click();
  await page.getByRole("button", { name: "Confirm" }).click();
  await page.getByRole("alertdialog").getByRole("button", { name: "Permanently delete" }).click();
  await page.waitForFunction(() => window.__brindleFake.waiting("delete_permanently"));
  return page;
}

async function timeDialog(browser, server, count) {
  const page = await heldDeletion(browser, server, count);
  let wall;
  const span = await traceTasks(page, async () => {
    wall = await page.evaluate(answerAndWait);
  });
  const drawn = await page.locator(".failed-delete-list > li[data-index]").count();
  const errors = [...page.errors];
  await page.close();
  return { run: { wall, cpu: cpuOf(span("start-failures", "end-failures")) }, drawn, errors };
}

async function screenshots(browser, server) {
  mkdirSync(shotsDir, { recursive: true });
  const files = [];
  for (const count of [30, 20_000]) {
    for (const scheme of ["dark", "light"]) {
      const page = await heldDeletion(browser, server, count, scheme);
      await page.addStyleTag({
        content: `html { background: ${scheme === "dark" ? "#1e1e20" : "#e9e9ec"} !important; }`,
      });
      await page.evaluate(answerAndWait);
      const shot = async (name) => {
        const path = join(shotsDir, `${name}-${scheme}.png`);
        await page.screenshot({ path });
        files.push(path);
      };
      await shot(`failures-${count}`);
      await page.locator(".failed-delete-list").focus();
      await page.keyboard.press("End");
      await page.waitForFunction(() => {
        const list = document.querySelector(".failed-delete-list");
        return list.scrollHeight - list.clientHeight - list.scrollTop < 1;
      });
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      await shot(`failures-${count}-end`);
      await page.close();
    }
  }
  return files;
}

const loadBefore = loadavg()[0];
const dist = await buildPage();
const server = await servePage(dist);
const browser = await launchBrowser();
try {
  const report = { runs, loadAverage: {}, failures: {}, errors: [] };
  for (const count of [30, 20_000]) {
    const timings = [];
    let drawn = 0;
    for (let run = 0; run < runs; run++) {
      const timed = await timeDialog(browser, server, count);
      timings.push(timed.run);
      drawn = timed.drawn;
      report.errors.push(...timed.errors);
    }
    report.failures[count] = { ...split(timings), drawnLines: drawn };
  }
  if (shotsDir) report.files = await screenshots(browser, server);
  report.loadAverage = { before: round(loadBefore), after: round(loadavg()[0]) };
  console.log(JSON.stringify(report));
} finally {
  await browser.close();
  await server.close();
  rmSync(dist, { recursive: true, force: true });
}
