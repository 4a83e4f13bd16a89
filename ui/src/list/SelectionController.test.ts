// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useUiStore } from "../stores";
import { resetStores } from "../test/fixtures";
import type { SelectionRow } from "./rows";
import { keysBetween, selectionController as sel } from "./SelectionController";

const row = (key: string, isDeletable = true): SelectionRow => ({
  key,
  pendingKey: `q-${key}`,
  name: key,
  path: `/p/${key}`,
  sizeBytes: 10,
  isDeletable,
});

// Five rows; "c" stands for the Trash row, which is never deletable.
const rows = () => [row("a"), row("b"), row("c", false), row("d"), row("e")];
const queued = () => useUiStore.getState().pendingDeletes.map((entry) => entry.key);
const state = () => ({ focus: sel.focusKey, anchor: sel.anchorKey });

/** Sends a key press as the window's capture listener receives it. */
function press(key: string, init: KeyboardEventInit = {}, target: Element = document.body) {
  const event = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init });
  const stopped = vi.spyOn(event, "stopPropagation");
  Object.defineProperty(event, "target", { value: target });
  const consumed = sel.handleKey(event);
  return { consumed, prevented: event.defaultPrevented, stopped: stopped.mock.calls.length > 0 };
}

beforeEach(() => {
  resetStores();
  document.body.innerHTML = "";
});
afterEach(() => vi.restoreAllMocks());

describe("keysBetween", () => {
  it.each<[string | null, string | null, string[]]>([
    ["b", "d", ["b", "c", "d"]],
    ["d", "b", ["b", "c", "d"]],
    ["c", "c", ["c"]],
    ["x", "d", ["d"]],
    ["b", null, ["b"]],
    ["x", "y", []],
  ])("from %s to %s", (a, b, expected) => {
    expect(keysBetween(["a", "b", "c", "d", "e"], a, b)).toEqual(expected);
  });
});

describe("setItems", () => {
  it("looks at focus and anchor again only when the keys changed, and drops them when their row is gone", () => {
    sel.setItems(rows());
    sel.pin("b");
    sel.hover("zz");
    // The same keys: nothing is looked at, even a focus that names no row.
    sel.setItems(rows().map((r) => ({ ...r, sizeBytes: 99 })));
    expect(state()).toEqual({ focus: "zz", anchor: "b" });
    expect(sel.items[0].sizeBytes).toBe(99);
    // Another key at one position: the focus is gone, the anchor's row stays.
    sel.setItems([row("a"), row("b"), row("x"), row("d"), row("e")]);
    expect(state()).toEqual({ focus: null, anchor: "b" });
    sel.hover("d");
    sel.setItems([row("d"), row("e")]);
    expect(state()).toEqual({ focus: "d", anchor: null });
  });

  it("clearItems empties the rows and keeps focus and anchor", () => {
    sel.setItems(rows());
    sel.pin("d");
    sel.clearItems();
    expect(sel.items).toEqual([]);
    expect(state()).toEqual({ focus: "d", anchor: "d" });
  });
});

describe("moves", () => {
  it.each<[string, string | null, string, string | null]>([
    ["ArrowDown", null, "first row from no focus", "a"],
    ["ArrowUp", null, "last row from no focus", "e"],
    ["ArrowDown", "gone", "first row from a focus on no row", "a"],
    ["ArrowUp", "gone", "last row from a focus on no row", "e"],
    ["ArrowDown", "b", "next row", "c"],
    ["ArrowUp", "b", "previous row", "a"],
    ["ArrowDown", "e", "stays on the last row", "e"],
    ["ArrowUp", "a", "stays on the first row", "a"],
    ["Home", "d", "first row", "a"],
    ["End", "b", "last row", "e"],
  ])("%s from %s: %s", (key, from, _case, to) => {
    sel.setItems(rows());
    if (from) sel.hover(from);
    const result = press(key);
    expect(result).toEqual({ consumed: true, prevented: true, stopped: false });
    expect(state()).toEqual({ focus: to, anchor: to });
    expect(queued()).toEqual([]);
  });

  it("shows the focused row by the least scroll, or asks the list to bring an undrawn row, and its first and last", () => {
    sel.setItems(rows());
    document.body.innerHTML = '<div data-focus-key="a"></div><div data-focus-key="b"></div>';
    const shown = (key: string) => {
      const scrolled = vi.fn();
      document.querySelector<HTMLElement>(`[data-focus-key="${key}"]`)!.scrollIntoView = scrolled;
      return scrolled;
    };
    const [shownA, shownB] = [shown("a"), shown("b")];
    // A list that takes every row of its own but "a".
    const reveal = vi.fn((key: string) => key !== "a");
    const stop = sel.setRevealer(reveal);
    sel.hover("a");
    press("ArrowDown");
    expect(shownB).toHaveBeenCalledWith({ block: "nearest", inline: "nearest" });
    expect(reveal).not.toHaveBeenCalled();
    press("End");
    expect(reveal).toHaveBeenLastCalledWith("e");
    // The first row is drawn, yet the list is asked (it shows its head with it); declined, the
    // row is scrolled to as any other.
    press("Home");
    expect(reveal).toHaveBeenLastCalledWith("a");
    expect(shownA).toHaveBeenCalledWith({ block: "nearest", inline: "nearest" });
    stop();
    press("End");
    expect(reveal).toHaveBeenCalledTimes(2);
  });
});

describe("ranges and clicks", () => {
  it("a click queues the row and anchors it; Shift+ArrowDown queues the rows below; Shift+ArrowUp unqueues nothing", () => {
    sel.setItems(rows());
    sel.hover("a");
    sel.onRowClick(sel.items[0], false);
    expect(queued()).toEqual(["q-a"]);
    for (let i = 0; i < 3; i++) press("ArrowDown", { shiftKey: true });
    expect(state()).toEqual({ focus: "d", anchor: "a" });
    // The Trash-like row "c" is passed over.
    expect(queued()).toEqual(["q-a", "q-b", "q-d"]);
    press("ArrowUp", { shiftKey: true });
    expect(state()).toEqual({ focus: "c", anchor: "a" });
    expect(queued()).toEqual(["q-a", "q-b", "q-d"]);
  });

  it("a click on a queued row unqueues it; on a row that cannot be deleted, it only pins", () => {
    sel.setItems(rows());
    sel.onRowClick(sel.items[1], false);
    sel.onRowClick(sel.items[1], false);
    sel.onRowClick(sel.items[2], false);
    expect(queued()).toEqual([]);
    expect(state()).toEqual({ focus: "c", anchor: "c" });
  });

  it("Shift-click with no anchor yet queues only the row the mouse has just focused", () => {
    sel.setItems(rows());
    sel.hover("d");
    sel.onRowClick(sel.items[3], true);
    expect(queued()).toEqual(["q-d"]);
    expect(state()).toEqual({ focus: "d", anchor: "d" });
    sel.hover("b");
    sel.onRowClick(sel.items[1], true);
    expect(queued()).toEqual(["q-d", "q-b"]);
  });

  it("Shift with a key: an anchor that left the rows gives way to the focused row, else to the target", () => {
    sel.setItems(rows());
    sel.pin("gone");
    sel.hover("b");
    press("End", { shiftKey: true });
    expect(state()).toEqual({ focus: "e", anchor: "b" });
    expect(queued()).toEqual(["q-b", "q-d", "q-e"]);
    useUiStore.getState().clearPending();
    sel.pin("gone");
    press("Home", { shiftKey: true });
    expect(state()).toEqual({ focus: "a", anchor: "a" });
    expect(queued()).toEqual(["q-a"]);
  });
});

describe("handleKey", () => {
  const deleting = () => {
    useUiStore.getState().queueDelete({ key: "k", name: "k", path: "/k", sizeBytes: 1 });
    useUiStore.getState().beginDeleteJob("trash");
  };
  const dialog = () => {
    document.body.innerHTML = '<div class="confirm-overlay"></div>';
  };
  const alert = () => {
    document.body.innerHTML = '<div role="alertdialog"></div>';
  };
  const queue = () => useUiStore.getState().queueDelete({ key: "k", name: "k", path: "/k", sizeBytes: 1 });

  it.each<[string, string, KeyboardEventInit, () => void, { consumed: boolean; stopped?: boolean }, string[]]>([
    ["Escape with an empty queue", "Escape", {}, () => {}, { consumed: false }, []],
    ["Escape with a queue", "Escape", {}, queue, { consumed: true }, []],
    ["Escape with a queue and a dialog", "Escape", {}, () => (queue(), dialog()), { consumed: false }, ["k"]],
    ["Escape while a deletion runs", "Escape", {}, deleting, { consumed: false }, ["k"]],
    ["Cmd+A", "a", { metaKey: true }, () => {}, { consumed: true, stopped: true }, ["q-a", "q-b", "q-d", "q-e"]],
    [
      "Cmd+Shift+A",
      "A",
      { metaKey: true, shiftKey: true },
      () => {},
      { consumed: true, stopped: true },
      ["q-a", "q-b", "q-d", "q-e"],
    ],
    [
      "Ctrl+A off macOS",
      "a",
      { ctrlKey: true },
      () => {},
      { consumed: true, stopped: true },
      ["q-a", "q-b", "q-d", "q-e"],
    ],
    ["plain a", "a", {}, () => {}, { consumed: false }, []],
    ["Cmd+A with a dialog", "a", { metaKey: true }, alert, { consumed: false }, []],
    ["ArrowDown with a dialog", "ArrowDown", {}, alert, { consumed: false }, []],
    ["Space on a focused row", " ", {}, () => sel.hover("b"), { consumed: true, stopped: true }, ["q-b"]],
    [
      "Space by its code",
      "Unidentified",
      { code: "Space" },
      () => sel.hover("b"),
      { consumed: true, stopped: true },
      ["q-b"],
    ],
    ["Space on a row that cannot be deleted", " ", {}, () => sel.hover("c"), { consumed: true, stopped: true }, []],
    ["Space with no focus", " ", {}, () => {}, { consumed: false }, []],
    ["Space while a deletion runs", " ", {}, () => (sel.hover("b"), deleting()), { consumed: false }, ["k"]],
    ["another key", "x", {}, () => {}, { consumed: false }, []],
  ])("%s", (_case, key, init, setUp, expected, expectedQueue) => {
    sel.setItems(rows());
    setUp();
    const result = press(key, init);
    expect(result.consumed).toBe(expected.consumed);
    expect(result.prevented).toBe(expected.consumed);
    expect(result.stopped).toBe(expected.stopped ?? false);
    expect(queued()).toEqual(expectedQueue);
  });

  it("Space sets the anchor to the toggled row and toggles it back", () => {
    sel.setItems(rows());
    sel.hover("d");
    press(" ");
    expect(state()).toEqual({ focus: "d", anchor: "d" });
    press(" ");
    expect(queued()).toEqual([]);
  });

  it("Ctrl+A is the page's own on other systems only; on macOS it is Cmd+A", () => {
    vi.spyOn(navigator, "platform", "get").mockReturnValue("MacIntel");
    sel.setItems(rows());
    expect(press("a", { ctrlKey: true }).consumed).toBe(false);
    expect(press("a", { metaKey: true }).consumed).toBe(true);
  });

  it("select-all with nothing deletable is not consumed; arrows with no rows are not either", () => {
    sel.setItems([row("t", false)]);
    expect(press("a", { metaKey: true }).consumed).toBe(false);
    sel.setItems([]);
    expect(press("ArrowDown").consumed).toBe(false);
    expect(press("End").consumed).toBe(false);
  });

  it("keys typed into text fields, editable content and an open drop-down never reach the selection", () => {
    sel.setItems(rows());
    document.body.innerHTML = `
      <input type="text"><input type="search"><textarea></textarea><select></select>
      <div contenteditable="true"><span id="inside"></span></div>
      <div role="listbox"><div role="option" id="option"></div></div>
      <input type="checkbox"><input type="radio"><input type="button"><input type="submit">
      <button role="combobox"></button>`;
    const all = (selector: string) => [...document.querySelectorAll(selector)];
    for (const target of [
      ...all("input[type=text], input[type=search], textarea, select"),
      ...all("#inside, #option"),
    ]) {
      expect(press("ArrowDown", {}, target).consumed, target.outerHTML).toBe(false);
      expect(press(" ", {}, target).consumed, target.outerHTML).toBe(false);
    }
    expect(sel.focusKey).toBeNull();
  });

  it("list keys go to the list only from a row, the list or the body; a control keeps them, the chord does not", () => {
    sel.setItems(rows());
    document.body.innerHTML = `
      <input type="checkbox"><input type="radio"><input type="button"><input type="submit">
      <button role="combobox"></button><button role="tab"></button><button></button><a href="#x"></a>
      <div role="checkbox" tabindex="0"></div><div role="menuitem" tabindex="0"></div>
      <div role="grid" tabindex="-1" id="grid"><div role="row" tabindex="-1" data-focus-key="a"></div>
      <div role="row" tabindex="0" data-focus-key="d" id="row"></div></div>`;
    const all = (selector: string) => [...document.querySelectorAll(selector)];
    for (const target of all("input, button, a, [role=checkbox], [role=menuitem]")) {
      for (const key of [" ", "Enter", "ArrowDown", "ArrowUp", "Home", "End", "ArrowRight"]) {
        expect(press(key, {}, target).consumed, `${key} on ${target.outerHTML}`).toBe(false);
      }
    }
    expect(sel.focusKey).toBeNull();
    // Select-all keeps its rule wherever the focus is but in text.
    expect(press("a", { metaKey: true }, all("button")[0]).consumed).toBe(true);

    expect(press("ArrowDown", {}, document.getElementById("grid")!).consumed).toBe(true);
    expect(sel.focusKey).toBe("a");
    // The row that holds the focus is the one the keys act on, whatever the mouse last touched.
    expect(press("ArrowDown", {}, document.getElementById("row")!).consumed).toBe(true);
    expect(sel.focusKey).toBe("e");
    // While the focus is on its way to a row not drawn yet (End reached "e"), the keys go on from
    // there, not from the row the focus is leaving.
    expect(press("End", {}, document.getElementById("row")!).consumed).toBe(true);
    expect(press("ArrowUp", {}, document.getElementById("row")!).consumed).toBe(true);
    expect(sel.focusKey).toBe("d");
  });
});

describe("select all", () => {
  it("queues and unqueues every deletable row; the derived values follow", () => {
    sel.setItems(rows());
    expect([sel.allDeletableSelected(), sel.someDeletableSelected()]).toEqual([false, false]);
    useUiStore.getState().queueDelete({ key: "q-b", name: "b", path: "/p/b", sizeBytes: 10 });
    expect([sel.allDeletableSelected(), sel.someDeletableSelected()]).toEqual([false, true]);
    sel.toggleSelectAll();
    expect(queued()).toEqual(["q-b", "q-a", "q-d", "q-e"]);
    expect([sel.allDeletableSelected(), sel.someDeletableSelected()]).toEqual([true, true]);
    // Entries of other rows stay queued.
    useUiStore.getState().queueDelete({ key: "other", name: "o", path: "/o", sizeBytes: 1 });
    sel.toggleSelectAll();
    expect(queued()).toEqual(["other"]);
    sel.setItems([row("t", false)]);
    sel.toggleSelectAll();
    expect(queued()).toEqual(["other"]);
    expect([sel.allDeletableSelected(), sel.someDeletableSelected()]).toEqual([false, false]);
  });
});
