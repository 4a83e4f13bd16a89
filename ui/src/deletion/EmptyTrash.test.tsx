// @vitest-environment jsdom
import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { MemoryTransport } from "../bridge";
import type { ScriptedReply } from "../bridge/memory";
import { ResultsList, useGlobalKeys } from "../list";
import { useScanStore, useUiStore } from "../stores";
import { endMemoryBridge, scanItem, startWithMemoryBridge, summary } from "../test/fixtures";

const scan = () => useScanStore.getState();
const trash = scanItem({
  id: "trash",
  name: "Trash",
  category: "Trash",
  path: "/home/u/.Trash",
  sizeBytes: 2_400_000,
  isDeletable: false,
});
const other = scanItem({ name: "other" });

function Window() {
  useGlobalKeys();
  return (
    <div className="popover-list">
      <ResultsList />
    </div>
  );
}

let bridge: MemoryTransport;

function open() {
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(2000);
  render(<Window />);
  act(() => {
    scan().setItems([other, trash]);
    scan().setSummary(summary(2));
    scan().setStatus("complete");
    useUiStore.getState().setVerdict("all");
  });
}

const trashRow = () => document.querySelector<HTMLElement>(".item-row-trash");
const dialog = () => screen.getByRole("alertdialog");

beforeEach(() => {
  bridge = startWithMemoryBridge();
});
afterEach(endMemoryBridge);

describe("Empty Trash", () => {
  it("asks first; while it empties both buttons wait; on success the row goes and the summary is pruned", async () => {
    const user = userEvent.setup();
    let answer!: (value: unknown) => void;
    bridge.reply("empty_trash", () => new Promise((done) => (answer = done)));
    bridge.reply("prune_scan_items", summary(1));
    open();
    const button = within(trashRow()!).getByRole("button", { name: "Empty Trash" });
    expect(button).toHaveClass("item-trash-empty", "ui-btn-destructive", "ui-btn-sm");
    await user.click(button);

    const panel = dialog();
    expect(panel).toHaveClass("confirm-dialog", "confirm-panel");
    expect(panel).toHaveAttribute("aria-modal", "true");
    expect(panel).toHaveAccessibleName("Empty Trash?");
    expect(panel).toHaveAccessibleDescription("2.4 MB will be permanently deleted from Trash.");
    expect(panel.querySelector(".confirm-title")).toHaveTextContent("Empty Trash?");
    expect(panel.querySelector(".confirm-body")).not.toBeNull();
    expect(within(panel).getByRole("button", { name: "Cancel" })).toHaveFocus();

    // Neither Escape nor a click beside it closes this one.
    await user.keyboard("{Escape}");
    await user.click(panel.parentElement!);
    expect(dialog()).toBe(panel);

    await user.click(within(panel).getByRole("button", { name: "Empty Trash" }));
    expect(bridge.callsOf("empty_trash")[0].args).toEqual({ dryRun: false });
    expect(within(panel).getByRole("button", { name: "Emptying…" })).toBeDisabled();
    expect(within(panel).getByRole("button", { name: "Cancel" })).toBeDisabled();
    expect(panel).toHaveFocus();

    await act(async () => answer({ succeeded: [trash.path], failed: [], bytesFreed: 2_400_000 }));
    expect(trashRow()).toBeNull();
    expect(screen.queryByRole("alertdialog")).toBeNull();
    expect(bridge.callsOf("prune_scan_items")[0].args).toEqual({ paths: [], ids: [trash.id] });
    await vi.waitFor(() => expect(scan().summary).toEqual(summary(1)));
    expect(scan().items.map((item) => item.name)).toEqual(["other"]);
  });

  it.each<[string, ScriptedReply, string]>([
    [
      "the first failure's text",
      {
        succeeded: [],
        failed: [
          ["/home/u/.Trash/locked.db", "Operation not permitted (os error 1)"],
          ["/home/u/.Trash/b", "other"],
        ],
        bytesFreed: 0,
      },
      "Operation not permitted (os error 1)",
    ],
    [
      "a fallback for a failure without text",
      { succeeded: [], failed: [["/x", ""]], bytesFreed: 0 },
      "Could not empty Trash.",
    ],
    [
      "the rejection's message",
      () => {
        throw new Error("join trash task: cancelled");
      },
      "join trash task: cancelled",
    ],
  ])("a failure shows %s in the dialog; the row keeps its size; Cancel clears it", async (_, reply, text) => {
    const user = userEvent.setup();
    bridge.reply("empty_trash", reply);
    open();
    const button = within(trashRow()!).getByRole("button", { name: "Empty Trash" });
    await user.click(button);
    await user.click(within(dialog()).getByRole("button", { name: "Empty Trash" }));
    expect(await within(dialog()).findByText(text)).toHaveClass("item-error");
    expect(within(dialog()).getByRole("button", { name: "Cancel" })).toHaveFocus();
    expect(trashRow()).toHaveTextContent("2.4 MB");
    expect(bridge.callsOf("prune_scan_items")).toEqual([]);

    await user.click(within(dialog()).getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("alertdialog")).toBeNull();
    await vi.waitFor(() => expect(button).toHaveFocus());
    await user.click(button);
    expect(dialog().querySelector(".item-error")).toBeNull();
  });

  it("a refused summary prune still takes the row away and leaves the summary as it was", async () => {
    const user = userEvent.setup();
    bridge.reply("empty_trash", { succeeded: [trash.path], failed: [], bytesFreed: 1 });
    bridge.fail("prune_scan_items", "write scan-results.json: disk full");
    open();
    await user.click(within(trashRow()!).getByRole("button", { name: "Empty Trash" }));
    await user.click(within(dialog()).getByRole("button", { name: "Empty Trash" }));
    await vi.waitFor(() => expect(trashRow()).toBeNull());
    await vi.waitFor(() => expect(bridge.callsOf("prune_scan_items")).toHaveLength(1));
    expect(scan().summary).toEqual(summary(2));
  });
});
