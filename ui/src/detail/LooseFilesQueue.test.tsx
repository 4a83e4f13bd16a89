// @vitest-environment jsdom
import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { MemoryTransport } from "../bridge";
import { DeleteBar } from "../deletion";
import type { FolderFileEntry, FolderFilesPage } from "../records";
import { useScanStore, useUiStore } from "../stores";
import { deferred, endMemoryBridge, scanItem, startWithMemoryBridge, summary } from "../test/fixtures";
import { settle } from "../test/settle";
import { DetailHost } from "./DetailHost";

// The loose-files row queues the files the page showed: their paths are taken when the row is
// ticked, and the run deletes those and no others.

const ui = () => useUiStore.getState();
const dir = "/home/u/Downloads";
const folder = scanItem({ name: "Downloads", category: "Downloads", path: dir, sizeBytes: 5000 });
const file = (name: string, sizeBytes: number): FolderFileEntry => ({ name, path: `${dir}/${name}`, sizeBytes });
const shown = [file("a.dmg", 200), file("b.zip", 100)];
const page = (entries: FolderFileEntry[], more: Partial<FolderFilesPage> = {}): FolderFilesPage => ({
  entries,
  totalCount: entries.length,
  totalBytes: entries.reduce((sum, f) => sum + f.sizeBytes, 0),
  hasMore: false,
  ...more,
});

let bridge: MemoryTransport;
beforeEach(() => {
  bridge = startWithMemoryBridge();
  bridge.reply("list_subfolders", { folders: [], files: { count: 2, sizeBytes: 300 } });
});
afterEach(endMemoryBridge);

async function openFolder() {
  act(() => useScanStore.getState().setItems([folder]));
  render(
    <>
      <DetailHost />
      <DeleteBar />
    </>,
  );
  act(() => ui().pushBrowse({ itemId: folder.id, path: dir, name: folder.name, kind: "folder" }));
  await settle();
}

const looseRow = () => document.querySelector<HTMLElement>(`[data-focus-key="files:${dir}"]`)!;
const tick = () => userEvent.click(within(looseRow()).getByRole("checkbox"));
const queued = () => ui().pendingDeletes.map((entry) => [entry.key, entry.files, entry.sizeBytes]);

describe("the loose-files row's queue", () => {
  it("queues the paths it showed; the run deletes exactly them, though the folder gained a file since", async () => {
    bridge.reply("list_folder_files", page(shown));
    await openFolder();
    await tick();
    await vi.waitFor(() => expect(queued()).toEqual([[`files:${dir}`, [`${dir}/a.dmg`, `${dir}/b.zip`], 300]]));
    // No more than the row showed is asked for.
    expect(bridge.callsOf("list_folder_files")[0].args).toEqual({ path: dir, offset: 0, limit: 2 });
    expect(within(looseRow()).getByRole("checkbox")).toBeChecked();
    expect(document.querySelector(".pending-summary")).toHaveTextContent("1 selected · 300 B");

    bridge.reply("list_folder_files", page([...shown, file("new.part", 900)]));
    bridge.reply("delete_permanently", { succeeded: [`${dir}/a.dmg`, `${dir}/b.zip`], failed: [], bytesFreed: 300 });
    bridge.reply("prune_scan_items", summary(1));
    bridge.reply("prune_store_entries", { remaining: [], parent: null, summary: summary(1) });
    await userEvent.click(screen.getByRole("button", { name: "Confirm" }));
    expect(screen.getByRole("alertdialog")).toHaveTextContent("300 B will be permanently deleted.");
    await userEvent.click(screen.getByRole("button", { name: "Permanently delete" }));
    await vi.waitFor(() => expect(ui().pendingDeletes).toEqual([]));
    expect(bridge.callsOf("delete_permanently").map((call) => call.args.paths)).toEqual([
      [`${dir}/a.dmg`, `${dir}/b.zip`],
    ]);
    expect(bridge.callsOf("list_folder_files")).toHaveLength(1);
    expect(bridge.callsOf("list_immediate_file_paths")).toEqual([]);
  });

  it.each<[string, FolderFileEntry]>([
    ["given with no path", { ...file("odd\uFFFD", 100), path: "" }],
    ["marked not deletable", { ...file("odd\uFFFD", 100), isDeletable: false } as FolderFileEntry],
  ])("a file whose name is not exact (%s) is counted as shown but never sent", async (_case, odd) => {
    bridge.reply("list_folder_files", page([file("a.dmg", 200), odd]));
    await openFolder();
    await tick();
    await vi.waitFor(() => expect(queued()).toEqual([[`files:${dir}`, [`${dir}/a.dmg`], 200]]));
  });

  it.each<[string, FolderFilesPage, string]>([
    ["a file more", page([...shown, file("new.part", 900)]), "3 files"],
    ["the same count, other bytes", page([file("a.dmg", 250), file("b.zip", 100)]), "2 files"],
    ["every file gone", page([]), ""],
  ])(
    "files that differ from the row (%s) are not queued; the row shows them as they are now",
    async (_case, now, name) => {
      bridge.replyOnce("list_folder_files", now);
      await openFolder();
      await tick();
      await settle();
      expect(ui().pendingDeletes).toEqual([]);
      expect(ui().looseFilesLookups.size).toBe(0);
      expect(ui().detailFolders.get(dir)?.files ?? null).toEqual(
        now.totalCount > 0 ? { count: now.totalCount, sizeBytes: now.totalBytes } : null,
      );
      if (name === "") {
        expect(document.querySelector(`[data-focus-key="files:${dir}"]`)).toBeNull();
        return;
      }
      expect(within(looseRow()).getByRole("checkbox")).not.toBeChecked();
      expect(looseRow().querySelector(".item-name-text")).toHaveTextContent(name);

      // Ticked again on the true figures, it is queued with them.
      bridge.reply("list_folder_files", now);
      await tick();
      await vi.waitFor(() => expect(ui().pendingDeletes).toHaveLength(1));
      expect(ui().pendingDeletes[0]).toMatchObject({ name, sizeBytes: now.totalBytes, fileCount: now.totalCount });
    },
  );

  it("a failed look-up queues nothing and shows its text until the next try", async () => {
    bridge.fail("list_folder_files", "read_dir: Permission denied");
    await openFolder();
    await tick();
    expect(await screen.findByText("read_dir: Permission denied")).toHaveClass("item-error");
    expect(ui().pendingDeletes).toEqual([]);
    expect(within(looseRow()).getByRole("checkbox")).not.toBeChecked();

    bridge.reply("list_folder_files", page(shown));
    await tick();
    await vi.waitFor(() => expect(ui().pendingDeletes).toHaveLength(1));
    expect(screen.queryByText("read_dir: Permission denied")).toBeNull();
  });

  it("while its files are looked up: ticked, Confirm held back; unticked, the late answer is dropped", async () => {
    const other = { key: "/home/u/x", name: "x", path: "/home/u/x", sizeBytes: 10 };
    const reply = deferred<FolderFilesPage>();
    bridge.reply("list_folder_files", () => reply.promise);
    await openFolder();
    act(() => ui().queueDelete(other));
    await tick();
    expect(within(looseRow()).getByRole("checkbox")).toBeChecked();
    // The totals under a confirmation must not change while it is open.
    expect(screen.getByRole("button", { name: "Confirm" })).toBeDisabled();
    expect(document.querySelector(".pending-summary")).toHaveTextContent("1 selected · 10 B");

    await tick();
    expect(within(looseRow()).getByRole("checkbox")).not.toBeChecked();
    expect(screen.getByRole("button", { name: "Confirm" })).toBeEnabled();
    await act(async () => reply.resolve(page(shown)));
    await settle();
    expect(ui().pendingDeletes).toEqual([other]);
    expect(bridge.callsOf("list_folder_files")).toHaveLength(1);
  });

  it("a look-up still out when the queue is cleared or a run begins queues nothing afterwards", async () => {
    const replies = [deferred<FolderFilesPage>(), deferred<FolderFilesPage>()];
    let n = 0;
    bridge.reply("list_folder_files", () => replies[n++].promise);
    await openFolder();
    await tick();
    act(() => ui().clearPending());
    await tick();
    act(() => ui().beginDeleteJob("trash"));
    act(() => void ui().finishDeleteJob());
    await act(async () => {
      replies[0].resolve(page(shown));
      replies[1].resolve(page(shown));
    });
    await settle();
    expect(ui().pendingDeletes).toEqual([]);
    expect(ui().looseFilesLookups.size).toBe(0);
  });
});
