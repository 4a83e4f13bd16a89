// @vitest-environment jsdom
// Which keys belong to the focused control and which to the list, over the whole window: one table
// of (focused element, key) and what the key did to the queue, the highlight and the control.
import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createMemoryTransport, setTransport } from "./bridge";
import { selectionController as sel } from "./list";
import { PopoverApp } from "./PopoverApp";
import { buildAppConfig, defaultSettings, useUiStore } from "./stores";
import { resetStores, scanItem, summary } from "./test/fixtures";
import { settle } from "./test/settle";

const items = [
  scanItem({ name: "a", sizeBytes: 3000 }),
  scanItem({ name: "b", sizeBytes: 2000 }),
  scanItem({ name: "c", sizeBytes: 1000 }),
];
const key = (name: string) => `DevCache:id-${name}`;
const ui = () => useUiStore.getState();
const queued = () => ui().pendingDeletes.map((entry) => entry.key);
const row = (name: string) => document.querySelector<HTMLElement>(`[data-focus-key="${key(name)}"]`)!;

beforeEach(async () => {
  resetStores();
  const bridge = createMemoryTransport();
  bridge.reply("get_cached_scan", { scannedAt: 5, summary: summary(3), items });
  bridge.reply("get_app_config", { ...buildAppConfig(defaultSettings), autoScanEnabled: false });
  bridge.reply("save_app_config", null);
  bridge.reply("get_disk_info", { totalBytes: 10, usedBytes: 4, availableBytes: 6, pressure: "ok" });
  bridge.reply("check_full_disk_access", true);
  bridge.reply("list_subfolders", { folders: [], files: null });
  setTransport(bridge);
  // The list draws the rows that fit its region, which jsdom gives no height.
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
    return this.classList.contains("popover-list") ? 2000 : 0;
  });
  render(<PopoverApp />);
  await settle();
  await act(async () => {
    ui().setAgeFilter("all");
    ui().queueDelete({ key: key("b"), name: "b", path: "/home/u/b", sizeBytes: 2000, scanItemId: "id-b" });
    sel.hover(key("a"));
  });
});
afterEach(() => {
  setTransport(null);
  vi.restoreAllMocks();
});

type Effect = () => void;
const dialogOpen: Effect = () => expect(screen.getByRole("alertdialog")).toBeInTheDocument();
const dropDownOpen: Effect = () => expect(screen.getByRole("listbox")).toBeInTheDocument();
const detailOpen: Effect = () => {
  expect(ui().browseStack.map((entry) => entry.name)).toEqual(["a"]);
  expect(document.activeElement).toBe(screen.getByRole("button", { name: "Back" }));
};
const focusOn =
  (name: string): Effect =>
  () =>
    expect(document.activeElement).toBe(row(name));

const targets: Record<string, () => HTMLElement> = {
  Confirm: () => screen.getByRole("button", { name: "Confirm" }),
  Clear: () => screen.getByRole("button", { name: "Clear" }),
  "Select all": () => screen.getByRole("checkbox", { name: "Select all visible items for delete" }),
  "the Type trigger": () => screen.getByRole("combobox", { name: "Type" }),
  "the Last used trigger": () => screen.getByRole("combobox", { name: "Last used" }),
  "the Remove tab": () => screen.getByRole("tab", { name: "Remove" }),
  "row a's Detail": () => within(row("a")).getByRole("button", { name: /Detail of a$/ }),
  "row a's checkbox": () => within(row("a")).getByRole("checkbox"),
  "row a": () => row("a"),
  "the body": () => document.body,
};

describe("a key goes to the focused control, or to the list from a row or the body", () => {
  it.each<[string, string, string[], string, Effect?]>([
    ["Confirm", " ", ["b"], "a", dialogOpen],
    ["Confirm", "{Enter}", ["b"], "a", dialogOpen],
    ["Confirm", "{ArrowDown}", ["b"], "a"],
    ["Clear", " ", [], "a"],
    ["Select all", " ", ["b", "a", "c"], "a"],
    ["Select all", "{End}", ["b"], "a"],
    ["the Type trigger", "{ArrowDown}", ["b"], "a", dropDownOpen],
    ["the Type trigger", " ", ["b"], "a", dropDownOpen],
    ["the Last used trigger", "{ArrowUp}", ["b"], "a", dropDownOpen],
    ["the Remove tab", " ", ["b"], "a", () => expect(ui().verdict).toBe("Remove")],
    ["the Remove tab", "{ArrowDown}", ["b"], "a", () => expect(ui().verdict).toBe("Remove")],
    ["row a's Detail", " ", ["b"], "a", detailOpen],
    ["row a's checkbox", " ", ["b", "a"], "a"],
    ["row a", " ", ["b", "a"], "a", focusOn("a")],
    ["row a", "{ArrowDown}", ["b"], "b", focusOn("b")],
    ["row a", "{End}", ["b"], "c", focusOn("c")],
    ["row a", "{Shift>}{ArrowDown}{/Shift}", ["b", "a"], "b", focusOn("b")],
    ["row a", "{ArrowRight}", ["b"], "a", detailOpen],
    ["row a", "{Enter}", ["b"], "a", focusOn("a")],
    ["the body", "{ArrowDown}", ["b"], "b", focusOn("b")],
    ["the body", " ", ["b", "a"], "a", focusOn("a")],
  ])("%s, %s", async (target, keys, queue, highlight, effect) => {
    const user = userEvent.setup();
    const element = targets[target]();
    if (element === document.body) (document.activeElement as HTMLElement | null)?.blur();
    else act(() => element.focus());
    await user.keyboard(keys);
    await settle();
    expect(queued()).toEqual(queue.map(key));
    expect(sel.focusKey).toBe(key(highlight));
    effect?.();
  });

  it("the Decision tabs move with the arrows; Back and its keys return to the row that opened the view", async () => {
    const user = userEvent.setup();
    act(() => targets["the Remove tab"]().focus());
    await user.keyboard("{ArrowLeft}");
    expect(ui().verdict).toBe("all");
    expect(document.activeElement).toBe(screen.getByRole("tab", { name: "All" }));
    await user.keyboard("{End}");
    expect(ui().verdict).toBe("Keep");
    await user.keyboard("{ArrowRight}");
    expect(ui().verdict).toBe("all");

    act(() => row("b").focus());
    await user.keyboard("{ArrowRight}");
    await settle();
    expect(ui().browseStack.map((entry) => entry.name)).toEqual(["b"]);
    // Space on Back is Back's own: the view closes, nothing is queued, the row has the focus again.
    await user.keyboard(" ");
    await settle();
    expect(ui().browseStack).toEqual([]);
    expect(queued()).toEqual([key("b")]);
    // Once the list has drawn its rows again.
    await vi.waitFor(() => expect(document.activeElement).toBe(row("b")));
    // ArrowLeft from a row of a detail view goes back as well.
    await user.keyboard("{ArrowRight}");
    await settle();
    (document.activeElement as HTMLElement).blur();
    await user.keyboard("{ArrowLeft}");
    await settle();
    expect(ui().browseStack).toEqual([]);
    await vi.waitFor(() => expect(document.activeElement).toBe(row("b")));
  });

  it("the list is one stop in the Tab order, on the highlighted row, whose controls follow it", async () => {
    const user = userEvent.setup();
    const stops = () => [...document.querySelectorAll<HTMLElement>(".item-list [tabindex='0']")];
    expect(stops().map((element) => element.closest("[data-focus-key]"))).toEqual([row("a"), row("a"), row("a")]);
    act(() => targets["the Type trigger"]().focus());
    // The Decision tabs are one stop, then Last used, the select-all box, then the list's row.
    await user.tab();
    expect(document.activeElement).toBe(screen.getByRole("tab", { name: "Remove" }));
    await user.tab();
    await user.tab();
    await user.tab();
    expect(document.activeElement).toBe(row("a"));
    await user.tab();
    await user.tab();
    await user.tab();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Clear" }));
  });
});
