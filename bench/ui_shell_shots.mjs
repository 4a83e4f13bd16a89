#!/usr/bin/env node
// node bench/ui_shell_shots.mjs OUTDIR [--replies FILE] [--height H]: the whole window in Chromium at its size
// (510 × 920, or 510 × H, as the desktop layer fits it to a short screen), over the colour
// the GTK layer paints as the header material, in the dark and the light appearance: the list of
// 40 items of every category (long names among them) at its top with a focused, a queued and the
// Trash row, and scrolled to its end above the delete bar. Audits each picture's layout in the page
// (what reaches past the window, text cut without an ellipsis, row cells off the column grid, the
// header, filter bar, list and delete bar not whole within the height) and
// prints compact JSON: the files written, the findings, and any error the page reported. With
// --replies, the page gets the replies in FILE (the GTK layer's page test saves the ones it gives
// the real window beside its pictures), so that both engines show the same state.
import { mkdirSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import {
  baseReplies,
  buildPage,
  launchBrowser,
  makeItems,
  openPage,
  servePage,
  summaryOf,
  windowSize,
} from "./ui_page.mjs";

const outDir = process.argv[2];
if (!outDir) {
  console.error("usage: node bench/ui_shell_shots.mjs OUTDIR");
  process.exit(1);
}
mkdirSync(outDir, { recursive: true });

// The GTK layer's material behind the page (its compositor alpha aside).
export const material = {
  dark: "rgb(38, 38, 41)",
  light: "rgb(232, 232, 235)",
};

const categories = [
  "Dotfiles",
  "DevCache",
  "DormantApps",
  "AppSupport",
  "DeveloperTools",
  "DevStores",
  "SystemCache",
  "Browser",
  "Backups",
  "LargeFiles",
  "Downloads",
];
const now = Math.floor(Date.now() / 1000);
const longNames = [
  "a-monorepo-with-a-name-long-enough-to-need-an-ellipsis/node_modules",
  "Google Chrome Helper (Renderer) Code Cache and GPU Shader Cache",
  "com.example.an-application-support-folder-with-a-very-long-identifier",
];
const items = makeItems(39, now).map((item, i) => {
  const category = categories[i % categories.length];
  return {
    ...item,
    category,
    name: i < longNames.length ? longNames[i] : item.name,
    cacheKind:
      category === "DevCache" ? (item.cacheKind ?? "node_modules") : null,
    storeKind: category === "DevStores" ? "pnpm" : null,
    hasChildren: i % 3 === 0,
  };
});
items.splice(4, 0, {
  ...items[4],
  id: "trash",
  category: "Trash",
  name: "Trash",
  path: "/home/dev/.local/share/Trash",
  sizeBytes: 3_870_000_000,
  verdict: "Remove",
  isDeletable: false,
  cacheKind: null,
  storeKind: null,
  lastAccessed: null,
});
const repliesAt = process.argv.indexOf("--replies");
const replies =
  repliesAt >= 0
    ? {
        ...baseReplies(),
        ...JSON.parse(readFileSync(process.argv[repliesAt + 1], "utf8")),
      }
    : {
        ...baseReplies(),
        get_cached_scan: {
          scannedAt: now - 600,
          summary: summaryOf(items),
          items,
        },
      };

// Runs in the page: what of the window looks broken.
function audit() {
  const findings = [];
  const width = window.innerWidth;
  const describe = (el) =>
    `${el.tagName.toLowerCase()}.${[...el.classList].join(".")} "${(el.textContent ?? "").trim().slice(0, 30)}"`;
  const visible = (el) => {
    const style = getComputedStyle(el);
    if (
      style.visibility === "hidden" ||
      style.display === "none" ||
      Number(style.opacity) === 0
    )
      return false;
    const r = el.getBoundingClientRect();
    // Visually hidden labels (1 px) are for assistive technology only.
    return (
      r.width > 1 && r.height > 1 && r.bottom > 0 && r.top < window.innerHeight
    );
  };
  for (const el of document.querySelectorAll(
    "#root *, body > [data-radix-popper-content-wrapper] *",
  )) {
    if (!visible(el)) continue;
    const r = el.getBoundingClientRect();
    if (r.right > width + 0.5 || r.left < -0.5)
      findings.push(`past the window: ${describe(el)} ${r.left}..${r.right}`);
    const style = getComputedStyle(el);
    const clipsText =
      style.overflowX !== "visible" &&
      el.childNodes.length > 0 &&
      [...el.childNodes].every((n) => n.nodeType === 3);
    if (
      clipsText &&
      el.scrollWidth > el.clientWidth + 1 &&
      style.textOverflow !== "ellipsis"
    )
      findings.push(`cut without an ellipsis: ${describe(el)}`);
    // A badge's few letters always fit: an ellipsis there hides what kind of finding it is.
    if (el.classList.contains("badge") && el.scrollWidth > el.clientWidth)
      findings.push(`badge cut: ${describe(el)}`);
  }
  // The header, the filter bar, the list and the delete bar lie whole, in order, within the
  // window's height, whatever it is; only the list scrolls.
  let above = 0;
  for (const selector of [
    ".status-header",
    ".filter-bar",
    ".popover-list",
    ".pending-bar",
  ]) {
    const el = document.querySelector(selector);
    if (!el) continue;
    const r = el.getBoundingClientRect();
    if (
      r.top < above - 0.5 ||
      r.bottom > window.innerHeight + 0.5 ||
      r.height <= 1
    )
      findings.push(
        `not whole within ${window.innerHeight}: ${selector} ${r.top}..${r.bottom}`,
      );
    if (selector !== ".popover-list" && el.scrollHeight > el.clientHeight + 1)
      findings.push(`cut: ${selector}`);
    above = r.bottom;
  }
  // Every row's cells start where the table head's columns do: the titles on the head's grid,
  // not the headers laid over the row (the select-all box, the row's buttons), out of its flow.
  const head = document.querySelector(".item-table-head");
  if (head) {
    const columns = [...head.children]
      .filter(
        (c) =>
          c.tagName === "SPAN" && getComputedStyle(c).position !== "absolute",
      )
      .map((c) => c.getBoundingClientRect());
    for (const row of document.querySelectorAll(".item-row > .item-row-head")) {
      if (!visible(row)) continue;
      const cells = [...row.children].map((c) => c.getBoundingClientRect());
      cells.forEach((cell, i) => {
        const column = columns[i];
        if (column && i < 3 && Math.abs(cell.left - column.left) > 0.5)
          findings.push(
            `off the grid: column ${i} of ${describe(row.parentElement)} at ${cell.left}, not ${column.left}`,
          );
        if (
          column &&
          i === cells.length - 1 &&
          Math.abs(cell.right - columns[columns.length - 1].right) > 0.5
        )
          findings.push(
            `size off the grid: ${describe(row.parentElement)} ends at ${cell.right}`,
          );
      });
    }
  }
  return findings;
}

async function shots(browser, server, scheme, written, findings) {
  const page = await openPage(browser, server, {
    colorScheme: scheme,
    replies,
  });
  await page.addStyleTag({
    content: `html { background: ${material[scheme]} !important; }`,
  });
  const shot = async (name) => {
    await page.waitForTimeout(150);
    const file = join(
      outDir,
      `${name}-${scheme}${height === windowSize.height ? "" : `-${height}`}.png`,
    );
    await page.screenshot({ path: file });
    written.push(file);
    for (const finding of await page.evaluate(audit))
      findings.push(`${name}-${scheme}: ${finding}`);
  };
  await page.getByRole("tab", { name: "All" }).click();
  // The state the GTK layer's page test leaves the real window in: the pointer over a row.
  await page.mouse.move(160, 262);
  await shot("shell-window-state");
  const rows = page.locator(".item-row:not(.item-row-trash)");
  await rows.first().waitFor();
  await rows.nth(1).locator(".item-row-head").click();
  await rows.nth(2).locator(".item-row-head").click();
  await rows.nth(0).hover();
  await shot("shell-list");
  await page.locator(".item-row-trash").hover();
  await shot("shell-list-trash-focused");
  await page
    .locator(".popover-list")
    .evaluate((list) => (list.scrollTop = list.scrollHeight));
  await page.mouse.move(0, 0);
  await shot("shell-list-end");
  const errors = [...page.errors];
  await page.close();
  return errors;
}

const dist = await buildPage();
const server = await servePage(dist);
const heightAt = process.argv.indexOf("--height");
const height =
  heightAt >= 0 ? Number(process.argv[heightAt + 1]) : windowSize.height;
const browser = await launchBrowser({
  viewport: { width: windowSize.width, height },
});
const written = [];
const findings = [];
const errors = {};
try {
  for (const scheme of ["dark", "light"])
    errors[scheme] = await shots(browser, server, scheme, written, findings);
} finally {
  await browser.close();
  await server.close();
  rmSync(dist, { recursive: true, force: true });
}
console.log(JSON.stringify({ files: written, findings, errors }, null, 1));
