#!/usr/bin/env node
// node bench/ui_detail_shots.mjs OUTDIR: the detail views in Chromium. Builds and serves the page
// (bench/ui_page.mjs: Debian's chromium through playwright-core, never a downloaded browser),
// hydrates it with a package store, a project folder and a browser, walks into them through the
// rows' Detail buttons and saves, in the dark and the light appearance: the store's Maintenance
// tab with a failed run's output, its Manual tab (collapsed, with its unused entries queued, then expanded and scrolled to its end), a folder view with its loose files, the first
// page of those files, and the browser view. Prints compact JSON: the files written and any page
// error.
import { mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { baseReplies, buildPage, launchBrowser, openPage, servePage, summaryOf } from "./ui_page.mjs";

const outDir = process.argv[2];
if (!outDir) {
  console.error("usage: node bench/ui_detail_shots.mjs OUTDIR");
  process.exit(1);
}
mkdirSync(outDir, { recursive: true });

const now = Math.floor(Date.now() / 1000);
const day = 86400;
const GB = 1e9;
const home = "/home/dev";
const storeRoot = `${home}/.local/share/pnpm/store`;
const chromeRoot = `${home}/.config/google-chrome`;

function item(fields) {
  return {
    lastModified: now - 200 * day,
    lastAccessed: null,
    verdict: "Remove",
    description: "",
    relatedApp: null,
    isDeletable: true,
    storeKind: null,
    hasChildren: false,
    cacheKind: null,
    browserKind: null,
    ...fields,
  };
}

const items = [
  item({
    id: "store",
    category: "DevStores",
    name: "pnpm store",
    path: storeRoot,
    sizeBytes: 7.42 * GB,
    storeKind: "pnpm",
    hasChildren: true,
    verdict: "Review",
    description: "Content-addressed packages that pnpm links into every project; unused ones can be pruned.",
  }),
  item({
    id: "build",
    category: "DevCache",
    name: "atlas/target",
    path: `${home}/Projects/atlas/target`,
    sizeBytes: 3.1 * GB,
    cacheKind: "target",
  }),
  item({
    id: "chrome",
    category: "Browser",
    name: "Chrome",
    path: chromeRoot,
    sizeBytes: 1.86 * GB,
    browserKind: "chrome",
    hasChildren: true,
    verdict: "Review",
    description: "Caches, service workers and site data of Google Chrome profiles.",
  }),
];

const entry = (name, sizeBytes, verdict, days, fields = {}) => ({
  id: `e-${name}`,
  name,
  path: `${storeRoot}/${name}`,
  sizeBytes,
  lastModified: days === null ? null : now - days * day,
  verdict,
  reason: verdict === "Remove" ? "Not linked by any project for 6 months" : "Linked by a project",
  isDeletable: true,
  hasChildren: false,
  ...fields,
});

// One reply per command, whatever the path: each view gets the same shapes.
const storeEntries = {
  entries: [
    entry("v3/files/4a", 912e6, "Remove", 240),
    entry("v3/files/1f", 604e6, "Remove", 190),
    entry("v3/files/c2", 388e6, "Review", 40),
    entry("v3/files/9d", 120e6, "Keep", 3),
    entry("v3/files/a very long folder name that does not fit on one line of the view", 52e6, "Remove", null),
    // Enough more for the section to reach its height limit and scroll.
    ...Array.from({ length: 20 }, (_, i) =>
      entry(`v3/files/${(0xe0 + i).toString(16)}`, 40e6 - i * 1e6, "Review", 20 + i),
    ),
  ],
  truncated: false,
  hiddenRemove: 0,
};
const profiles = {
  entries: [
    entry("Default", 1.2 * GB, "Review", 1, { name: "Person 1", path: `${chromeRoot}/Default`, hasChildren: true }),
    entry("Profile 2", 540e6, "Remove", 300, { name: "Work", path: `${chromeRoot}/Profile 2`, hasChildren: true }),
  ],
  truncated: false,
  hiddenRemove: 0,
};
const folders = (base) => ({
  folders: [
    { name: "debug", path: `${base}/debug`, sizeBytes: 2.2 * GB },
    { name: "release", path: `${base}/release`, sizeBytes: 640e6 },
    { name: "doc", path: `${base}/doc`, sizeBytes: 12e6 },
  ],
  files: { count: 45, sizeBytes: 210e6 },
});
const files = Array.from({ length: 20 }, (_, i) => ({
  name: i === 0 ? "incremental-build-cache-with-a-name-long-enough-to-cut.bin" : `dep-graph-${i}.bin`,
  path: `${home}/Projects/atlas/target/f${i}`,
  sizeBytes: Math.round(30e6 / (i + 1)),
}));

const replies = {
  ...baseReplies(),
  get_cached_scan: { scannedAt: now - 3600, summary: summaryOf(items), items },
  list_store_entries: storeEntries,
  list_browser_profiles: profiles,
  list_subfolders: folders(`${home}/Projects/atlas/target`),
  list_folder_files: { entries: files, totalCount: 45, totalBytes: 210e6, hasMore: true },
  list_maintenance_commands: [
    {
      id: "pnpm-store-prune",
      label: "Prune store",
      description: "Removes packages that no project references any more.",
      command: "pnpm",
      args: ["store", "prune"],
      confirm: false,
      destructive: false,
    },
    {
      id: "pnpm-store-status",
      label: "Check store",
      description: "Verifies that the packages in the store were not modified.",
      command: "pnpm",
      args: ["store", "status"],
      confirm: false,
      destructive: false,
    },
  ],
  run_maintenance_command: {
    commandId: "pnpm-store-prune",
    exitCode: 1,
    stdout: "Removed 1,204 packages\nRemoved 3 orphan directories",
    stderr: "ERR_PNPM_STORE_BUSY  another process holds the store lock",
    durationMs: 1840,
  },
  open_browser_cleaner: { opened: true, message: null },
  preview_in_finder: null,
};

const dist = await buildPage();
const server = await servePage(dist);
const browser = await launchBrowser();
const written = [];
const errors = [];
try {
  for (const scheme of ["dark", "light"]) {
    const page = await openPage(browser, server, { replies, colorScheme: scheme });
    // The desktop's material behind the window.
    await page.addStyleTag({
      content: `html { background: ${scheme === "dark" ? "#1e1e20" : "#e9e9ec"} !important; }`,
    });
    await page.getByRole("tab", { name: "All" }).click();
    const shot = async (name) => {
      const file = join(outDir, `${name}-${scheme}.png`);
      await page.waitForTimeout(150);
      await page.screenshot({ path: file });
      written.push(file);
    };
    const openRow = async (name) => {
      const row = page.locator(".item-row", { has: page.locator(".item-name-text", { hasText: name }) }).first();
      await row.hover();
      await row.locator(".item-open").click();
    };

    await openRow("pnpm store");
    await page.waitForSelector(".browse-maintenance");
    await page.getByRole("button", { name: "Run" }).first().click();
    await page.waitForSelector(".maintenance-result");
    await page.locator(".maintenance-result summary").click();
    await shot("store-maintenance");
    await page.getByRole("tab", { name: "Manual" }).click();
    await page.locator(".browse-remove .item-row").nth(1).hover();
    await shot("store-manual");
    // Queued from the view: the rows are marked and the delete bar shows below it.
    await page.getByRole("button", { name: /^Remove unused/ }).click();
    await shot("store-queued");
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: "Show more" }).click();
    await page.locator(".browse-view").evaluate((view) => (view.scrollTop = view.scrollHeight));
    await shot("store-expanded");
    await page.getByRole("button", { name: "Back" }).click();

    await openRow("atlas/target");
    await page.waitForSelector(".browse-physical.is-only .item-row");
    const looseFiles = page.locator(".browse-physical .item-row", { hasText: "45 files" });
    await looseFiles.hover();
    await shot("folder");
    await looseFiles.locator(".item-open").click();
    await page.waitForSelector(".browse-more");
    await shot("files");
    await page.getByRole("button", { name: "Back" }).click();
    await page.getByRole("button", { name: "Back" }).click();

    await openRow("Chrome");
    await page.waitForSelector(".browse-remove .item-row");
    await shot("browser");
    errors.push(...page.errors);
    await page.close();
  }
  console.log(JSON.stringify({ files: written, errors }));
} finally {
  await browser.close();
  await server.close();
  rmSync(dist, { recursive: true, force: true });
}
