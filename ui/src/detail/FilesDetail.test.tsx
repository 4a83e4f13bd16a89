// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { MemoryTransport } from "../bridge";
import { selectionController } from "../list";
import type { FolderFileEntry, FolderFilesPage } from "../records";
import { useUiStore } from "../stores";
import { settle } from "../test/settle";
import { type Deferred, deferred, endMemoryBridge, startWithMemoryBridge } from "../test/fixtures";
import { DetailHost } from "./DetailHost";

const ui = () => useUiStore.getState();
const dir = "/p/logs";
const files: FolderFileEntry[] = Array.from({ length: 45 }, (_, i) => ({
  name: `f${String(i).padStart(2, "0")}.log`,
  path: `${dir}/f${String(i).padStart(2, "0")}.log`,
  sizeBytes: (45 - i) * 1000,
}));

/** The back end's pages over the 45 files. */
function page(args: Record<string, unknown>, all: readonly FolderFileEntry[] = files): FolderFilesPage {
  const offset = args.offset as number;
  const entries = all.slice(offset, offset + (args.limit as number));
  return { entries, totalCount: all.length, totalBytes: 0, hasMore: offset + entries.length < all.length };
}

let bridge: MemoryTransport;
beforeEach(() => {
  bridge = startWithMemoryBridge();
});
afterEach(() => endMemoryBridge());

function openFiles() {
  render(<DetailHost />);
  act(() => ui().pushBrowse({ itemId: "id-logs", path: dir, name: "45 files", kind: "files" }));
}

const shownNames = () => [...document.querySelectorAll(".item-row .item-name-text")].map((e) => e.textContent);
// By class: a role query over dozens of rows is slow.
const loadMore = () => document.querySelector<HTMLButtonElement>(".browse-more");

describe("FilesDetail", () => {
  it("pages 45 files 20 at a time: 20, 40, then 45 and no button", async () => {
    bridge.reply("list_folder_files", page);
    openFiles();
    expect(document.querySelector(".item-collecting")).not.toBeNull();
    await settle();
    expect(screen.getByRole("heading", { level: 2 })).toHaveTextContent("45 files");
    expect(shownNames()).toHaveLength(20);
    fireEvent.click(loadMore()!);
    await settle();
    expect(shownNames()).toHaveLength(40);
    fireEvent.click(loadMore()!);
    await settle();
    expect(shownNames()).toEqual(files.map((f) => f.name));
    expect(loadMore()).toBeNull();
    expect(bridge.callsOf("list_folder_files").map((c) => c.args)).toEqual(
      [0, 20, 40].map((offset) => ({ path: dir, offset, limit: 20 })),
    );
    expect(selectionController.items).toHaveLength(45);
    expect(document.querySelector(".browse-physical")).toHaveClass("is-only");
  });

  it("while a page loads the button reads Loading… and a second press sends nothing", async () => {
    const second = deferred<FolderFilesPage>();
    bridge.replyOnce("list_folder_files", page);
    bridge.replyOnce("list_folder_files", () => second.promise);
    openFiles();
    await settle();
    fireEvent.click(loadMore()!);
    expect(loadMore()).toHaveTextContent("Loading…");
    expect(loadMore()).toBeDisabled();
    fireEvent.click(loadMore()!);
    expect(bridge.callsOf("list_folder_files")).toHaveLength(2);
    await act(async () => second.resolve(page({ offset: 20, limit: 20 })));
    await settle();
    expect(loadMore()).toHaveTextContent("Load more");
  });

  it("a failed page shows its text and keeps the list and the button", async () => {
    bridge.replyOnce("list_folder_files", page);
    bridge.replyOnce("list_folder_files", () => Promise.reject(new Error("read_dir: gone")));
    openFiles();
    await settle();
    fireEvent.click(loadMore()!);
    await settle();
    expect(document.querySelector(".item-error")).toHaveTextContent("read_dir: gone");
    expect(shownNames()).toHaveLength(20);
    expect(loadMore()).toBeEnabled();
  });

  it("a deletion that finishes meanwhile reloads from the first page and drops the page on its way", async () => {
    const pending: Deferred<FolderFilesPage>[] = [];
    bridge.replyOnce("list_folder_files", page);
    bridge.replyOnce("list_folder_files", () => {
      pending.push(deferred());
      return pending[0].promise;
    });
    // After the deletion the first file is gone.
    bridge.reply("list_folder_files", (args: Record<string, unknown>) => page(args, files.slice(1)));
    openFiles();
    await settle();
    fireEvent.click(loadMore()!);
    act(() => ui().bumpBrowse());
    await settle();
    expect(bridge.callsOf("list_folder_files").at(-1)?.args).toEqual({ path: dir, offset: 0, limit: 20 });
    expect(shownNames()[0]).toBe("f01.log");
    await act(async () => pending[0].resolve(page({ offset: 20, limit: 20 })));
    await settle();
    expect(shownNames()).toHaveLength(20);
  });

  it("hides files being deleted, yet asks for the next page after every file loaded", async () => {
    bridge.reply("list_folder_files", page);
    openFiles();
    await settle();
    act(() => {
      ui().queueDelete({ key: files[0].path, name: files[0].name, path: files[0].path, sizeBytes: 1 });
      ui().hidePendingForDelete();
    });
    expect(shownNames()).toHaveLength(19);
    expect(selectionController.items).toHaveLength(19);
    fireEvent.click(loadMore()!);
    expect(bridge.callsOf("list_folder_files").at(-1)?.args).toMatchObject({ offset: 20 });
  });

  it("a file without a path (its name is not UTF-8) is shown with no checkbox; its real U+FFFD neighbour has one", async () => {
    const odd: FolderFileEntry[] = [
      { name: "twin\uFFFD.bin", path: "", sizeBytes: 7 },
      { name: "twin\uFFFD.bin", path: `${dir}/twin\uFFFD.bin`, sizeBytes: 6 },
    ];
    bridge.reply("list_folder_files", (args: Record<string, unknown>) => page(args, odd));
    openFiles();
    await settle();
    const rows = [...document.querySelectorAll<HTMLElement>(".item-row")];
    expect(rows.map((row) => row.querySelectorAll("[role=checkbox]").length)).toEqual([0, 1]);
    expect(selectionController.items.map((row) => row.isDeletable)).toEqual([false, true]);
    // With or without its checkbox, each row has a cell under each of the table's column headers.
    const headers = document.querySelectorAll(".item-table-head [role=columnheader]").length;
    expect(headers).toBe(7);
    expect(rows.map((row) => row.querySelectorAll("[role=gridcell]").length)).toEqual([headers, headers]);
  });

  it("a folder without files shows Empty; a reply after the view has gone is dropped", async () => {
    const late = deferred<FolderFilesPage>();
    bridge.replyOnce("list_folder_files", { entries: [], totalCount: 0, totalBytes: 0, hasMore: false });
    bridge.replyOnce("list_folder_files", () => late.promise);
    openFiles();
    await settle();
    expect(screen.getByText("Empty")).toBeInTheDocument();
    act(() => ui().bumpBrowse());
    act(() => ui().popBrowse());
    await act(async () => late.resolve(page({ offset: 0, limit: 20 })));
    await settle();
    expect(document.querySelector(".browse-view")).toBeNull();
  });
});
