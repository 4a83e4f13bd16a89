// @vitest-environment jsdom
import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { MemoryTransport } from "../bridge";
import { selectionController } from "../list";
import type { FolderListing, MaintenanceCommand, ScanItem, StoreEntriesResult, StoreEntry } from "../records";
import { useScanStore, useUiStore } from "../stores";
import { settle } from "../test/settle";
import { deferred, endMemoryBridge, scanItem, startWithMemoryBridge } from "../test/fixtures";
import { DetailHost } from "./DetailHost";

const ui = () => useUiStore.getState();
const GB = 1e9;
const storeRoot = "/home/u/.local/share/pnpm/store";

const store = scanItem({
  name: "pnpm store",
  category: "DevStores",
  path: storeRoot,
  storeKind: "pnpm",
  hasChildren: true,
  sizeBytes: 2 * GB,
  description: "Packages that pnpm links into projects.",
});

function storeEntry(name: string, fields: Partial<StoreEntry> = {}): StoreEntry {
  return {
    id: `entry-${name}`,
    name,
    path: `${storeRoot}/${name}`,
    sizeBytes: 1000,
    lastModified: null,
    verdict: "Remove",
    reason: "Not used by any project",
    isDeletable: true,
    hasChildren: false,
    ...fields,
  };
}

const inventory = (...entries: StoreEntry[]): StoreEntriesResult => ({ entries, truncated: false, hiddenRemove: 0 });
const listing = (
  folders: [string, number][],
  files: FolderListing["files"] = null,
  base = storeRoot,
): FolderListing => ({
  folders: folders.map(([name, sizeBytes]) => ({ name, path: `${base}/${name}`, sizeBytes })),
  files,
});
const prune: MaintenanceCommand = {
  id: "pnpm-prune",
  label: "Prune store",
  description: "Removes packages no project uses.",
  command: "pnpm",
  args: ["store", "prune"],
  confirm: false,
  destructive: false,
};

let bridge: MemoryTransport;
beforeEach(() => {
  bridge = startWithMemoryBridge();
});
afterEach(() => endMemoryBridge());

function show(...items: ScanItem[]) {
  act(() => useScanStore.getState().setItems(items));
}

function open(item: ScanItem, path = item.path, name = item.name) {
  act(() => ui().pushBrowse({ itemId: item.id, path, name, kind: "folder" }));
}

const spinner = () => document.querySelector(".item-collecting");
const sectionTitles = () => [...document.querySelectorAll(".browse-section-title")].map((e) => e.textContent);
const rowNames = (section: string) =>
  [...document.querySelectorAll(`${section} .item-row .item-name-text`)].map((e) => e.textContent);

/** The store view opened with its inventory and listing on their way; no commands. */
function openStoreHeld() {
  show(store);
  const entries = deferred<StoreEntriesResult>();
  const folders = deferred<FolderListing>();
  bridge.reply("list_store_entries", () => entries.promise);
  bridge.reply("list_subfolders", () => folders.promise);
  bridge.reply("list_maintenance_commands", []);
  render(<DetailHost />);
  open(store);
  return { entries, folders };
}

const cachedEntryNames = () =>
  ui()
    .detailInventories.get(storeRoot)
    ?.entries.map((e) => e.name);
const cachedFolderNames = () =>
  ui()
    .detailFolders.get(storeRoot)
    ?.folders.map((f) => f.name);

/** A store view with its inventory, listing and commands answered at once. */
function answerStore(result = inventory(storeEntry("a"), storeEntry("b")), folders = listing([["v3", 5 * GB]])) {
  bridge.reply("list_store_entries", result);
  bridge.reply("list_subfolders", folders);
  bridge.reply("list_maintenance_commands", []);
}

describe("FolderDetail: fetching and the caches", () => {
  it("shows cached data at once, without a spinner, and refreshes them behind", async () => {
    show(store);
    act(() => {
      ui().applyStoreInventory(storeRoot, inventory(storeEntry("old")));
      ui().applyFolderListing(storeRoot, listing([["v2", GB]]));
    });
    const entries = deferred<StoreEntriesResult>();
    bridge.reply("list_store_entries", () => entries.promise);
    bridge.reply("list_subfolders", listing([["v3", GB]]));
    bridge.reply("list_maintenance_commands", []);
    render(<DetailHost />);
    open(store);

    expect(spinner()).toBeNull();
    expect(rowNames(".browse-remove")).toEqual(["old"]);
    expect(bridge.callsOf("list_store_entries")[0].args).toEqual({ path: storeRoot });
    await settle();
    // Each reply is stored as it arrives.
    expect(rowNames(".browse-physical")).toEqual(["v3"]);
    expect(rowNames(".browse-remove")).toEqual(["old"]);
    await act(async () => entries.resolve(inventory(storeEntry("new"))));
    await settle();
    expect(rowNames(".browse-remove")).toEqual(["new"]);
    expect(cachedEntryNames()).toEqual(["new"]);
  });

  it("shows the spinner only while the view has nothing cached: a store view needs both inventory and listing", async () => {
    const { entries, folders } = openStoreHeld();

    expect(spinner()).not.toBeNull();
    expect(spinner()).toHaveClass("item-empty");
    expect(spinner()?.textContent).toBe("");
    expect(document.querySelector(".browse-section")).toBeNull();
    await act(async () => folders.resolve(listing([["v3", GB]])));
    await settle();
    expect(spinner()).not.toBeNull();
    await act(async () => entries.resolve(inventory()));
    await settle();
    expect(spinner()).toBeNull();
    expect(sectionTitles()).toEqual(["Remove", "Folders"]);
    expect(screen.getByText("Nothing marked Remove.")).toBeInTheDocument();
  });

  it("drops a reply that comes after the user moved on: neither shown nor stored", async () => {
    show(store);
    const late = deferred<FolderListing>();
    bridge.replyOnce("list_subfolders", () => late.promise);
    answerStore(inventory(storeEntry("a", { hasChildren: true })), listing([["deep", GB]], null, `${storeRoot}/a`));
    render(<DetailHost />);
    open(store);
    await settle();
    // Into the entry "a", then straight back out: the store's first listing is still on its way.
    open(store, `${storeRoot}/a`, "a");
    await settle();
    expect(rowNames(".browse-physical")).toEqual(["deep"]);
    await act(async () => late.resolve(listing([["stale", GB]])));
    await settle();
    expect(rowNames(".browse-physical")).toEqual(["deep"]);
    expect(ui().detailFolders.get(storeRoot)).toBeUndefined();
  });

  it("drops a reply asked for before a deletion: the deleted rows do not come back", async () => {
    show(store);
    const beforeDelete = deferred<FolderListing>();
    bridge.replyOnce("list_subfolders", () => beforeDelete.promise);
    answerStore(inventory(), listing([["kept", GB]]));
    act(() => {
      ui().applyStoreInventory(storeRoot, inventory());
      ui().applyFolderListing(
        storeRoot,
        listing([
          ["kept", GB],
          ["gone", GB],
        ]),
      );
    });
    render(<DetailHost />);
    open(store);
    expect(rowNames(".browse-physical")).toEqual(["kept", "gone"]);

    // What the deletion flow does once it removed something.
    act(() => {
      ui().dropDetailPaths([`${storeRoot}/gone`]);
      ui().bumpBrowse();
    });
    await settle();
    expect(rowNames(".browse-physical")).toEqual(["kept"]);
    await act(async () =>
      beforeDelete.resolve(
        listing([
          ["kept", GB],
          ["gone", GB],
        ]),
      ),
    );
    await settle();
    expect(rowNames(".browse-physical")).toEqual(["kept"]);
    expect(cachedFolderNames()).toEqual(["kept"]);
  });

  it("drops a reply that comes after its view has gone", async () => {
    const { entries, folders } = openStoreHeld();
    act(() => ui().popBrowse());
    expect(document.querySelector(".browse-view")).toBeNull();
    await act(async () => {
      entries.resolve(inventory(storeEntry("a")));
      folders.reject(new Error("late failure"));
    });
    await settle();
    expect(ui().detailInventories.size).toBe(0);
    expect(ui().detailFolders.size).toBe(0);
  });

  it("shows a rejection's text under the tabs, keeps the reply that arrived, and clears the text on the next fetch", async () => {
    show(store);
    bridge.reply("list_store_entries", inventory(storeEntry("a")));
    bridge.replyOnce("list_subfolders", () => Promise.reject(new Error("read_dir: Permission denied")));
    bridge.reply("list_subfolders", listing([]));
    bridge.reply("list_maintenance_commands", []);
    render(<DetailHost />);
    open(store);
    await settle();
    expect(document.querySelector(".item-error")).toHaveTextContent("read_dir: Permission denied");
    expect(rowNames(".browse-remove")).toEqual(["a"]);
    expect(within(document.querySelector(".browse-physical")!).getByText("Empty")).toBeInTheDocument();
    act(() => ui().bumpBrowse());
    await settle();
    expect(document.querySelector(".item-error")).toBeNull();
  });

  it("shows new data from the caches' events at once, without fetching again", async () => {
    show(store);
    answerStore();
    render(<DetailHost />);
    open(store);
    await settle();
    const calls = bridge.calls.length;
    act(() => ui().applyStoreInventory(storeRoot, inventory(storeEntry("fresh"))));
    expect(rowNames(".browse-remove")).toEqual(["fresh"]);
    expect(bridge.calls.length).toBe(calls);
  });
});

describe("FolderDetail: views and sections", () => {
  it("a store view whose commands come after its data: Remove and Folders first, then the active Maintenance tab", async () => {
    show(store);
    const commands = deferred<MaintenanceCommand[]>();
    answerStore();
    bridge.reply("list_maintenance_commands", () => commands.promise);
    render(<DetailHost />);
    open(store);
    await settle();
    expect(screen.getByText("Packages that pnpm links into projects.")).toHaveClass("muted");
    expect(sectionTitles()).toEqual(["Remove", "Folders"]);
    expect(screen.queryByRole("tablist")).toBeNull();

    await act(async () => commands.resolve([prune]));
    await settle();
    expect(bridge.callsOf("list_maintenance_commands")[0].args).toEqual({ storeKind: "pnpm" });
    const tabs = screen.getByRole("tablist", { name: "Browse mode" });
    expect(within(tabs).getByRole("tab", { name: "Maintenance" })).toHaveClass("is-active");
    expect(screen.getByText("This folder: 2.00 GB")).toBeInTheDocument();
    expect(sectionTitles()).toEqual(["Maintenance"]);
    expect(screen.getByText("pnpm store prune")).toBeInTheDocument();

    await userEvent.click(within(tabs).getByRole("tab", { name: "Manual" }));
    expect(within(tabs).getByRole("tab", { name: "Manual" })).toHaveAttribute("aria-selected", "true");
    expect(sectionTitles()).toEqual(["Remove", "Folders"]);
  });

  // A screen reader reads each cell with its column's header: each section's grid has a header
  // for every cell of every row, in the rows' order, those of the columns it leaves empty or
  // lays over the row named for assistive technology alone.
  const chrome = scanItem({
    name: "Chrome",
    category: "Browser",
    path: "/home/u/.config/google-chrome",
    browserKind: "chrome",
    hasChildren: true,
    sizeBytes: 3 * GB,
  });
  it.each([
    [
      "a store",
      () => {
        show(store);
        answerStore(
          inventory(storeEntry("a"), storeEntry("b", { isDeletable: false, hasChildren: true })),
          listing([["v3", 5 * GB]], { count: 2, sizeBytes: 10 }),
        );
        open(store);
      },
      {
        Remove: ["(Select)", "Name", "(Type)", "Verdict", "Used", "Size", "(Actions)"],
        Folders: ["(Select)", "Name", "(Type)", "(Verdict)", "(Used)", "Size", "(Actions)"],
      },
    ],
    [
      "a browser",
      () => {
        show(chrome);
        bridge.reply(
          "list_browser_profiles",
          inventory(storeEntry("Default", { path: `${chrome.path}/Default`, hasChildren: true })),
        );
        bridge.reply("list_subfolders", listing([["Crashpad", 5]], null, chrome.path));
        open(chrome);
      },
      {
        Profiles: ["(Select)", "Name", "(Type)", "Verdict", "Used", "Size", "(Actions)", "(Clear)"],
        Folders: ["(Select)", "Name", "(Type)", "(Verdict)", "(Used)", "Size", "(Actions)"],
      },
    ],
  ])("every cell of %s's sections has its column's header", async (_case, openView, expected) => {
    render(<DetailHost />);
    openView();
    await settle();
    for (const [grid, titles] of Object.entries(expected)) {
      const table = screen.getByRole("grid", { name: grid });
      const [head, ...rows] = within(table).getAllByRole("row");
      const headers = within(head)
        .getAllByRole("columnheader")
        .map((header) => {
          expect(header.closest("[aria-hidden]")).toBeNull();
          expect(header).toHaveAccessibleName(header.textContent!);
          return header.classList.contains("visually-hidden") || header.querySelector(".visually-hidden")
            ? `(${header.textContent})`
            : header.textContent;
        });
      expect(headers, grid).toEqual(titles);
      expect(rows.length, grid).toBeGreaterThan(0);
      for (const row of rows) expect(within(row).getAllByRole("gridcell"), grid).toHaveLength(titles.length);
    }
  });

  it("a store kind without commands shows no tabs", async () => {
    show(store);
    answerStore();
    render(<DetailHost />);
    open(store);
    await settle();
    expect(screen.queryByRole("tablist")).toBeNull();
    expect(sectionTitles()).toEqual(["Remove", "Folders"]);
  });

  it("below a store root: a plain folder view; Back returns to the store view with its commands fetched again", async () => {
    show(store);
    answerStore(inventory(storeEntry("a")), listing([["v3", 5 * GB]]));
    bridge.reply("list_maintenance_commands", [prune]);
    render(<DetailHost />);
    open(store);
    await settle();
    await userEvent.click(screen.getByRole("tab", { name: "Manual" }));
    await userEvent.click(screen.getByRole("button", { name: / Detail of v3$/ }));
    expect(ui().browseStack.at(-1)).toEqual({ itemId: store.id, path: `${storeRoot}/v3`, name: "v3", kind: "folder" });
    await settle();
    expect(screen.getByRole("heading", { level: 2 })).toHaveTextContent("v3");
    expect(screen.queryByText("Packages that pnpm links into projects.")).toBeNull();
    expect(screen.queryByRole("tablist")).toBeNull();
    expect(document.querySelector(".browse-remove")).toBeNull();
    expect(document.querySelector(".browse-physical")).toHaveClass("is-only");
    expect(sectionTitles()).toEqual([]);
    expect(bridge.callsOf("list_subfolders").at(-1)?.args).toEqual({ path: `${storeRoot}/v3` });
    expect(bridge.callsOf("list_store_entries")).toHaveLength(1);

    await userEvent.click(screen.getByRole("button", { name: "Back" }));
    await settle();
    expect(bridge.callsOf("list_maintenance_commands")).toHaveLength(2);
    expect(screen.getByRole("tab", { name: "Maintenance" })).toHaveClass("is-active");
  });

  it("a browser view: its cleaner, its Profiles and a folder view once a re-scan gives the item a new id", async () => {
    show(chrome);
    bridge.reply("list_browser_profiles", inventory(storeEntry("Default", { path: `${chrome.path}/Default` })));
    bridge.reply("list_subfolders", listing([]));
    render(<DetailHost />);
    open(chrome);
    await settle();
    expect(bridge.callsOf("list_browser_profiles")[0].args).toEqual({ path: chrome.path });
    expect(bridge.callsOf("list_maintenance_commands")).toHaveLength(0);
    expect(screen.getByText("This folder: 3.00 GB")).toBeInTheDocument();
    expect(sectionTitles()).toEqual(["Native cleaner", "Profiles", "Folders"]);

    show({ ...chrome, id: "rescanned" });
    await settle();
    expect(sectionTitles()).toEqual([]);
    expect(document.querySelector(".browse-physical")).toHaveClass("is-only");
  });

  it("Detail on a scan item that is a file: a folder view that shows Empty", async () => {
    const big = scanItem({ name: "disk.img", category: "LargeFiles", path: "/home/u/disk.img" });
    show(big);
    bridge.reply("list_subfolders", listing([]));
    render(<DetailHost />);
    open(big);
    await settle();
    expect(within(document.querySelector(".browse-physical.is-only")!).getByText("Empty")).toBeInTheDocument();
  });

  it("orders the folder section by size with the loose files in place, and hides what is being deleted", async () => {
    const dir = scanItem({ name: "build", path: "/p/build" });
    show(dir);
    bridge.reply(
      "list_subfolders",
      listing(
        [
          ["big", 5 * GB],
          ["mid", 2 * GB],
          ["small", GB],
        ],
        { count: 1234, sizeBytes: 2 * GB },
        "/p/build",
      ),
    );
    render(<DetailHost />);
    open(dir);
    await settle();
    expect(rowNames(".browse-physical")).toEqual(["big", "1,234 files", "mid", "small"]);
    // The selection holds the rows in the same order.
    expect(selectionController.items.map((row) => row.key)).toEqual([
      "/p/build/big",
      "files:/p/build",
      "/p/build/mid",
      "/p/build/small",
    ]);
    act(() => {
      ui().queueDeletes([
        { key: "/p/build/mid", name: "mid", path: "/p/build/mid", sizeBytes: 2 * GB },
        {
          key: "files:/p/build",
          name: "1,234 files",
          path: "/p/build",
          sizeBytes: 2 * GB,
          filesOnly: true,
          files: ["/p/build/a.o"],
        },
      ]);
      ui().hidePendingForDelete();
    });
    expect(rowNames(".browse-physical")).toEqual(["big", "small"]);
    act(() => ui().revealDeletePaths(["/p/build/mid", "files:/p/build"]));
    expect(rowNames(".browse-physical")).toEqual(["big", "1,234 files", "mid", "small"]);

    await userEvent.click(screen.getByRole("button", { name: / Detail of 1,234 files$/ }));
    expect(ui().browseStack.at(-1)).toEqual({ itemId: dir.id, path: "/p/build", name: "1,234 files", kind: "files" });
  });

  it("queues the rows: Remove unused skips what is queued; checkboxes only on deletable entries; queued rows marked", async () => {
    show(store);
    answerStore(
      inventory(
        storeEntry("a"),
        storeEntry("b"),
        storeEntry("c"),
        storeEntry("kept", { verdict: "Keep" }),
        storeEntry("locked", { isDeletable: false }),
      ),
    );
    render(<DetailHost />);
    open(store);
    await settle();
    act(() => ui().queueDelete({ key: "entry-b", name: "b", path: `${storeRoot}/b`, sizeBytes: 1000 }));
    await userEvent.click(screen.getByRole("button", { name: "Remove unused (3)" }));
    expect(ui().pendingDeletes.map((entry) => entry.key)).toEqual(["entry-b", "entry-a", "entry-c"]);
    expect(ui().pendingDeletes[1]).toEqual({ key: "entry-a", name: "a", path: `${storeRoot}/a`, sizeBytes: 1000 });

    const rowOf = (name: string) => screen.getByText(name, { selector: ".item-name-text" }).closest(".item-row")!;
    expect(rowOf("a")).toHaveClass("is-queued");
    expect(within(rowOf("locked") as HTMLElement).queryByRole("checkbox")).toBeNull();
    await userEvent.click(
      within(rowOf("kept") as HTMLElement).getByRole("checkbox", { name: "Select kept for delete" }),
    );
    expect(ui().pendingDeletes.at(-1)?.key).toBe("entry-kept");
    expect(selectionController.focusKey).toBe(`${storeRoot}/kept`);
    expect(within(rowOf("a") as HTMLElement).getByText("Remove")).toHaveAttribute("title", "Not used by any project");
  });

  it("a subfolder without a path (its name is not UTF-8) is shown with no checkbox and no Detail, and no range queues it", async () => {
    const folder = scanItem({ name: "Downloads", path: "/home/u/Downloads", hasChildren: true });
    show(folder);
    bridge.reply("list_subfolders", {
      folders: [
        { name: "twin\uFFFD", path: "", sizeBytes: 9 },
        { name: "twin\uFFFD", path: "/home/u/Downloads/twin\uFFFD", sizeBytes: 8 },
        { name: "odd\uFFFD", path: "", sizeBytes: 7 },
      ],
      files: null,
    } satisfies FolderListing);
    render(<DetailHost />);
    open(folder);
    await settle();
    const rows = [...document.querySelectorAll<HTMLElement>(".browse-physical .item-row")];
    expect(rows.map((row) => row.querySelector(".item-name-text")?.textContent)).toEqual([
      "twin\uFFFD",
      "twin\uFFFD",
      "odd\uFFFD",
    ]);
    expect(rows.map((row) => within(row).queryAllByRole("checkbox").length)).toEqual([0, 1, 0]);
    expect(rows.map((row) => row.classList.contains("has-open"))).toEqual([false, true, false]);
    const keys = selectionController.items.map((row) => row.key);
    expect(new Set(keys).size).toBe(3);
    act(() => selectionController.applyRange(keys[0], keys[2]));
    expect(ui().pendingDeletes.map((entry) => entry.path)).toEqual(["/home/u/Downloads/twin\uFFFD"]);
  });

  it("no Remove unused without an entry marked Remove", async () => {
    show(store);
    answerStore(inventory(storeEntry("kept", { verdict: "Keep" })));
    render(<DetailHost />);
    open(store);
    await settle();
    expect(screen.queryByRole("button", { name: /Remove unused/ })).toBeNull();
    await userEvent.click(screen.getByRole("button", { name: "Show more" }));
    expect(document.querySelector(".browse-remove")).toHaveClass("is-expanded");
    expect(screen.getByRole("button", { name: "Show less" })).toBeInTheDocument();
  });
});
