import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { MemoryTransport } from "../bridge";
import type { ScriptedReply } from "../bridge/memory";
import type { PruneStoreResult, ScanItem, StoreEntry } from "../records";
import { looseFilesKey, scanItemKey, useScanStore, useUiStore, type PendingDelete } from "../stores";
import { deferred, endMemoryBridge, scanItem, startWithMemoryBridge, summary } from "../test/fixtures";
import { pendingFromRow, rowForLooseFiles, rowFromScanItem } from "../list/rows";
import { runDeleteJob } from "./runDeleteJob";

const ui = () => useUiStore.getState();
const scan = () => useScanStore.getState();

const [a, b, c] = ["a", "b", "c"].map((name) => scanItem({ name }));
// A folder offered beside things inside it: a Dotfile and a package store in it, the Downloads
// item and an installer in it.
const dotCache = scanItem({ name: ".cache", category: "Dotfiles", sizeBytes: 5200 });
const pip = scanItem({ name: "pip", category: "DevStores", path: "/home/u/.cache/pip", sizeBytes: 5100 });
const downloadsItem = scanItem({ name: "Downloads", category: "Downloads", path: "/home/u/Downloads" });
const installer = scanItem({ name: "setup.dmg", category: "LargeFiles", path: "/home/u/Downloads/setup.dmg" });
const fromItem = (item: ScanItem): PendingDelete => pendingFromRow(rowFromScanItem(item));
// Queued with the files its folder held then, as the queue takes them.
const looseFiles = (path: string, files: string[]): PendingDelete => ({
  ...pendingFromRow(rowForLooseFiles(path, "3 files", 300, 3)),
  files,
});
const downloads = "/home/u/Downloads";
const pruned = (fields: Partial<PruneStoreResult> = {}): PruneStoreResult => ({
  remaining: [],
  parent: null,
  summary: summary(1, 7),
  ...fields,
});
const rejects = (text: string) => () => {
  throw new Error(text);
};

let bridge: MemoryTransport;
const calls = () => bridge.calls.filter((call) => call.cmd !== "save_app_config");

beforeEach(() => {
  bridge = startWithMemoryBridge();
  scan().setItems([a, b, c, dotCache, pip, downloadsItem, installer]);
  scan().setSummary(summary(3));
});
const others = [dotCache, pip, downloadsItem, installer].map((item) => item.name);
afterEach(endMemoryBridge);

interface Flow {
  name: string;
  queue: PendingDelete[];
  mode?: "trash" | "permanent";
  replies: Record<string, ScriptedReply>;
  /** Every command sent, with its arguments, in order. */
  sent: [string, Record<string, unknown>][];
  queueAfter: string[];
  failed: [string, string][];
  itemsAfter: string[];
  summaryAfter: number;
  browseRevision: number;
}

const flows: Flow[] = [
  {
    name: "a files-only folder with no files: nothing to send, the entry is done with",
    queue: [looseFiles(downloads, [])],
    replies: { prune_store_entries: pruned() },
    sent: [["prune_store_entries", { paths: [downloads] }]],
    queueAfter: [],
    failed: [],
    itemsAfter: ["a", "b", "c", ...others],
    summaryAfter: 1,
    browseRevision: 1,
  },
  {
    name: "two of three fail: only the one that went is pruned, the others stay queued",
    queue: [a, b, c].map(fromItem),
    replies: {
      delete_permanently: {
        succeeded: [a.path],
        failed: [
          [b.path, "Operation not permitted"],
          [c.path, "Resource busy (os error 16)"],
        ],
        bytesFreed: 1000,
      },
      prune_scan_items: summary(2),
      prune_store_entries: pruned({ summary: summary(2) }),
    },
    sent: [
      ["delete_permanently", { paths: [a.path, b.path, c.path], dryRun: false }],
      ["prune_scan_items", { paths: [a.path], ids: [a.id] }],
      ["prune_store_entries", { paths: [a.path] }],
    ],
    queueAfter: [scanItemKey(b), scanItemKey(c)],
    failed: [
      ["b", "Operation not permitted"],
      ["c", "Resource busy (os error 16)"],
    ],
    itemsAfter: ["b", "c", ...others],
    summaryAfter: 2,
    browseRevision: 1,
  },
  {
    name: "all fail, a folder's files among them: nothing is pruned and the queue stays",
    queue: [fromItem(a), looseFiles(downloads, [`${downloads}/x.dmg`, `${downloads}/y.zip`])],
    mode: "trash",
    replies: {
      move_to_trash: {
        succeeded: [],
        failed: [
          [a.path, "Permission denied"],
          [`${downloads}/x.dmg`, "locked"],
          [`${downloads}/y.zip`, "locked"],
        ],
        bytesFreed: 0,
      },
    },
    sent: [["move_to_trash", { paths: [a.path, `${downloads}/x.dmg`, `${downloads}/y.zip`], dryRun: false }]],
    queueAfter: [scanItemKey(a), looseFilesKey(downloads)],
    failed: [
      ["a", "Permission denied"],
      ["x.dmg", "locked"],
      ["y.zip", "locked"],
    ],
    itemsAfter: ["a", "b", "c", ...others],
    summaryAfter: 3,
    browseRevision: 0,
  },
  {
    name: "a rejected delete command: every entry failed with its text",
    queue: [fromItem(a), looseFiles(downloads, [`${downloads}/x.dmg`])],
    mode: "trash",
    replies: { move_to_trash: rejects("join trash task: task 7 panicked") },
    sent: [["move_to_trash", { paths: [a.path, `${downloads}/x.dmg`], dryRun: false }]],
    queueAfter: [scanItemKey(a), looseFilesKey(downloads)],
    failed: [
      ["a", "join trash task: task 7 panicked"],
      ["3 files", "join trash task: task 7 panicked"],
    ],
    itemsAfter: ["a", "b", "c", ...others],
    summaryAfter: 3,
    browseRevision: 0,
  },
  {
    name: "a folder's files are the ones it held when queued: one gone since is reported under its name, none listed anew",
    queue: [looseFiles(downloads, [`${downloads}/x.dmg`, `${downloads}/y.zip`]), fromItem(b)],
    replies: {
      delete_permanently: {
        succeeded: [`${downloads}/x.dmg`, b.path],
        failed: [[`${downloads}/y.zip`, "No such file or directory (os error 2)"]],
        bytesFreed: 1200,
      },
      prune_scan_items: summary(2),
      prune_store_entries: pruned({ summary: summary(2) }),
    },
    sent: [
      ["delete_permanently", { paths: [`${downloads}/x.dmg`, `${downloads}/y.zip`, b.path], dryRun: false }],
      ["prune_scan_items", { paths: [`${downloads}/x.dmg`, b.path], ids: [b.id] }],
      ["prune_store_entries", { paths: [`${downloads}/x.dmg`, b.path, downloads] }],
    ],
    queueAfter: [],
    failed: [["y.zip", "No such file or directory (os error 2)"]],
    itemsAfter: ["a", "c", ...others],
    summaryAfter: 2,
    browseRevision: 1,
  },
  {
    name: "a folder and what lies in it, in either order: only the folder is sent, the inner row goes with it",
    queue: [pip, dotCache, a].map(fromItem),
    mode: "trash",
    replies: {
      move_to_trash: { succeeded: [dotCache.path, a.path], failed: [], bytesFreed: 6200 },
      prune_scan_items: summary(2),
      prune_store_entries: pruned({ summary: summary(2) }),
    },
    sent: [
      ["move_to_trash", { paths: [dotCache.path, a.path], dryRun: false }],
      ["prune_scan_items", { paths: [dotCache.path, a.path], ids: [pip.id, dotCache.id, a.id] }],
      ["prune_store_entries", { paths: [dotCache.path, a.path] }],
    ],
    queueAfter: [],
    failed: [],
    itemsAfter: ["b", "c", "Downloads", "setup.dmg"],
    summaryAfter: 2,
    browseRevision: 1,
  },
  {
    name: "the outer folder fails: the entry inside it stays queued, unsent and not called failed",
    queue: [fromItem(installer), fromItem(downloadsItem), fromItem(a)],
    replies: {
      delete_permanently: { succeeded: [a.path], failed: [[downloadsItem.path, "busy"]], bytesFreed: 1000 },
      prune_scan_items: summary(2),
      prune_store_entries: pruned({ summary: summary(2) }),
    },
    sent: [
      ["delete_permanently", { paths: [downloadsItem.path, a.path], dryRun: false }],
      ["prune_scan_items", { paths: [a.path], ids: [a.id] }],
      ["prune_store_entries", { paths: [a.path] }],
    ],
    queueAfter: [scanItemKey(installer), scanItemKey(downloadsItem)],
    failed: [["Downloads", "busy"]],
    itemsAfter: ["b", "c", ...others],
    summaryAfter: 2,
    browseRevision: 1,
  },
  {
    name: "a file queued alone and among its folder's loose files is sent once, with the files",
    queue: [fromItem(installer), looseFiles(downloads, [installer.path, `${downloads}/y.zip`])],
    replies: {
      delete_permanently: { succeeded: [installer.path, `${downloads}/y.zip`], failed: [], bytesFreed: 1300 },
      prune_scan_items: summary(2),
      prune_store_entries: pruned({ summary: summary(2) }),
    },
    sent: [
      ["delete_permanently", { paths: [installer.path, `${downloads}/y.zip`], dryRun: false }],
      ["prune_scan_items", { paths: [installer.path, `${downloads}/y.zip`], ids: [installer.id] }],
      ["prune_store_entries", { paths: [installer.path, `${downloads}/y.zip`, downloads] }],
    ],
    queueAfter: [],
    failed: [],
    itemsAfter: ["a", "b", "c", ".cache", "pip", "Downloads"],
    summaryAfter: 2,
    browseRevision: 1,
  },
  {
    name: "a rejected store prune is ignored",
    queue: [fromItem(a)],
    replies: {
      delete_permanently: { succeeded: [a.path], failed: [], bytesFreed: 1000 },
      prune_scan_items: summary(2),
      prune_store_entries: rejects("store cache: broken"),
    },
    sent: [
      ["delete_permanently", { paths: [a.path], dryRun: false }],
      ["prune_scan_items", { paths: [a.path], ids: [a.id] }],
      ["prune_store_entries", { paths: [a.path] }],
    ],
    queueAfter: [],
    failed: [],
    itemsAfter: ["b", "c", ...others],
    summaryAfter: 2,
    browseRevision: 1,
  },
  {
    name: "a rejected results prune after a delete that went: the run goes on, nothing is called failed",
    queue: [fromItem(a), fromItem(b)],
    replies: {
      delete_permanently: { succeeded: [a.path, b.path], failed: [], bytesFreed: 2000 },
      prune_scan_items: rejects("write scan-results.json: No space left on device"),
      prune_store_entries: rejects("store cache: broken"),
    },
    sent: [
      ["delete_permanently", { paths: [a.path, b.path], dryRun: false }],
      ["prune_scan_items", { paths: [a.path, b.path], ids: [a.id, b.id] }],
      ["prune_store_entries", { paths: [a.path, b.path] }],
    ],
    queueAfter: [],
    failed: [],
    itemsAfter: ["c", ...others],
    summaryAfter: 3,
    browseRevision: 1,
  },
];

describe("runDeleteJob", () => {
  it.each(flows)("$name", async (flow) => {
    for (const [cmd, reply] of Object.entries(flow.replies)) bridge.reply(cmd, reply);
    ui().queueDeletes(flow.queue);

    await runDeleteJob(flow.mode ?? "permanent");

    expect(calls().map((call) => [call.cmd, call.args])).toEqual(flow.sent);
    expect(ui().pendingDeletes.map((entry) => entry.key)).toEqual(flow.queueAfter);
    expect(ui().failedDeletes.map((failed) => [failed.item.name, failed.error])).toEqual(flow.failed);
    expect(scan().items.map((item) => item.name)).toEqual(flow.itemsAfter);
    expect(scan().summary?.totalItems).toBe(flow.summaryAfter);
    expect(ui().browseRevision).toBe(flow.browseRevision);
    // Whatever happened, every row is back or gone, and the run has ended.
    expect(ui().hiddenDeletePaths.size).toBe(0);
    expect(ui().deleteJob).toBeNull();
    expect(ui().confirmBusy).toBe(false);
  });

  it("a failed file of a folder is listed under its own name; several entries of one path give the last", async () => {
    const twin = { ...fromItem(a), key: "other", name: "a again" };
    bridge.reply("delete_permanently", {
      succeeded: [],
      failed: [
        [a.path, "busy"],
        ["noslash", "gone"],
      ],
      bytesFreed: 0,
    });
    const twinFiles = { ...twin, filesOnly: true, files: ["noslash"] };
    ui().queueDeletes([fromItem(a), twinFiles]);
    await runDeleteJob("permanent");
    expect(ui().failedDeletes).toEqual([
      { item: twinFiles, error: "busy" },
      { item: { key: "noslash", name: "noslash", path: "noslash", sizeBytes: 0 }, error: "gone" },
    ]);
  });

  it("a store entry's parent replaces its item and its inventory; the caches at the paths go", async () => {
    const store = scanItem({ name: "pnpm", category: "DevStores", path: "/home/u/.pnpm-store", sizeBytes: 9000 });
    scan().setItems([store, a]);
    const left: StoreEntry = {
      id: "e2",
      name: "left",
      path: "/home/u/.pnpm-store/left",
      sizeBytes: 4000,
      verdict: "Remove",
      reason: "",
      isDeletable: true,
    };
    const gonePath = "/home/u/.pnpm-store/gone";
    bridge.reply("delete_permanently", { succeeded: [gonePath], failed: [], bytesFreed: 5000 });
    bridge.reply("prune_scan_items", summary(2, 6000));
    bridge.reply("prune_store_entries", pruned({ parent: { ...store, sizeBytes: 4000 }, remaining: [left] }));
    ui().applyFolderListing("/home/u/.pnpm-store", { folders: [] });
    ui().applyStoreInventory(gonePath, { entries: [], truncated: false, hiddenRemove: 0 });
    ui().queueDelete({ key: "e1", name: "gone", path: gonePath, sizeBytes: 5000 });

    await runDeleteJob("permanent");

    expect(bridge.callsOf("prune_scan_items")[0].args).toEqual({ paths: [gonePath], ids: [] });
    expect(scan().items.map((item) => [item.name, item.sizeBytes])).toEqual([
      ["pnpm", 4000],
      ["a", 1000],
    ]);
    expect(scan().summary).toEqual(summary(1, 7));
    expect(ui().detailInventories.get(store.path)).toEqual({ entries: [left], truncated: false, hiddenRemove: 0 });
    expect(ui().detailInventories.has(gonePath)).toBe(false);
    expect(ui().detailFolders.has("/home/u/.pnpm-store")).toBe(false);
  });

  it("starts no second run while the first still prunes", async () => {
    const prune = deferred<unknown>();
    bridge.reply("delete_permanently", { succeeded: [a.path], failed: [[b.path, "busy"]], bytesFreed: 1000 });
    bridge.reply("prune_scan_items", () => prune.promise);
    bridge.reply("prune_store_entries", pruned());
    ui().queueDeletes([fromItem(a), fromItem(b)]);

    const first = runDeleteJob("permanent");
    await expect.poll(() => bridge.callsOf("prune_scan_items").length).toBe(1);
    expect(ui().failedDeletes).toHaveLength(1);
    await runDeleteJob("trash");
    expect(calls().map((call) => call.cmd)).toEqual(["delete_permanently", "prune_scan_items"]);
    expect(ui().failedDeletes).toHaveLength(1);
    expect(ui().deleteJob?.mode).toBe("permanent");

    prune.resolve(summary(2));
    await first;
    expect(ui().confirmBusy).toBe(false);
    expect(ui().pendingDeletes.map((entry) => entry.name)).toEqual(["b"]);
  });
});
