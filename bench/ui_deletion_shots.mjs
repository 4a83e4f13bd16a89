#!/usr/bin/env node
// node bench/ui_deletion_shots.mjs OUTDIR: the deletion flow in Chromium (the built page behind the
// harness's fake native side), in the dark and the light appearance: the delete bar with three
// rows queued, the confirmation (and ticked), the progress panel while the delete command is
// held, the failure list once it answers (one row went, two failed), the list again after a second
// run that freed bytes but kept both, and the Trash row's dialog, also with an error. Writes one
// screenshot per step and appearance into OUTDIR and prints compact JSON: the files written, where
// the focus went in the confirmation, the failure dialogs' titles, and any error the page reported.
import { mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import {
  baseReplies,
  buildPage,
  launchBrowser,
  makeItems,
  openPage,
  servePage,
  summaryOf,
} from "./ui_page.mjs";

const outDir = process.argv[2];
if (!outDir) {
  console.error("usage: node bench/ui_deletion_shots.mjs OUTDIR");
  process.exit(1);
}
mkdirSync(outDir, { recursive: true });

const now = Math.floor(Date.now() / 1000);
const trash = {
  ...makeItems(1, now)[0],
  id: "trash",
  category: "Trash",
  name: "Trash",
  path: "/home/dev/.local/share/Trash",
  sizeBytes: 3_870_000_000,
  verdict: "Remove",
  isDeletable: false,
  cacheKind: null,
  lastAccessed: null,
};
const items = [trash, ...makeItems(40, now)];
const cached = { scannedAt: now - 600, summary: summaryOf(items), items };

async function shots(browser, server, scheme, files) {
  const page = await openPage(browser, server, {
    colorScheme: scheme,
    replies: { ...baseReplies(), get_cached_scan: cached },
    hold: ["delete_permanently", "empty_trash"],
  });
  await page.addStyleTag({
    content: `html { background: ${scheme === "dark" ? "#1e1e20" : "#e9e9ec"} !important; }`,
  });
  const shot = async (name) => {
    const path = join(outDir, `${name}-${scheme}.png`);
    await page.screenshot({ path });
    files.push(path);
  };
  const setReply = (cmd, value) =>
    page.evaluate(
      ([cmd, text]) => (window.__brindleFake.replies[cmd] = text),
      [cmd, JSON.stringify(value)],
    );
  const emit = (name, value) =>
    page.evaluate(
      ([name, text]) => window.__ipc.emit(name, text),
      [name, JSON.stringify(value)],
    );

  await page
    .getByRole("tab", { name: "All" })
    .click()
    .catch(() => {});
  const rows = page.locator(".item-row:not(.item-row-trash)");
  await rows.first().waitFor();
  const queued = [];
  for (const n of [0, 1, 2]) {
    await rows.nth(n).locator(".item-row-head").click();
    queued.push(await rows.nth(n).locator(".item-name-text").textContent());
  }
  await page.mouse.move(0, 0);
  await shot("bar");

  // Where the keyboard focus is, as the user would see it: the dialog's first, after going round
  // it with Tab, and once Escape has closed it.
  const focused = () =>
    page.evaluate(
      () =>
        document.activeElement?.textContent || document.activeElement?.tagName,
    );
  const focus = {};
  await page.getByRole("button", { name: "Confirm" }).click();
  await page.getByRole("alertdialog").waitFor();
  focus.opened = await focused();
  for (let i = 0; i < 3; i++) await page.keyboard.press("Tab");
  focus.afterThreeTabs = await focused();
  await page.keyboard.press("Escape");
  await page.waitForTimeout(50);
  focus.afterEscape = await focused();
  focus.queuedAfterEscape = await page
    .locator(".pending-summary")
    .textContent();
  await page.getByRole("button", { name: "Confirm" }).click();
  await page.getByRole("alertdialog").waitFor();
  await shot("confirm");
  await page.getByRole("checkbox", { name: "Move to trash" }).click();
  await shot("confirm-ticked");
  await page.getByRole("checkbox", { name: "Move to trash" }).click();

  await page.getByRole("button", { name: "Permanently delete" }).click();
  await page.waitForFunction(() =>
    window.__brindleFake.waiting("delete_permanently"),
  );
  const sent = await page.evaluate(
    () =>
      window.__brindleFake.calls.find((c) => c.cmd === "delete_permanently")
        .args,
  );
  const paths = (typeof sent === "string" ? JSON.parse(sent) : sent).paths;
  const total = items
    .filter((item) => paths.includes(item.path))
    .reduce((sum, item) => sum + item.sizeBytes, 0);
  await emit("delete_progress", {
    currentPath: paths[1],
    completed: 1,
    total: paths.length,
    bytesDeleted: Math.round(total * 0.4),
    totalBytes: total,
  });
  await page.waitForTimeout(100);
  await shot("progress");

  const sizeOf = (path) => items.find((item) => item.path === path).sizeBytes;
  await setReply("delete_permanently", {
    succeeded: [paths[0]],
    failed: [
      [paths[1], "Resource busy (os error 16)"],
      [paths[2], "Operation not permitted (os error 1)"],
    ],
    bytesFreed: sizeOf(paths[0]),
  });
  await setReply(
    "prune_scan_items",
    summaryOf(items.filter((item) => item.path !== paths[0])),
  );
  await setReply("prune_store_entries", {
    remaining: [],
    parent: null,
    summary: cached.summary,
  });
  await page.evaluate(() => window.__brindleFake.release("delete_permanently"));
  const failedTitle = page.locator("#failed-delete-title");
  await failedTitle.waitFor();
  const titles = { failed: await failedTitle.textContent() };
  await page.waitForTimeout(100);
  await shot("failed");
  await page.getByRole("button", { name: "Skip for later" }).click();

  // Again on the two kept: the back end took what each held at its scan and kept what came since.
  await setReply("delete_permanently", {
    succeeded: [],
    failed: [1, 2].map((n) => [
      paths[n],
      `kept ${paths[n]}/unseen.bin, ${paths[n]}/later.log: new or changed since the scan`,
    ]),
    bytesFreed: 6_000_000,
  });
  await page.getByRole("button", { name: "Confirm" }).click();
  await page.getByRole("button", { name: "Permanently delete" }).click();
  await failedTitle.waitFor();
  titles.kept = await failedTitle.textContent();
  await page.waitForTimeout(100);
  await shot("failed-kept");
  await page.getByRole("button", { name: "Skip for later" }).click();

  await page.getByRole("button", { name: "Clear" }).click();
  await page.locator(".item-trash-empty").click();
  await page.getByRole("alertdialog").waitFor();
  await shot("empty-trash");
  await setReply("empty_trash", {
    succeeded: [],
    failed: [
      [
        `${trash.path}/files/locked.sqlite`,
        "Operation not permitted (os error 1)",
      ],
    ],
    bytesFreed: 0,
  });
  await page
    .getByRole("alertdialog")
    .getByRole("button", { name: "Empty Trash" })
    .click();
  await page.waitForFunction(() => window.__brindleFake.waiting("empty_trash"));
  await shot("empty-trash-emptying");
  await page.evaluate(() => window.__brindleFake.release("empty_trash"));
  await page.locator(".confirm-dialog .item-error").waitFor();
  await shot("empty-trash-error");
  const errors = [...page.errors];
  await page.close();
  return { queued, focus, titles, errors };
}

const dist = await buildPage();
const server = await servePage(dist);
const browser = await launchBrowser();
const files = [];
const report = {};
try {
  for (const scheme of ["dark", "light"])
    report[scheme] = await shots(browser, server, scheme, files);
} finally {
  await browser.close();
  await server.close();
  rmSync(dist, { recursive: true, force: true });
}
console.log(JSON.stringify({ files, ...report }));
