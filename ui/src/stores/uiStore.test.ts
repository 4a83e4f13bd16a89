import { beforeEach, describe, expect, it } from "vitest";
import type { FolderListing, StoreEntriesResult } from "../records";
import { resetStores, scanItem } from "../test/fixtures";
import { looseFilesKey, scanItemKey, useUiStore, type PendingDelete } from "./uiStore";

const ui = () => useUiStore.getState();
const keys = () => ui().pendingDeletes.map((entry) => entry.key);

const folder = (key: string, path: string, sizeBytes = 100): PendingDelete => ({ key, name: key, path, sizeBytes });
const filesOf = (path: string, sizeBytes = 10): PendingDelete => ({
  key: looseFilesKey(path),
  name: "files",
  path,
  sizeBytes,
  filesOnly: true,
  files: [],
});

beforeEach(resetStores);

describe("keys", () => {
  it("a scan item is keyed by category and id, a folder's files by the folder", () => {
    expect(scanItemKey(scanItem({ id: "abc", category: "Trash" }))).toBe("Trash:abc");
    expect(looseFilesKey("/a/b")).toBe("files:/a/b");
  });
});

describe("the delete queue", () => {
  it.each<[string, PendingDelete[], PendingDelete, string[]]>([
    ["a new entry", [folder("k1", "/a")], folder("k2", "/b"), ["k1", "k2"]],
    ["the same key", [folder("k1", "/a")], folder("k1", "/b"), ["k1"]],
    ["the same folder under another key", [folder("k1", "/a")], folder("k2", "/a"), ["k1"]],
    ["the files of a queued folder", [folder("k1", "/a")], filesOf("/a"), ["k1", "files:/a"]],
    ["a folder whose files are queued", [filesOf("/a")], folder("k1", "/a"), ["files:/a", "k1"]],
    ["the files of a folder twice", [filesOf("/a")], filesOf("/a"), ["files:/a"]],
  ])("queueDelete of %s", (_case, queued, entry, expected) => {
    for (const q of queued) ui().queueDelete(q);
    ui().queueDelete(entry);
    expect(keys()).toEqual(expected);
  });

  it("queueDeletes and removePendingKeys follow the rules of their single forms within one batch", () => {
    ui().queueDelete(folder("k1", "/a"));
    ui().queueDeletes([folder("k1", "/z"), folder("k2", "/a"), folder("k3", "/b"), folder("k4", "/b"), filesOf("/b")]);
    ui().queueDeletes([filesOf("/b"), folder("k3", "/c")]);
    expect(keys()).toEqual(["k1", "k3", "files:/b"]);
    const before = ui().pendingDeletes;
    ui().removePendingKeys(["k9"]);
    expect(ui().pendingDeletes).toBe(before);
    ui().removePendingKeys(["k1", "files:/b"]);
    expect(keys()).toEqual(["k3"]);
  });

  it("counts, sums and answers membership; setPending and togglePending add and remove", () => {
    ui().setPending(folder("k1", "/a", 100), true);
    ui().togglePending(filesOf("/b", 5));
    expect([ui().pendingCount(), ui().pendingBytes()]).toEqual([2, 105]);
    expect([ui().isPending("/a"), ui().isPending("/b"), ui().isPendingKey("files:/b")]).toEqual([true, false, true]);
    ui().togglePending(filesOf("/b"));
    ui().setPending(folder("k1", "/a"), false);
    expect(keys()).toEqual([]);
  });

  // What lies inside another queued entry goes with it: counted once in the bar, the
  // confirmation and the progress, whatever the order it was queued in.
  it.each<[string, PendingDelete[], number, number]>([
    ["a folder and one inside it", [folder("pip", "/h/.cache/pip", 51), folder("cache", "/h/.cache", 52)], 1, 52],
    [
      "a sibling whose name only begins the same",
      [folder("c", "/h/.cache", 52), folder("o", "/h/.cache-old", 3)],
      2,
      55,
    ],
    ["a folder and its loose files", [filesOf("/h/D", 10), folder("d", "/h/D", 100)], 1, 100],
    ["the loose files of a folder inside", [folder("h", "/h", 100), filesOf("/h/D", 10)], 1, 100],
    [
      "a file among queued loose files",
      [{ ...filesOf("/h/D", 10), files: ["/h/D/x"] }, folder("x", "/h/D/x", 4)],
      1,
      10,
    ],
    [
      "a folder's loose files and a file beside them",
      [{ ...filesOf("/h/D", 10), files: ["/h/D/x"] }, folder("y", "/h/D/y", 4)],
      2,
      14,
    ],
  ])("%s counts once", (_case, queued, count, bytes) => {
    ui().queueDeletes(queued);
    expect(ui().pendingDeletes).toHaveLength(queued.length);
    expect([ui().pendingCount(), ui().pendingBytes()]).toEqual([count, bytes]);
    ui().beginDeleteJob();
    expect([ui().deleteJob?.totalCount, ui().deleteJob?.totalBytes]).toEqual([count, bytes]);
  });

  it("nothing but dropPending changes the queue while a job runs", () => {
    ui().queueDelete(folder("k1", "/a"));
    ui().queueDelete(folder("k2", "/b"));
    ui().setFailedDeletes([{ item: folder("k0", "/z"), error: "busy" }]);
    ui().beginDeleteJob("trash");
    ui().queueDelete(folder("k3", "/c"));
    ui().removePending("k1");
    ui().queueDeletes([folder("k4", "/d")]);
    ui().removePendingKeys(["k2"]);
    ui().clearPending();
    ui().togglePending(folder("k2", "/b"));
    expect(keys()).toEqual(["k1", "k2"]);
    ui().dropPending(["/a"]);
    expect(keys()).toEqual(["k2"]);
    ui().finishDeleteJob();
    ui().clearPending();
    expect(keys()).toEqual([]);
  });

  it("clearPending empties the queue and the failures; dropPending matches paths and keys", () => {
    ui().queueDelete(folder("k1", "/a"));
    ui().queueDelete(folder("k2", "/b"));
    ui().queueDelete(filesOf("/c"));
    ui().dropPending(["k1", "/c"]);
    expect(keys()).toEqual(["k2"]);
    ui().setFailedDeletes([{ item: folder("k0", "/z"), error: "busy" }]);
    ui().clearPending();
    expect([keys(), ui().failedDeletes]).toEqual([[], []]);
  });

  it("hides queued folders by path and loose files by key, and reveals them", () => {
    ui().queueDelete(folder("k1", "/a"));
    ui().queueDelete(filesOf("/b"));
    ui().hidePendingForDelete();
    expect([...ui().hiddenDeletePaths]).toEqual(["/a", "files:/b"]);
    const hidden = ui().hiddenDeletePaths;
    ui().revealDeletePaths([]);
    expect(ui().hiddenDeletePaths).toBe(hidden);
    ui().revealDeletePaths(["/a"]);
    expect([...ui().hiddenDeletePaths]).toEqual(["files:/b"]);
  });
});

describe("the delete job", () => {
  it("begins from the queue, permanent unless told, and empties the failures", () => {
    ui().queueDelete(folder("k1", "/a", 100));
    ui().queueDelete(folder("k2", "/b", 50));
    ui().setFailedDeletes([{ item: folder("k0", "/z"), error: "busy" }]);
    ui().beginDeleteJob();
    expect(ui().deleteJob).toEqual({
      items: [folder("k1", "/a", 100), folder("k2", "/b", 50)],
      totalCount: 2,
      totalBytes: 150,
      completed: 0,
      bytesDeleted: 0,
      currentPath: "/a",
      status: "running",
      failedCount: 0,
      mode: "permanent",
    });
    expect([ui().isDeleting(), ui().failedDeletes]).toEqual([true, []]);
  });

  it("names first the first entry it sends, not one inside a folder queued after it", () => {
    ui().queueDelete(folder("k1", "/a/react", 10));
    ui().queueDelete(folder("k2", "/b", 50));
    ui().queueDelete(folder("k3", "/a", 100));
    ui().beginDeleteJob();
    expect(ui().deleteJob).toMatchObject({ totalCount: 2, totalBytes: 150, currentPath: "/b" });
  });

  it("an empty queue's job has no current path", () => {
    ui().beginDeleteJob("trash");
    expect(ui().deleteJob).toMatchObject({ totalCount: 0, totalBytes: 0, currentPath: "", mode: "trash" });
  });

  it.each([
    ["totals reported", { total: 5, totalBytes: 900 }, { totalCount: 5, totalBytes: 900 }],
    ["totals of 0", { total: 0, totalBytes: 0 }, { totalCount: 2, totalBytes: 150 }],
  ])("progress with %s", (_case, totals, expected) => {
    ui().queueDelete(folder("k1", "/a", 100));
    ui().queueDelete(folder("k2", "/b", 50));
    ui().beginDeleteJob("trash");
    ui().applyDeleteProgress({ currentPath: "/b", completed: 1, bytesDeleted: 100, ...totals });
    expect(ui().deleteJob).toMatchObject({ completed: 1, bytesDeleted: 100, currentPath: "/b", ...expected });
  });

  it("progress without a job changes nothing", () => {
    ui().applyDeleteProgress({ currentPath: "/b", completed: 1, total: 1, bytesDeleted: 1, totalBytes: 1 });
    expect(ui().deleteJob).toBeNull();
  });

  it("finishing clears the job at once and hands back the finished job", () => {
    ui().queueDelete(folder("k1", "/a"));
    ui().beginDeleteJob("trash");
    const finished = ui().finishDeleteJob(1);
    expect(finished).toMatchObject({ status: "done", failedCount: 1, totalCount: 1 });
    expect([ui().deleteJob, ui().isDeleting()]).toEqual([null, false]);
    expect(ui().finishDeleteJob()).toBeNull();
  });
});

describe("the drill-down", () => {
  const entry = (path: string) => ({ itemId: "i", path, name: path, kind: "folder" as const });

  it("pushes, pops and bumps", () => {
    expect([ui().browseDepth(), ui().currentBrowse()]).toEqual([0, null]);
    ui().pushBrowse(entry("/a"));
    ui().pushBrowse(entry("/a/b"));
    expect([ui().browseDepth(), ui().currentBrowse()?.path]).toEqual([2, "/a/b"]);
    ui().popBrowse();
    ui().popBrowse();
    ui().popBrowse();
    ui().bumpBrowse();
    ui().bumpBrowse();
    expect([ui().browseDepth(), ui().browseRevision]).toEqual([0, 2]);
  });

  const inventory: StoreEntriesResult = { entries: [], truncated: false, hiddenRemove: 0 };
  const listing: FolderListing = { folders: [], files: null };

  it("dropDetailPaths drops the path, what is below it and its parent's listing, not its neighbours", () => {
    for (const path of ["/a", "/a/b", "/a/b/c", "/a/bc", "/x"]) {
      ui().applyStoreInventory(path, inventory);
      ui().applyFolderListing(path, listing);
    }
    ui().dropDetailPaths(["/a/b"]);
    expect([...ui().detailInventories.keys()]).toEqual(["/a", "/a/bc", "/x"]);
    expect([...ui().detailFolders.keys()]).toEqual(["/a/bc", "/x"]);
  });

  it("a top-level path has no parent listing to drop", () => {
    ui().applyFolderListing("/", listing);
    ui().applyFolderListing("/x", listing);
    ui().dropDetailPaths(["/x"]);
    expect([...ui().detailFolders.keys()]).toEqual(["/"]);
  });

  it("a newer value for a path replaces the cached one", () => {
    const newer = { ...inventory, hiddenRemove: 3 };
    ui().applyStoreInventory("/a", inventory);
    ui().applyStoreInventory("/a", newer);
    expect(ui().detailInventories.get("/a")).toEqual(newer);
  });
});

describe("filters", () => {
  it("start at Remove, all types and two months, and are set", () => {
    expect([ui().verdict, ui().type, ui().ageFilter, ui().listScrollTop]).toEqual(["Remove", "all", "2months", 0]);
    ui().setVerdict("all");
    ui().setType("Trash");
    ui().setAgeFilter("6months");
    ui().setListScrollTop(120);
    ui().setConfirmBusy(true);
    expect([ui().verdict, ui().type, ui().ageFilter, ui().listScrollTop, ui().confirmBusy]).toEqual([
      "all",
      "Trash",
      "6months",
      120,
      true,
    ]);
  });
});
