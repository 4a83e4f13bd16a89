// @vitest-environment jsdom
import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { MemoryTransport } from "../bridge";
import { pendingFromRow, ResultsList, rowFromScanItem, useGlobalKeys } from "../list";
import { selectionController } from "../list/SelectionController";
import type { DeleteProgress, ScanItem } from "../records";
import {
  looseFilesKey,
  scanItemKey,
  usePicksFollowResults,
  useScanEvents,
  useScanStore,
  useUiStore,
  type PendingDelete,
} from "../stores";
import { flushFrame } from "../stores/frame";
import { deferred, endMemoryBridge, scanItem, startWithMemoryBridge, summary } from "../test/fixtures";
import { settle } from "../test/settle";
import { DeleteBar } from "./DeleteBar";

const ui = () => useUiStore.getState();
const scan = () => useScanStore.getState();
const queuedKeys = () => ui().pendingDeletes.map((entry) => entry.key);

const fromItem = (item: ScanItem): PendingDelete => pendingFromRow(rowFromScanItem(item));

function Window() {
  useScanEvents();
  usePicksFollowResults();
  useGlobalKeys();
  return (
    <main className="popover-main">
      <div className="popover-list">
        <ResultsList />
      </div>
      <DeleteBar />
    </main>
  );
}

let bridge: MemoryTransport;

async function open(items: ScanItem[] = [], queue: PendingDelete[] = items.map(fromItem)) {
  // The lists draw rows only for what fits their regions, each row measured as 36 px high.
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(2000);
  vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockReturnValue(36);
  const view = render(<Window />);
  await vi.waitFor(() => expect(bridge.listenerCount("folder_listing_updated")).toBe(1));
  act(() => {
    scan().setItems(items);
    scan().setSummary(summary(items.length));
    scan().setStatus("complete");
    ui().setVerdict("all");
    ui().queueDeletes(queue);
  });
  return view;
}

const dialog = () => screen.getByRole("alertdialog");
const rowNames = () => [...document.querySelectorAll(".item-name-text")].map((name) => name.textContent);

beforeEach(() => {
  bridge = startWithMemoryBridge();
});
afterEach(endMemoryBridge);

describe("the delete bar", () => {
  it("shows only while something is queued, with the count, the size, Clear and Confirm", async () => {
    const user = userEvent.setup();
    const { container } = await open();
    expect(container.querySelector(".pending-bar")).toBeNull();
    act(() => ui().queueDeletes([fromItem(scanItem({ name: "x", sizeBytes: 1500 })), fromItem(scanItem())]));
    expect(container.querySelector(".pending-row")).toHaveTextContent("2 selected · 2.5 KB");
    act(() => ui().setConfirmBusy(true));
    expect(screen.getByRole("button", { name: "Confirm" })).toBeDisabled();
    act(() => ui().setConfirmBusy(false));
    await user.click(screen.getByRole("button", { name: "Clear" }));
    expect(container.querySelector(".pending-bar")).toBeNull();
  });
});

describe("what a screen reader hears of the picks", () => {
  const [a, b, c] = [1000, 1500, 2000].map((sizeBytes, i) => scanItem({ name: "abc"[i], sizeBytes }));
  // The polite live region that says the count and size, apart from the progress panel's.
  const said = () => document.querySelector<HTMLElement>('[role="status"]:not(.pending-progress)')!;

  it("the count and size, said politely once each time a pick changes them; nothing through a deletion, then how it ended; that the picks were cleared", async () => {
    const user = userEvent.setup();
    await open([a, b, c], []);
    // There before the first pick, as a live region must be for the pick to be said.
    const region = said();
    expect(region).toHaveTextContent(/^$/);
    expect(region).not.toHaveAttribute("aria-live", "assertive");
    act(() => ui().queueDelete(fromItem(a)));
    expect(said()).toBe(region);
    expect(region).toHaveTextContent(/^1 selected · 1.0 KB$/);
    act(() => ui().queueDelete(fromItem(b)));
    expect(region).toHaveTextContent(/^2 selected · 2.5 KB$/);

    // What changes nothing of the picks leaves the region untouched, so nothing is said again.
    const changes: MutationRecord[] = [];
    const watch = new MutationObserver((records) => changes.push(...records));
    watch.observe(region, { childList: true, characterData: true, subtree: true });
    act(() => {
      ui().setConfirmBusy(true);
      ui().setConfirmBusy(false);
      ui().setVerdict("Remove");
      ui().pushBrowse({ itemId: a.id, path: a.path, name: a.name, kind: "folder" });
      ui().popBrowse();
      ui().queueDelete(fromItem(a));
    });
    await settle();
    expect(changes.splice(0)).toEqual([]);

    // A deletion: its progress is said by its own panel; at its end, what went and what failed.
    // b fails and stays picked, which the failure list tells: nothing more is said of the picks
    // until one changes the queue again.
    const reply = deferred<unknown>();
    bridge.reply("delete_permanently", () => reply.promise);
    bridge.reply("prune_scan_items", summary(2));
    bridge.reply("prune_store_entries", { remaining: [], parent: null, summary: summary(2) });
    await user.click(screen.getByRole("button", { name: "Confirm" }));
    await user.click(within(dialog()).getByRole("button", { name: "Permanently delete" }));
    expect(region).toHaveTextContent(/^$/);
    await act(async () => reply.resolve({ succeeded: [a.path], failed: [[b.path, "locked"]], bytesFreed: 1000 }));
    await screen.findByRole("alertdialog");
    await vi.waitFor(() => expect(ui().confirmBusy).toBe(false));
    expect(document.querySelector(".pending-row")).toHaveTextContent("1 selected · 1.5 KB");
    expect(region).toHaveTextContent(/^Permanently deleted 1 item \(1\.0 KB\); kept 1 item$/);
    await user.click(screen.getByText("Skip for later"));
    expect(region).toHaveTextContent(/^Permanently deleted 1 item/);
    act(() => ui().queueDelete(fromItem(c)));
    expect(region).toHaveTextContent(/^2 selected · 3.5 KB$/);
    // Cleared: said so; the region stays for the next pick.
    await user.click(screen.getByRole("button", { name: "Clear" }));
    expect(said()).toBe(region);
    expect(region).toHaveTextContent(/^Selection cleared$/);
    act(() => ui().queueDelete(fromItem(c)));
    expect(region).toHaveTextContent(/^1 selected · 2.0 KB$/);
  });

  // What went and what stayed, in both modes; the bytes count too, for an entry that kept only
  // what came since its scan.
  const kept = "kept /home/u/b/new.bin: new or changed since the scan";
  it.each([
    [
      "trash",
      "all went",
      { succeeded: [a.path, b.path], failed: [], bytesFreed: 2500 },
      "Moved 2 items to Trash (2.5 KB)",
    ],
    [
      "permanent",
      "all went",
      { succeeded: [a.path, b.path], failed: [], bytesFreed: 2500 },
      "Permanently deleted 2 items (2.5 KB)",
    ],
    [
      "trash",
      "some went, some kept",
      { succeeded: [a.path], failed: [[b.path, "locked"]], bytesFreed: 1000 },
      "Moved 1 item to Trash (1.0 KB); kept 1 item",
    ],
    [
      "permanent",
      "some went, some kept",
      { succeeded: [a.path], failed: [[b.path, "locked"]], bytesFreed: 1000 },
      "Permanently deleted 1 item (1.0 KB); kept 1 item",
    ],
    [
      "trash",
      "bytes went from entries that stayed",
      {
        succeeded: [],
        failed: [
          [a.path, kept],
          [b.path, kept],
        ],
        bytesFreed: 6_000_000,
      },
      "Moved 6.0 MB to Trash; kept 2 items",
    ],
    [
      "permanent",
      "bytes went from entries that stayed",
      {
        succeeded: [],
        failed: [
          [a.path, kept],
          [b.path, kept],
        ],
        bytesFreed: 6_000_000,
      },
      "Permanently deleted 6.0 MB; kept 2 items",
    ],
    [
      "trash",
      "nothing went",
      {
        succeeded: [],
        failed: [
          [a.path, "x"],
          [b.path, "y"],
        ],
        bytesFreed: 0,
      },
      "Couldn't delete 2 items",
    ],
    [
      "permanent",
      "nothing went",
      {
        succeeded: [],
        failed: [
          [a.path, "x"],
          [b.path, "y"],
        ],
        bytesFreed: 0,
      },
      "Couldn't delete 2 items",
    ],
    ["trash", "refused", new Error("join trash task: boom"), "Couldn't delete 2 items"],
    ["permanent", "refused", new Error("delete task: boom"), "Couldn't delete 2 items"],
  ] as const)(
    "a deletion (%s) where %s: the region and the failure dialog's title say %j",
    async (mode, _, reply, text) => {
      const user = userEvent.setup();
      await open([a, b]);
      const cmd = mode === "trash" ? "move_to_trash" : "delete_permanently";
      if (reply instanceof Error) bridge.fail(cmd, reply.message);
      else bridge.reply(cmd, reply);
      // The run still tidies up when the dialog opens: its title already says how it ended.
      const prune = deferred<unknown>();
      bridge.reply("prune_scan_items", () => prune.promise);
      bridge.reply("prune_store_entries", { remaining: [], parent: null, summary: summary(0) });
      await user.click(screen.getByRole("button", { name: "Confirm" }));
      if (mode === "trash") await user.click(screen.getByRole("checkbox", { name: "Move to trash" }));
      await user.click(
        within(dialog()).getByRole("button", { name: mode === "trash" ? "Move to Trash" : "Permanently delete" }),
      );
      const failures = reply instanceof Error || reply.failed.length > 0;
      if (failures) {
        expect(await screen.findByRole("alertdialog")).toHaveAccessibleName(text);
      }
      await act(async () => prune.resolve(summary(0)));
      await vi.waitFor(() => expect(ui().confirmBusy).toBe(false));
      expect(said()).toHaveTextContent(new RegExp(`^${text.replace(/[()]/g, "\\$&")}$`));
      if (!failures) {
        expect(screen.queryByRole("alertdialog")).toBeNull();
        return;
      }
      // While the dialog is open the page behind it, the region too, is hidden: the title is heard.
      expect(dialog()).toHaveAccessibleName(text);
      expect(said().closest("[aria-hidden=true]")).not.toBeNull();
      // Closed, the region is back holding only what the title said.
      await user.click(screen.getByText("Skip for later"));
      expect(said().closest("[aria-hidden=true]")).toBeNull();
      expect(said()).toHaveTextContent(new RegExp(`^${text.replace(/[()]/g, "\\$&")}$`));
    },
  );
});

describe("the confirmation", () => {
  it.each([
    [1, "1 selected item", "1.0 KB"],
    [2, "2 selected items", "2.0 KB"],
  ])("with %i queued: both forms of its title, text and button", async (n, items, size) => {
    const user = userEvent.setup();
    await open(
      Array.from({ length: n }, (_, i) => scanItem({ name: `i${i}` })),
      undefined,
    );
    await user.click(screen.getByRole("button", { name: "Confirm" }));
    expect(dialog()).toHaveAccessibleName(`Permanently delete ${items}?`);
    expect(dialog()).toHaveAccessibleDescription(`${size} will be permanently deleted. This cannot be undone.`);
    await user.click(screen.getByRole("checkbox", { name: "Move to trash" }));
    expect(dialog()).toHaveAccessibleName(`Move ${items} to Trash?`);
    expect(dialog()).toHaveAccessibleDescription(`${size} will be moved to Trash.`);
    expect(within(dialog()).getByRole("button", { name: "Move to Trash" })).toHaveClass("ui-btn-destructive");
  });

  it("counts a row inside another queued row once, in the bar, the confirmation and the progress, which names the outer row", async () => {
    const user = userEvent.setup();
    const cache = scanItem({ name: ".cache", category: "Dotfiles", sizeBytes: 5200 });
    const pip = scanItem({ name: "pip", category: "DevStores", path: "/home/u/.cache/pip", sizeBytes: 5100 });
    // The inner row is picked first.
    await open([pip, cache]);
    expect(queuedKeys()).toHaveLength(2);
    expect(document.querySelector(".pending-row")).toHaveTextContent("1 selected · 5.2 KB");
    await user.click(screen.getByRole("button", { name: "Confirm" }));
    expect(dialog()).toHaveAccessibleName("Permanently delete 1 selected item?");
    expect(dialog()).toHaveAccessibleDescription("5.2 KB will be permanently deleted. This cannot be undone.");
    const reply = deferred<unknown>();
    bridge.reply("delete_permanently", () => reply.promise);
    await user.click(within(dialog()).getByRole("button", { name: "Permanently delete" }));
    expect(document.querySelector(".pending-progress")).toHaveTextContent("Permanently deleting .cache · 1/1");
    await vi.waitFor(() => expect(bridge.callsOf("delete_permanently")).toHaveLength(1));
    expect(bridge.callsOf("delete_permanently")[0].args.paths).toEqual([cache.path]);
    await act(async () => reply.resolve({ succeeded: [cache.path], failed: [], bytesFreed: 5200 }));
  });

  it("is a modal alert dialog that holds the focus from Cancel and gives it back to Confirm", async () => {
    const user = userEvent.setup();
    await open([scanItem()]);
    const confirm = screen.getByRole("button", { name: "Confirm" });
    await user.click(confirm);
    const panel = dialog();
    expect(panel).toHaveAttribute("aria-modal", "true");
    expect(panel).toHaveClass("confirm-dialog");
    expect(panel.parentElement).toHaveClass("confirm-overlay");
    expect(panel).toHaveAttribute("aria-labelledby", "confirm-delete-title");
    expect(panel).toHaveAttribute("aria-describedby", "confirm-delete-desc");
    expect(panel.querySelector(".confirm-actions")).not.toBeNull();
    expect(panel.querySelector("label.confirm-trash-option[for='confirm-move-to-trash']")).not.toBeNull();

    const cancel = within(panel).getByRole("button", { name: "Cancel" });
    expect(cancel).toHaveFocus();
    await user.tab();
    await user.tab();
    expect(within(panel).getByRole("checkbox")).toHaveFocus();
    await user.tab();
    expect(cancel).toHaveFocus();
    await user.tab({ shift: true });
    expect(within(panel).getByRole("checkbox")).toHaveFocus();

    await user.click(cancel);
    expect(screen.queryByRole("alertdialog")).toBeNull();
    await vi.waitFor(() => expect(confirm).toHaveFocus());
  });

  it.each([
    [
      "Cancel",
      (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole("button", { name: "Cancel" })),
    ],
    ["Escape", (user: ReturnType<typeof userEvent.setup>) => user.keyboard("{Escape}")],
    ["a click beside the panel", (user: ReturnType<typeof userEvent.setup>) => user.click(dialog().parentElement!)],
  ])("%s closes it and changes nothing else; the box is unticked again at the next opening", async (_, close) => {
    const user = userEvent.setup();
    const item = scanItem();
    await open([item]);
    await user.click(screen.getByRole("button", { name: "Confirm" }));
    await user.click(screen.getByRole("checkbox", { name: "Move to trash" }));
    await close(user);
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(queuedKeys()).toEqual([scanItemKey(item)]);
    expect(bridge.calls.map((call) => call.cmd)).not.toContain("delete_permanently");
    await user.click(screen.getByRole("button", { name: "Confirm" }));
    expect(screen.getByRole("checkbox", { name: "Move to trash" })).not.toBeChecked();
  });

  it("a click in the panel keeps it open; the window's keys do nothing to the list meanwhile", async () => {
    const user = userEvent.setup();
    const [x, y] = [scanItem({ name: "x" }), scanItem({ name: "y" })];
    await open([x, y], [fromItem(x)]);
    act(() => selectionController.hover(scanItemKey(y)));
    await user.click(screen.getByRole("button", { name: "Confirm" }));
    await user.click(screen.getByText(/will be permanently deleted/));
    expect(dialog()).toBeInTheDocument();
    screen.getByRole("button", { name: "Cancel" }).blur();
    await user.keyboard("{ArrowDown}{Home} ");
    await user.keyboard("{Control>}a{/Control}");
    expect(queuedKeys()).toEqual([scanItemKey(x)]);
    expect(selectionController.focusKey).toBe(scanItemKey(y));
  });

  it.each([
    [false, "delete_permanently"],
    [true, "move_to_trash"],
  ])("ticked %s: the destructive button closes it and runs %s", async (tick, cmd) => {
    const user = userEvent.setup();
    const item = scanItem();
    bridge.reply(cmd, { succeeded: [item.path], failed: [], bytesFreed: 1000 });
    bridge.reply("prune_scan_items", summary(0));
    bridge.reply("prune_store_entries", { remaining: [], parent: null, summary: summary(0) });
    const { container } = await open([item]);
    await user.click(screen.getByRole("button", { name: "Confirm" }));
    if (tick) await user.click(screen.getByRole("checkbox", { name: "Move to trash" }));
    await user.click(within(dialog()).getByRole("button", { name: tick ? "Move to Trash" : "Permanently delete" }));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    await vi.waitFor(() => expect(container.querySelector(".pending-bar")).toBeNull());
    expect(bridge.callsOf(cmd)[0].args).toEqual({ paths: [item.path], dryRun: false });
    expect(rowNames()).toEqual([]);
  });
});

describe("the progress panel", () => {
  it("follows delete_progress while the command runs; scan events meanwhile keep the hidden rows hidden", async () => {
    const user = userEvent.setup();
    const folder = "/home/u/Downloads";
    const paths = [`${folder}/a`, `${folder}/b`, `${folder}/c`];
    const big = scanItem({ name: "big", sizeBytes: 4_000_000 });
    const kept = scanItem({ name: "kept" });
    const loose: PendingDelete = {
      key: looseFilesKey(folder),
      name: "3 files",
      path: folder,
      sizeBytes: 1_000_000,
      filesOnly: true,
      files: paths,
    };
    const reply = deferred<unknown>();
    bridge.reply("delete_permanently", () => reply.promise);
    bridge.reply("prune_scan_items", summary(1));
    bridge.reply("prune_store_entries", { remaining: [], parent: null, summary: summary(1) });
    const { container } = await open([big, kept], [loose, fromItem(big)]);

    await user.click(screen.getByRole("button", { name: "Confirm" }));
    await user.click(within(dialog()).getByRole("button", { name: "Permanently delete" }));
    const panel = () => container.querySelector<HTMLElement>(".pending-progress")!;
    expect(panel()).toHaveAttribute("aria-live", "polite");
    expect(panel()).toHaveTextContent("Permanently deleting 3 files · 1/2");
    expect(panel().querySelector(".pending-progress-size")).toHaveTextContent("0 B deleted · 5.0 MB total");
    expect(rowNames()).toEqual(["kept"]);

    await vi.waitFor(() => expect(bridge.callsOf("delete_permanently")).toHaveLength(1));
    expect(bridge.callsOf("delete_permanently")[0].args.paths).toEqual([...paths, big.path]);
    const progress = (fields: Partial<DeleteProgress>) =>
      act(() => {
        bridge.emit("delete_progress", {
          currentPath: paths[0],
          completed: 0,
          total: 4,
          bytesDeleted: 0,
          totalBytes: 5_000_000,
          ...fields,
        });
        flushFrame();
      });
    progress({ completed: 1, bytesDeleted: 1_250_000 });
    expect(panel()).toHaveTextContent("Permanently deleting… · 2/4");
    expect(panel().querySelector(".pending-progress-meter")).toHaveAttribute("aria-valuenow", "25");
    progress({ currentPath: big.path, completed: 3, bytesDeleted: 1_000_000 });
    expect(panel()).toHaveTextContent("Permanently deleting big · 4/4");
    expect(panel().querySelector(".pending-progress-size")).toHaveTextContent("1.0 MB deleted · 5.0 MB total");

    act(() => {
      bridge.emit("scan_item_found", { ...big, sizeBytes: 4_100_000 });
      bridge.emit("scan_merged", { category: "DevCache", items: [big, kept], summary: summary(2) });
      flushFrame();
    });
    expect(rowNames()).toEqual(["kept"]);

    progress({ completed: 4, bytesDeleted: 5_000_000 });
    expect(panel()).toHaveTextContent("Finishing… · 4/4");
    await act(async () => reply.resolve({ succeeded: [...paths, big.path], failed: [], bytesFreed: 5_000_000 }));
    await vi.waitFor(() => expect(container.querySelector(".pending-bar")).toBeNull());
    expect(rowNames()).toEqual(["kept"]);
  });

  it.each([
    ["trash", "Moving to Trash… · 2/3", "33"],
    ["permanent", "Permanently deleting… · 2/3", "33"],
  ] as const)("with no bytes to delete (%s) the bar follows the count", async (mode, text, pct) => {
    const { container } = await open();
    act(() => {
      ui().queueDeletes([{ key: "e", name: "empty", path: "/e", sizeBytes: 0 }]);
      ui().beginDeleteJob(mode);
      ui().applyDeleteProgress({ currentPath: "/e/f", completed: 1, total: 3, bytesDeleted: 0, totalBytes: 0 });
    });
    expect(container.querySelector(".pending-progress")).toHaveTextContent(text);
    expect(container.querySelector(".pending-progress-meter")).toHaveAttribute("aria-valuenow", pct);
    expect(container.querySelector(".pending-row")).toBeNull();
  });
});

describe("the failure dialog", () => {
  const [a, b, c] = ["a", "b", "c"].map((name) => scanItem({ name }));

  async function failTwo() {
    const user = userEvent.setup();
    bridge.reply("delete_permanently", {
      succeeded: [a.path],
      failed: [
        [b.path, "Device or RESOURCE busy"],
        [c.path, "   "],
      ],
      bytesFreed: 1000,
    });
    bridge.reply("prune_store_entries", { remaining: [], parent: null, summary: summary(2) });
    const view = await open([a, b, c]);
    await user.click(screen.getByRole("button", { name: "Confirm" }));
    await user.click(within(dialog()).getByRole("button", { name: "Permanently delete" }));
    return { user, ...view };
  }

  it("lists what failed with its reason; Move to trash waits until the run has ended", async () => {
    const prune = deferred<unknown>();
    bridge.reply("prune_scan_items", () => prune.promise);
    await failTwo();
    const panel = await screen.findByRole("alertdialog");
    expect(panel).toHaveClass("confirm-dialog", "confirm-dialog-failed");
    expect(panel).toHaveAttribute("aria-labelledby", "failed-delete-title");
    expect(panel).toHaveAccessibleName("Permanently deleted 1 item (1.0 KB); kept 2 items");
    expect(
      within(panel)
        .getAllByRole("listitem")
        .map((line) => [...line.children].map((part) => part.textContent)),
    ).toEqual([
      ["b", "In use"],
      ["c", "Couldn't delete"],
    ]);
    expect(within(panel).getByRole("button", { name: "Skip for later" })).toHaveFocus();
    const retry = within(panel).getByRole("button", { name: "Move to trash" });
    expect(retry).toBeDisabled();
    await act(async () => prune.resolve(summary(2)));
    expect(retry).toBeEnabled();
    expect(rowNames()).toEqual(["b", "c"]);
    expect(queuedKeys()).toEqual([scanItemKey(b), scanItemKey(c)]);
  });

  it("20,000 failures: one Tab stop named by the title, its lines drawn a window at a time", async () => {
    const many: PendingDelete[] = Array.from({ length: 20_000 }, (_, i) => ({
      key: `k${i}`,
      name: `f${i}`,
      path: `/home/u/big/f${i}`,
      sizeBytes: 1000,
    }));
    bridge.reply("delete_permanently", {
      succeeded: [],
      failed: many.map((entry) => [entry.path, "Operation not permitted (os error 1)"]),
      bytesFreed: 0,
    });
    const user = userEvent.setup();
    await open([], many);
    await user.click(screen.getByRole("button", { name: "Confirm" }));
    await user.click(within(dialog()).getByRole("button", { name: "Permanently delete" }));
    const panel = await screen.findByRole("alertdialog", { name: "Couldn't delete 20,000 items" });
    await vi.waitFor(() => expect(ui().confirmBusy).toBe(false));
    const list = within(panel).getByRole("list", { name: "Couldn't delete 20,000 items" });
    const places = () =>
      within(list)
        .getAllByRole("listitem")
        .map((line) => [line.getAttribute("aria-posinset"), line.getAttribute("aria-setsize")]);
    expect(places().length).toBeLessThan(100);
    expect(places()[0]).toEqual(["1", "20000"]);
    expect(within(list).getAllByRole("listitem")[0]).toHaveTextContent("f0Operation not permitted (os error 1)");
    // Round the panel from "Skip for later": "Move to trash", then the list, then back.
    expect(screen.getByRole("button", { name: "Skip for later" })).toHaveFocus();
    await user.tab();
    await user.tab();
    expect(list).toHaveFocus();
    await user.tab();
    expect(screen.getByRole("button", { name: "Skip for later" })).toHaveFocus();
    // Scrolled to its end, the list draws its last lines.
    Object.defineProperty(list, "scrollTop", { value: 20_000 * 44, configurable: true });
    act(() => void list.dispatchEvent(new Event("scroll")));
    expect(places().at(-1)).toEqual(["20000", "20000"]);
    expect(places().length).toBeLessThan(100);
  });

  it("one failure: the singular", async () => {
    bridge.reply("delete_permanently", { succeeded: [], failed: [[a.path, "locked"]], bytesFreed: 0 });
    const user = userEvent.setup();
    await open([a]);
    await user.click(screen.getByRole("button", { name: "Confirm" }));
    await user.click(within(dialog()).getByRole("button", { name: "Permanently delete" }));
    expect(await screen.findByRole("alertdialog")).toHaveAccessibleName("Couldn't delete 1 item");
  });

  it.each([
    ["Skip for later", (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByText("Skip for later"))],
    ["Escape", (user: ReturnType<typeof userEvent.setup>) => user.keyboard("{Escape}")],
    ["a click beside it", (user: ReturnType<typeof userEvent.setup>) => user.click(dialog().parentElement!)],
  ])("%s closes it; what failed stays queued", async (_, close) => {
    bridge.reply("prune_scan_items", summary(2));
    const { user } = await failTwo();
    await screen.findByRole("alertdialog");
    await vi.waitFor(() => expect(ui().confirmBusy).toBe(false));
    await close(user);
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(ui().failedDeletes).toEqual([]);
    expect(queuedKeys()).toEqual([scanItemKey(b), scanItemKey(c)]);
    expect(document.querySelector(".pending-row")).toHaveTextContent("2 selected · 2.0 KB");
    await vi.waitFor(() => expect(screen.getByRole("button", { name: "Confirm" })).toHaveFocus());
  });

  it("Move to trash runs again on what is queued, without asking", async () => {
    bridge.reply("prune_scan_items", summary(2));
    const { user } = await failTwo();
    await vi.waitFor(() => expect(ui().confirmBusy).toBe(false));
    bridge.reply("move_to_trash", { succeeded: [b.path, c.path], failed: [], bytesFreed: 2000 });
    await user.click(screen.getByRole("button", { name: "Move to trash" }));
    await vi.waitFor(() => expect(document.querySelector(".pending-bar")).toBeNull());
    expect(bridge.callsOf("move_to_trash")[0].args).toEqual({ paths: [b.path, c.path], dryRun: false });
    expect(screen.queryByRole("alertdialog")).toBeNull();
  });

  it("after only a folder's files failed, the new run finds the queue empty and ends at once", async () => {
    const user = userEvent.setup();
    const folder = "/home/u/Downloads";
    bridge.reply("delete_permanently", { succeeded: [a.path], failed: [[`${folder}/x`, "locked"]], bytesFreed: 0 });
    bridge.reply("prune_scan_items", summary(2));
    bridge.reply("prune_store_entries", { remaining: [], parent: null, summary: summary(2) });
    const loose = {
      key: looseFilesKey(folder),
      name: "1 file",
      path: folder,
      sizeBytes: 9,
      filesOnly: true,
      files: [`${folder}/x`],
    };
    await open([a], [loose, fromItem(a)]);
    await user.click(screen.getByRole("button", { name: "Confirm" }));
    await user.click(within(dialog()).getByRole("button", { name: "Permanently delete" }));
    const panel = await screen.findByRole("alertdialog");
    expect(within(panel).getByText("x")).toBeInTheDocument();
    await vi.waitFor(() => expect(ui().confirmBusy).toBe(false));
    expect(queuedKeys()).toEqual([]);
    expect(document.querySelector(".pending-row")).toHaveTextContent("0 selected · 0 B");
    await user.click(within(panel).getByRole("button", { name: "Move to trash" }));
    await vi.waitFor(() => expect(document.querySelector(".pending-bar")).toBeNull());
    expect(bridge.callsOf("move_to_trash")).toEqual([]);
  });
});

describe("counts", () => {
  it("are written with en-US grouping in the bar, its live region, the confirmation, the progress and the failure dialog", async () => {
    const user = userEvent.setup();
    const many: PendingDelete[] = Array.from({ length: 2500 }, (_, i) => ({
      key: `k${i}`,
      name: `f${i}`,
      path: `/home/u/big/f${i}`,
      sizeBytes: 327_672_000,
    }));
    const { container } = await open([], many);
    expect(container.querySelector(".pending-row")).toHaveTextContent("2,500 selected · 819.18 GB");
    await settle();
    const region = document.querySelector('[role="status"]:not(.pending-progress)');
    expect(region).toHaveTextContent(/^2,500 selected · 819\.18 GB$/);
    await user.click(screen.getByRole("button", { name: "Confirm" }));
    expect(dialog()).toHaveAccessibleName("Permanently delete 2,500 selected items?");
    const reply = deferred<unknown>();
    bridge.reply("delete_permanently", () => reply.promise);
    await user.click(within(dialog()).getByRole("button", { name: "Permanently delete" }));
    expect(container.querySelector(".pending-progress")).toHaveTextContent("· 1/2,500");
    await act(async () => reply.reject(new Error("join trash task: boom")));
    expect(await screen.findByRole("alertdialog")).toHaveAccessibleName("Couldn't delete 2,500 items");
    expect(region).toHaveTextContent(/^Couldn't delete 2,500 items$/);
  });
});

describe("the picks follow the results", () => {
  const downloads = scanItem({
    id: "downloads-folder",
    name: "Downloads",
    category: "Downloads",
    path: "/home/u/Downloads",
    sizeBytes: 12_100,
  });
  const other = scanItem({ name: "other", sizeBytes: 1000 });
  const merge = (category: string, items: ScanItem[]) =>
    act(() => {
      bridge.emit("scan_merged", { category, items, summary: summary(items.length) });
      flushFrame();
    });
  const bar = () => document.querySelector(".pending-row");
  const rowNamed = (name: string) =>
    [...document.querySelectorAll<HTMLElement>(".item-row")].find(
      (row) => row.querySelector(".item-name-text")?.textContent === name,
    )!;
  /** A scan of DevCache begins: the category is emptied, its items on their way. */
  const scanBegins = () =>
    act(() => {
      bridge.emit("category_scan_started", "DevCache");
      bridge.emit("scan_merged", { category: "DevCache", items: [], summary: summary(1) });
      flushFrame();
    });

  it("a picked item measured again counts its new size in the bar and the confirmation; one gone leaves the queue", async () => {
    const user = userEvent.setup();
    await open([downloads, other]);
    expect(bar()).toHaveTextContent("2 selected · 13.1 KB");
    merge("Downloads", [{ ...downloads, sizeBytes: 5400 }]);
    expect(bar()).toHaveTextContent("2 selected · 6.4 KB");
    await user.click(screen.getByRole("button", { name: "Confirm" }));
    expect(dialog()).toHaveAccessibleDescription("6.4 KB will be permanently deleted. This cannot be undone.");
    // Gone from the results while the confirmation asks: it follows.
    merge("DevCache", []);
    expect(bar()).toHaveTextContent("1 selected · 5.4 KB");
    expect(dialog()).toHaveAccessibleName("Permanently delete 1 selected item?");
    expect(dialog()).toHaveAccessibleDescription("5.4 KB will be permanently deleted. This cannot be undone.");
    expect(queuedKeys()).toEqual([scanItemKey(downloads)]);
  });

  it("after a deletion that kept new entries, the item measured again meanwhile counts with its new size", async () => {
    const user = userEvent.setup();
    await open([downloads]);
    const reply = deferred<unknown>();
    bridge.reply("delete_permanently", () => reply.promise);
    await user.click(screen.getByRole("button", { name: "Confirm" }));
    await user.click(within(dialog()).getByRole("button", { name: "Permanently delete" }));
    await vi.waitFor(() => expect(bridge.callsOf("delete_permanently")).toHaveLength(1));
    // The back end measures the item again before it replies.
    merge("Downloads", [{ ...downloads, sizeBytes: 5400 }]);
    const kept = `kept ${downloads.path}/new.zip: new or changed since the scan`;
    await act(async () => reply.resolve({ succeeded: [], failed: [[downloads.path, kept]], bytesFreed: 6700 }));
    await user.click(await screen.findByText("Skip for later"));
    await vi.waitFor(() => expect(ui().confirmBusy).toBe(false));
    expect(bar()).toHaveTextContent("1 selected · 5.4 KB");
    expect(rowNamed(downloads.name).querySelector(".item-size")).toHaveTextContent("5.4 KB");
    await user.click(screen.getByRole("button", { name: "Confirm" }));
    expect(dialog()).toHaveAccessibleDescription("5.4 KB will be permanently deleted. This cannot be undone.");
  });

  it("a pick stays while its category is scanned again, and follows what the scan's merge holds", async () => {
    await open([downloads, other]);
    scanBegins();
    expect(bar()).toHaveTextContent("2 selected · 13.1 KB");
    // Found again under a new id, with a new size: still picked, under its new key.
    const again = { ...other, id: "id-again", sizeBytes: 3000 };
    act(() => {
      bridge.emit("scan_item_found", again);
      flushFrame();
    });
    expect(bar()).toHaveTextContent("2 selected · 15.1 KB");
    merge("DevCache", [again]);
    expect(queuedKeys()).toEqual([scanItemKey(downloads), scanItemKey(again)]);
    expect(rowNamed("other")).toHaveClass("is-queued");
    // Scanned again and not found: it leaves the queue; so does one no longer deletable.
    scanBegins();
    merge("DevCache", []);
    expect(queuedKeys()).toEqual([scanItemKey(downloads)]);
    merge("Downloads", [{ ...downloads, isDeletable: false }]);
    expect(document.querySelector(".pending-bar")).toBeNull();
  });
});
