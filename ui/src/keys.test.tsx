// @vitest-environment jsdom
// Which keys belong to the focused control and which to the list, over the whole window: one table
// of (focused element, key) and what the key did to the queue, the highlight and the control.
import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createMemoryTransport, setTransport } from "./bridge";
import { selectionController as sel } from "./list";
import { PopoverApp } from "./PopoverApp";
import { buildAppConfig, defaultSettings, useScanStore, useUiStore } from "./stores";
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
/** A highlight given by name is a result row's; one with a "/" is a detail row's path. */
const keyOf = (name: string) => (name.includes("/") ? name : key(name));

/** The list region's height: 20 rows of 36 px, the table's header above them. */
const regionHeight = 720;
const rowHeight = 36;
/** Makes the shown list region shorter by so many pixels, as the delete bar coming up does. */
let shrinkRegion: (by: number) => void = () => {};

/**
 * The little layout the list reads from a real engine: the list region is `regionHeight` high and
 * scrolls; the table's header is one row, and a row lies at its place in its table
 * (`aria-rowindex`) less the region's scroll. Scrolling a row into view scrolls the region. The
 * region's scroll range is what its table's body spans as the document stands (its height, else
 * its paddings and the rows in it), and a layout (which a focus call makes) keeps the scroll inside
 * that range, as an engine clamps it. The region's observers hear when it is made shorter.
 */
function layOut() {
  let scrollTop = 0;
  let height = regionHeight;
  const isRegion = (element: Element) => element.classList.contains("popover-list") && !element.hasAttribute("hidden");
  const spanOf = (region: Element) => {
    const body = region.querySelector<HTMLElement>(".item-table-body");
    if (!body) return 1e6;
    const { height, paddingTop, paddingBottom } = body.style;
    const rows = body.querySelectorAll("[data-focus-key]").length * rowHeight;
    return (
      rowHeight +
      (height ? parseFloat(height) : (parseFloat(paddingTop) || 0) + (parseFloat(paddingBottom) || 0) + rows)
    );
  };
  const maxOf = (region: Element) => Math.max(0, spanOf(region) - height);
  // An engine sends the scroll event later, never inside the call that scrolled (which the page
  // makes while React commits).
  const scrollTo = (region: Element, top: number) => {
    scrollTop = Math.min(Math.max(0, top), maxOf(region));
    queueMicrotask(() => region.dispatchEvent(new Event("scroll")));
  };
  const layout = () => {
    const region = [...document.querySelectorAll(".popover-list")].find(isRegion);
    if (region && scrollTop > maxOf(region)) scrollTo(region, scrollTop);
  };
  const focus = HTMLElement.prototype.focus;
  vi.spyOn(HTMLElement.prototype, "focus").mockImplementation(function (this: HTMLElement, options?: FocusOptions) {
    layout();
    focus.call(this, options);
  });
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
    return isRegion(this) ? height : 0;
  });
  vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockImplementation(function (this: HTMLElement) {
    return isRegion(this) ? Math.max(spanOf(this), height) : 0;
  });
  const watchers: { target: Element; heard: ResizeObserverCallback; observer: ResizeObserver }[] = [];
  vi.stubGlobal(
    "ResizeObserver",
    class {
      constructor(private heard: ResizeObserverCallback) {}
      observe(target: Element) {
        watchers.push({ target, heard: this.heard, observer: this });
      }
      unobserve() {}
      disconnect() {
        for (let i = watchers.length - 1; i >= 0; i--) if (watchers[i].observer === this) watchers.splice(i, 1);
      }
    },
  );
  shrinkRegion = (by) => {
    height -= by;
    for (const { target, heard, observer } of [...watchers]) {
      if (isRegion(target)) heard([], observer);
    }
  };
  vi.spyOn(HTMLElement.prototype, "scrollTop", "get").mockImplementation(function (this: HTMLElement) {
    return isRegion(this) ? scrollTop : 0;
  });
  Object.defineProperty(Element.prototype, "scrollTo", {
    configurable: true,
    writable: true,
    value(this: Element, options?: ScrollToOptions) {
      if (isRegion(this) && options?.top !== undefined) scrollTo(this, options.top);
    },
  });
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    if (isRegion(this)) return new DOMRect(0, 0, 510, height);
    if (this.classList.contains("item-table-body")) return new DOMRect(0, rowHeight - scrollTop, 510, 0);
    const index = Number(this.getAttribute("aria-rowindex"));
    if (this.closest(".item-list") && this.hasAttribute("data-focus-key") && index > 0) {
      return new DOMRect(0, (index - 1) * rowHeight - scrollTop, 510, rowHeight);
    }
    return new DOMRect(0, 0, 0, 0);
  });
  vi.spyOn(Element.prototype, "scrollIntoView").mockImplementation(function (this: Element) {
    const region = this.closest(".popover-list");
    const box = this.getBoundingClientRect();
    if (!region || box.height === 0) return;
    if (box.top < 0) scrollTo(region, scrollTop + box.top);
    else if (box.bottom > height) scrollTo(region, scrollTop + box.bottom - height);
  });
}

beforeEach(async () => {
  resetStores();
  const bridge = createMemoryTransport();
  bridge.reply("get_cached_scan", { scannedAt: 5, summary: summary(3), items });
  bridge.reply("get_app_config", { ...buildAppConfig(defaultSettings), autoScanEnabled: false });
  bridge.reply("save_app_config", null);
  bridge.reply("get_disk_info", { totalBytes: 10, usedBytes: 4, availableBytes: 6, pressure: "ok" });
  bridge.reply("check_full_disk_access", true);
  bridge.reply("list_subfolders", { folders: [{ name: "sub", path: "/home/u/a/sub", sizeBytes: 500 }], files: null });
  setTransport(bridge);
  // The list draws the rows that fit its region, which jsdom gives no height.
  layOut();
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
  vi.unstubAllGlobals();
  delete (Element.prototype as Partial<Element>).scrollTo;
});

type Effect = () => unknown;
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
const backInList: Effect = async () => {
  expect(ui().browseStack).toEqual([]);
  // Once the list has drawn its rows again.
  await vi.waitFor(() => expect(document.activeElement).toBe(row("a")));
};
const focusOnFirstDetailRow: Effect = () =>
  expect(document.activeElement).toBe(document.querySelector('.browse-host [data-focus-key="/home/u/a/sub"]'));

/** Opens row a's detail view as ArrowRight does; its Back button then has the focus. */
async function openDetailOfA(): Promise<HTMLElement> {
  act(() => row("a").focus());
  await userEvent.keyboard("{ArrowRight}");
  await settle();
  return screen.getByRole("button", { name: "Back" });
}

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
// Targets that take a step to reach.
const reachedTargets: Record<string, () => Promise<HTMLElement>> = { Back: openDetailOfA };

describe("a key goes to the focused control, or to the list from a row or the body", () => {
  // The highlight after the key: a name, or none (a detail view's rows, none highlighted yet).
  it.each<[string, string, string[], string | null, Effect?]>([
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
    ["row a's Detail", " ", ["b"], null, detailOpen],
    ["row a's checkbox", " ", ["b", "a"], "a"],
    ["row a", " ", ["b", "a"], "a", focusOn("a")],
    ["row a", "{ArrowDown}", ["b"], "b", focusOn("b")],
    ["row a", "{End}", ["b"], "c", focusOn("c")],
    ["row a", "{Shift>}{ArrowDown}{/Shift}", ["b", "a"], "b", focusOn("b")],
    ["row a", "{ArrowRight}", ["b"], null, detailOpen],
    ["row a", "{Enter}", ["b"], "a", focusOn("a")],
    // A page is the rows the list shows less one; all three fit.
    ["row a", "{PageDown}", ["b"], "c", focusOn("c")],
    ["row a", "{Shift>}{PageDown}{/Shift}", ["b", "a", "c"], "c", focusOn("c")],
    ["row a", "{PageUp}", ["b"], "a", focusOn("a")],
    ["Select all", "{PageDown}", ["b"], "a"],
    ["the body", "{ArrowDown}", ["b"], "b", focusOn("b")],
    ["the body", " ", ["b", "a"], "a", focusOn("a")],
    ["the body", "{PageDown}", ["b"], "c", focusOn("c")],
    // Back is a button: Space and Enter are its own, ArrowLeft goes back, ArrowDown enters the rows.
    ["Back", "{ArrowLeft}", ["b"], "a", backInList],
    ["Back", " ", ["b"], "a", backInList],
    ["Back", "{ArrowDown}", ["b"], "/home/u/a/sub", focusOnFirstDetailRow],
    ["Back", "{ArrowUp}", ["b"], null, detailOpen],
    ["Back", "{Shift>}{ArrowLeft}{/Shift}", ["b"], null, detailOpen],
  ])("%s, %s", async (target, keys, queue, highlight, effect) => {
    const user = userEvent.setup();
    const element = await (reachedTargets[target] ?? targets[target])();
    if (element === document.body) (document.activeElement as HTMLElement | null)?.blur();
    else act(() => element.focus());
    await user.keyboard(keys);
    await settle();
    expect(queued()).toEqual(queue.map(key));
    expect(sel.focusKey).toBe(highlight === null ? null : keyOf(highlight));
    await effect?.();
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

describe("a long list that scrolls under the keys", () => {
  // 200 Remove rows, r0 the largest; 40 larger Review rows that only the All tab shows.
  const long = Array.from({ length: 200 }, (_, i) => scanItem({ name: `r${i}`, sizeBytes: 10_000 - i }));
  const review = Array.from({ length: 40 }, (_, i) =>
    scanItem({ name: `v${i}`, sizeBytes: 50_000 - i, verdict: "Review" }),
  );
  const drawnRows = () => [...document.querySelectorAll<HTMLElement>(".item-list [data-focus-key]")];
  const drawnRow = (name: string) => drawnRows().find((element) => element.dataset.focusKey === key(name));
  /** The row under a point of the region, as the engine finds it. */
  const rowAt = (y: number) =>
    drawnRows().find((element) => {
      const box = element.getBoundingClientRect();
      return box.top <= y && y < box.bottom;
    })!;

  // b, picked before, stays among the results (a pick the results no longer hold leaves the
  // queue), as a Keep finding that the Remove tab leaves out of the list.
  const pickedUnseen = { ...items[1], verdict: "Keep" as const };

  async function show(list: typeof items) {
    await act(async () => {
      useScanStore.getState().setItems([...list, pickedUnseen]);
      useScanStore.getState().setSummary(summary(list.length));
    });
    await settle();
  }

  it("30 ArrowDowns with the pointer resting over the list move exactly 30 rows", async () => {
    const user = userEvent.setup();
    await show(long);
    // The pointer moves onto the sixth row and rests there (screen and page places alike).
    const rest = { clientX: 200, clientY: 6 * rowHeight + 10, screenX: 600, screenY: 6 * rowHeight + 110 };
    await user.pointer({ target: document.body, coords: { ...rest, clientY: 0, screenY: 100 } });
    await user.pointer({ target: rowAt(rest.clientY), coords: rest });
    expect(sel.focusKey).toBe(key("r5"));
    act(() => drawnRow("r5")!.focus());
    const under: string[] = [];
    for (let i = 0; i < 30; i++) {
      await user.keyboard("{ArrowDown}");
      // The list scrolled under the still pointer: the engine sends the row now under it a
      // movement at the same place, and the enter events that go with it.
      const beneath = rowAt(rest.clientY);
      under.push(beneath.dataset.focusKey!);
      await user.pointer({ target: beneath, coords: rest });
    }
    await settle();
    expect(sel.focusKey).toBe(key("r35"));
    expect(document.activeElement).toBe(drawnRow("r35"));
    // The rows did pass under the pointer, and none of them took the highlight.
    expect(new Set(under).size).toBeGreaterThan(10);
    expect(queued()).toEqual([key("b")]);
    // Space acts on the row walked to.
    await user.keyboard(" ");
    expect(queued()).toEqual([key("b"), key("r35")]);
  });

  it("when the All tab moves the highlighted row out of the drawn rows, a drawn row is the Tab stop and Tab brings the highlight", async () => {
    const user = userEvent.setup();
    await show([...review, ...long]);
    act(() => drawnRow("r10")!.focus());
    await user.keyboard("{ArrowDown}");
    expect(sel.focusKey).toBe(key("r11"));
    await user.click(screen.getByRole("tab", { name: "All" }));
    await settle();
    // r11 is now the 52nd row, below what is drawn; the first row in view holds the list's stop.
    expect(drawnRow("r11")).toBeUndefined();
    const stops = [...document.querySelectorAll<HTMLElement>(".item-list [tabindex='0']")];
    expect(stops.map((element) => element.closest("[data-focus-key]")?.getAttribute("data-focus-key"))).toEqual([
      key("v0"),
      key("v0"),
      key("v0"),
    ]);
    // The tabs, Last used, Select all, then the list: the focus lands on the highlighted row.
    await user.tab();
    await user.tab();
    await user.tab();
    await vi.waitFor(() => expect(document.activeElement).toBe(drawnRow("r11")));
    expect(sel.focusKey).toBe(key("r11"));
    await user.keyboard("{ArrowDown}");
    expect(document.activeElement).toBe(drawnRow("r12"));
  });

  it("PageDown three times moves by the rows in view and leaves the focus on a drawn row", async () => {
    const user = userEvent.setup();
    await show(long);
    act(() => drawnRow("r0")!.focus());
    // A page is the rows wholly in view less one: 19 under the header at first, so the bottom row
    // becomes the next top; then 20 once the header has scrolled away.
    for (const expected of ["r18", "r36", "r55"]) {
      await user.keyboard("{PageDown}");
      await vi.waitFor(() => expect(document.activeElement).toBe(drawnRow(expected)));
      expect(sel.focusKey).toBe(key(expected));
    }
    const box = drawnRow("r55")!.getBoundingClientRect();
    expect([box.top >= 0, box.bottom <= regionHeight]).toEqual([true, true]);
    await user.keyboard("{PageUp}");
    await vi.waitFor(() => expect(document.activeElement).toBe(drawnRow("r36")));
    // Space queues the row that has the focus, on screen.
    await user.keyboard(" ");
    expect(queued()).toEqual([key("b"), key("r36")]);
  });

  const region = () => document.querySelector<HTMLElement>(".popover-list:not([hidden])")!;
  const whollyInView = (element: HTMLElement | undefined) => {
    const box = element?.getBoundingClientRect();
    return box !== undefined && box.top >= 0 && box.bottom <= regionHeight;
  };

  // The rows that leave as the list jumps must not take the region's scroll range with them: a
  // focus moved while they go would have the engine cut the scroll short of the foot.
  it.each([
    ["nothing", []],
    ["25 ArrowDowns", Array<string>(25).fill("{ArrowDown}")],
    ["PageDown ×3 and PageUp", ["{PageDown}", "{PageDown}", "{PageDown}", "{PageUp}"]],
    ["End and ArrowUps", ["{End}", ...Array<string>(30).fill("{ArrowUp}")]],
  ])(
    "after %s, End highlights, focuses and shows the last row at the list's foot, and Home the first at its head",
    async (_, before) => {
      const user = userEvent.setup();
      await show(long);
      act(() => drawnRow("r0")!.focus());
      for (const keys of before) await user.keyboard(keys);
      await user.keyboard("{End}");
      await vi.waitFor(() => expect(document.activeElement).toBe(drawnRow("r199")));
      await settle();
      expect(sel.focusKey).toBe(key("r199"));
      expect(document.activeElement).toBe(drawnRow("r199"));
      expect(whollyInView(drawnRow("r199"))).toBe(true);
      expect(region().scrollTop).toBe(region().scrollHeight - regionHeight);
      // Space picks the row the user sees.
      await user.keyboard(" ");
      expect(queued()).toEqual([key("b"), key("r199")]);

      await user.keyboard("{Home}");
      await vi.waitFor(() => expect(document.activeElement).toBe(drawnRow("r0")));
      await settle();
      expect(sel.focusKey).toBe(key("r0"));
      expect(region().scrollTop).toBe(0);
    },
  );

  it("End and Space at once: Space picks the last row, which the list is bringing into view", async () => {
    await show(long);
    act(() => drawnRow("r0")!.focus());
    // Both keys in one go, before the list has drawn the row.
    const press = (key: string) =>
      document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
    act(() => {
      press("End");
      press(" ");
    });
    await vi.waitFor(() => expect(document.activeElement).toBe(drawnRow("r199")));
    expect(queued()).toEqual([key("b"), key("r199")]);
  });

  it("a row at the region's foot stays in view as the region gets shorter, and the next Space unpicks it", async () => {
    const user = userEvent.setup();
    await show(long);
    act(() => drawnRow("r0")!.focus());
    await user.keyboard("{End}");
    await vi.waitFor(() => expect(document.activeElement).toBe(drawnRow("r199")));
    await user.keyboard(" ");
    expect(queued()).toEqual([key("b"), key("r199")]);
    // The delete bar's height, taken from the region.
    await act(async () => shrinkRegion(54));
    await settle();
    const box = drawnRow("r199")!.getBoundingClientRect();
    expect([box.top >= 0, box.bottom <= regionHeight - 54]).toEqual([true, true]);
    await user.keyboard(" ");
    expect(queued()).toEqual([key("b")]);
  });

  it.each([
    ["undrawn", 40 * rowHeight],
    ["drawn, above the view", 3 * rowHeight],
  ])(
    "Space on a highlighted row scrolled out of view (%s) brings it into view and picks nothing; the next Space picks it",
    async (_, offset) => {
      const user = userEvent.setup();
      await show(long);
      act(() => drawnRow("r1")!.focus());
      // Scrolled away as the wheel does, the highlight staying where it was.
      await act(async () => region().scrollTo({ top: offset }));
      await settle();
      expect(sel.focusKey).toBe(key("r1"));
      expect(whollyInView(drawnRow("r1"))).toBe(false);
      await user.keyboard(" ");
      await vi.waitFor(() => expect(document.activeElement).toBe(drawnRow("r1")));
      expect(whollyInView(drawnRow("r1"))).toBe(true);
      expect(queued()).toEqual([key("b")]);
      await user.keyboard(" ");
      expect(queued()).toEqual([key("b"), key("r1")]);
    },
  );

  it("a list scrolled far down draws its rows there again when Back closes a detail view, and the row takes the focus", async () => {
    const user = userEvent.setup();
    await show(long);
    const inView = () =>
      drawnRows()
        .filter((element) => {
          const box = element.getBoundingClientRect();
          return box.top >= 0 && box.bottom <= regionHeight;
        })
        .map((element) => element.dataset.focusKey);
    act(() => drawnRow("r0")!.focus());
    for (const expected of ["r18", "r36", "r55"]) {
      await user.keyboard("{PageDown}");
      await vi.waitFor(() => expect(document.activeElement).toBe(drawnRow(expected)));
    }
    const shown = inView();
    expect(shown).toContain(key("r55"));
    expect(shown).not.toContain(key("r0"));
    await user.keyboard("{ArrowRight}");
    await settle();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Back" }));
    // The region's place is read while a detail view hides it, as the virtualizer's timer that
    // ends a scroll may read it: hidden, the region reads 0.
    act(() => {
      document.querySelector(".popover-list[hidden]")!.dispatchEvent(new Event("scroll"));
    });
    // Back: the rows are drawn where the region shows, at once (the virtualizer's own timer would
    // mend a wrong place only later, where it runs at all), and the row takes the focus.
    await user.keyboard("{ArrowLeft}");
    await settle();
    expect(inView()).toEqual(shown);
    await vi.waitFor(() => expect(document.activeElement).toBe(drawnRow("r55")));
  });
});
