// @vitest-environment jsdom
import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { ScanItem } from "../records";
import { useScanStore, useUiStore } from "../stores";
import { resetStores, scanItem, summary } from "../test/fixtures";
import { ResultsList } from "./ResultsList";
import { selectionController as sel } from "./SelectionController";
import { useGlobalKeys } from "./useGlobalKeys";

// Counts how often each item's cells are drawn, to see which rows a change redraws.
const drawnCells = vi.hoisted(() => [] as string[]);
vi.mock("./ScanItemCells", async (original) => {
  const { createElement, memo } = await import("react");
  const { ScanItemCells } = await original<typeof import("./ScanItemCells")>();
  return {
    ScanItemCells: memo(function Counted(props: Parameters<typeof ScanItemCells>[0]) {
      drawnCells.push(props.item.name);
      return createElement(ScanItemCells, props);
    }),
  };
});

const scan = () => useScanStore.getState();
const ui = () => useUiStore.getState();
const queued = () => ui().pendingDeletes.map((entry) => entry.key);
const rowsOnScreen = () => [...document.querySelectorAll<HTMLElement>(".item-row")];
const rowNamed = (name: string) =>
  screen.getByText(name, { selector: ".item-name-text" }).closest<HTMLElement>(".item-row")!;

function Keys() {
  useGlobalKeys();
  return null;
}

/** The list in a scroll region of the given height, as the window's list region holds it. */
function renderList(height = 2000) {
  const region = document.createElement("div");
  region.className = "popover-list";
  Object.defineProperty(region, "clientHeight", { value: height, configurable: true });
  Object.defineProperty(region, "scrollHeight", { value: 1e6, configurable: true });
  region.scrollTo = vi.fn();
  document.body.append(region);
  const view = render(
    <>
      <Keys />
      <ResultsList />
    </>,
    { container: region },
  );
  return { ...view, region };
}

function show(items: ScanItem[]) {
  act(() => {
    scan().setItems(items);
    scan().setSummary(summary(items.length));
    scan().setStatus("complete");
  });
}

beforeEach(() => {
  resetStores();
  drawnCells.length = 0;
});

describe("what the list shows", () => {
  it("collects until anything arrives, naming the category being scanned", () => {
    renderList();
    expect(screen.getByText("Collecting data").parentElement).toHaveClass("item-empty", "item-collecting");
    expect(document.querySelector(".item-collecting svg.spin")).toHaveAttribute("aria-hidden", "true");
    act(() => {
      scan().setStatus("scanning");
      scan().setProgress({ category: "dev_cache", currentPath: "/x", itemsFound: 0, bytesFound: 0 });
    });
    expect(screen.getByText("dev_cache")).toHaveClass("muted");
  });

  it("an empty first result says there is nothing; filters that hide everything say so", () => {
    renderList();
    act(() => scan().setStatus("complete"));
    expect(screen.getByText("No reclaimable items.")).toHaveClass("item-empty", "muted");
    show([scanItem({ name: "kept", verdict: "Keep" })]);
    expect(screen.getByText("No items match these filters.")).toHaveClass("item-empty", "muted");
    act(() => ui().setVerdict("all"));
    expect(rowsOnScreen()).toHaveLength(1);
  });

  it("draws the header and one row per visible item with its cells; names are text, never markup", () => {
    const now = Date.now() / 1000;
    renderList();
    show([
      scanItem({ name: "<script>alert(1)</script>", sizeBytes: 2_500_000, cacheKind: "node_modules" }),
      scanItem({
        name: "Library",
        category: "AppSupport",
        verdict: "Review",
        sizeBytes: 999,
        lastAccessed: now - 90 * 86400,
      }),
      scanItem({ id: "trash-folder", name: "Trash", category: "Trash", sizeBytes: 5000, isDeletable: false }),
    ]);
    act(() => ui().setVerdict("all"));
    // The titles shown; the checkbox's and the buttons' columns are named for assistive technology.
    const titles = [...document.querySelectorAll(".item-table-head > span:not(.visually-hidden, .item-col-over)")];
    expect(titles.map((title) => title.textContent)).toEqual(["Name", "Type", "Verdict", "Used", "Size"]);
    const [script, trash, library] = rowsOnScreen();
    expect(document.querySelector("script")).toBeNull();
    expect(within(script).getByText("<script>alert(1)</script>")).toHaveAttribute("title", "<script>alert(1)</script>");
    const cells = (row: HTMLElement) =>
      [...row.querySelectorAll(".item-row-head > *")].map((c) => [c.className, c.textContent]);
    expect(cells(script)).toEqual([
      ["item-name", "<script>alert(1)</script>"],
      ["badge badge-cat", "node_modules"],
      ["badge badge-verdict-remove", "Remove"],
      ["item-used", ""],
      ["item-size", "2.5 MB"],
    ]);
    expect(cells(library).slice(1, 4)).toEqual([
      ["badge badge-cat", "App Support"],
      ["badge badge-verdict-review", "Review"],
      ["item-used", "3mo"],
    ]);
    expect(library.querySelector(".item-used")).toHaveAttribute("title", "3 months ago");
    expect(script.querySelector(".item-name-icon")).toHaveAttribute("width", "15");
    expect(script).toHaveClass("item-row", "has-open");
    expect(script).toHaveAttribute("data-focus-key", "DevCache:id-<script>alert(1)</script>");
    // The Trash row: a static head, no checkbox and no Detail button, never queued.
    expect(trash).toHaveClass("item-row", "item-row-trash");
    expect(trash).toHaveAttribute("data-focus-key", "Trash:trash-folder");
    expect(trash.querySelector(".item-row-head")).toHaveClass("item-row-head-static");
    expect(trash.querySelector(".item-row-head")!.tagName).toBe("DIV");
    expect(trash.querySelector(".item-queue-check, .item-open")).toBeNull();
    expect(cells(trash)[3]).toEqual(["item-used", ""]);
  });
});

describe("rows and their controls", () => {
  it("is a grid for assistive technology: every row's place, the queued rows selected, each cell a cell", () => {
    renderList();
    const now = Math.floor(Date.now() / 1000);
    show([
      scanItem({ name: "a", sizeBytes: 3000, lastModified: now - 90 * 86400 }),
      scanItem({ name: "b", sizeBytes: 2000 }),
      scanItem({ id: "t", name: "Trash", category: "Trash", sizeBytes: 1000, isDeletable: false }),
    ]);
    act(() => ui().queueDelete({ key: "DevCache:id-b", name: "b", path: "/home/u/b", sizeBytes: 2000 }));
    const grid = screen.getByRole("grid", { name: "Results" });
    expect(grid).toHaveAttribute("aria-multiselectable", "true");
    expect(grid).toHaveAttribute("aria-rowcount", "4");
    const rows = within(grid).getAllByRole("row");
    // A row is named by its name alone; its type, verdict, age and size are read as its cells.
    expect(["a", "b", "Trash"].map((name) => within(grid).getByRole("row", { name }))).toEqual(rows.slice(1));
    expect(rows.map((r) => [r.getAttribute("aria-rowindex"), r.getAttribute("aria-selected")])).toEqual([
      ["1", null],
      ["2", "false"],
      ["3", "true"],
      ["4", null],
    ]);
    // Every cell under its own column's header: the checkbox's column its own, with a short name.
    const headers = within(rows[0]).getAllByRole("columnheader");
    expect(headers.map((c) => c.getAttribute("aria-label") ?? c.textContent)).toEqual([
      "Select",
      "Name",
      "Type",
      "Verdict",
      "Used",
      "Size",
      "Actions",
    ]);
    expect(within(headers[0]).getByRole("checkbox", { name: "Select all visible items for delete" })).toBeVisible();
    const cellsOf = (row: HTMLElement) => within(row).getAllByRole("gridcell");
    const eachRowsCells = () => rows.slice(1).map((row) => cellsOf(row).length);
    expect(eachRowsCells()).toEqual([7, 7, 7]);
    // The focused row hides its size and age under its Detail button from the eye only.
    act(() => sel.hover("DevCache:id-a"));
    expect(eachRowsCells()).toEqual([7, 7, 7]);
    const [check, name, , , used, size, detail] = cellsOf(rows[1]);
    expect(within(check).getByRole("checkbox", { name: "Select a for delete" })).toBeInTheDocument();
    expect([name.textContent, used.textContent, size.textContent]).toEqual(["a", "3mo", "3.0 KB"]);
    expect(within(detail).getByRole("button", { name: "3.0 KB Detail of a" })).toBeInTheDocument();
    expect(within(cellsOf(rows[3])[6]).getByRole("button", { name: "Empty Trash" })).toBeInTheDocument();
    expect(cellsOf(rows[3])[0]).toBeEmptyDOMElement();
    expect(
      within(rows[1])
        .getAllByRole("gridcell")
        .map((c) => c.textContent),
    ).toContain("3mo");
    expect(within(rows[1]).getByRole("button", { name: "3.0 KB Detail of a" })).toBeInTheDocument();
    expect(within(rows[3]).getByRole("button", { name: "Empty Trash" })).toHaveAttribute("tabindex", "-1");
  });

  it("a click on the row head queues the row; Shift-click queues the range from the anchor", async () => {
    const user = userEvent.setup();
    renderList();
    show(["a", "b", "c", "d"].map((name, i) => scanItem({ name, sizeBytes: 100 - i })));
    const head = (name: string) => rowNamed(name).querySelector<HTMLElement>(".item-row-head")!;
    await user.click(head("b"));
    expect(queued()).toEqual(["DevCache:id-b"]);
    expect(rowNamed("b")).toHaveClass("is-queued", "is-focused");
    await user.keyboard("{Shift>}");
    await user.click(head("d"));
    await user.keyboard("{/Shift}");
    expect(queued()).toEqual(["DevCache:id-b", "DevCache:id-c", "DevCache:id-d"]);
    // The click gave the row the keyboard focus: the highlight and the focus are one.
    expect(document.activeElement).toBe(rowNamed("d"));
  });

  it("the focus follows the pointer moving into a row, not a row arriving under a resting pointer", async () => {
    const user = userEvent.setup();
    renderList();
    show(["a", "b", "c"].map((name, i) => scanItem({ name, sizeBytes: 3 - i })));
    const at = (x: number, y: number) => ({ clientX: x, clientY: y, screenX: x + 40, screenY: y + 60 });
    await user.pointer({ target: rowNamed("b"), coords: at(10, 50) });
    expect(rowNamed("b")).toHaveClass("is-focused");
    // Leaving a row changes nothing.
    await user.pointer({ target: document.body, coords: at(10, 500) });
    expect(rowNamed("b")).toHaveClass("is-focused");
    await user.pointer({ target: rowNamed("a"), coords: at(10, 20) });
    expect(rowsOnScreen().map((row) => row.classList.contains("is-focused"))).toEqual([true, false, false]);
    // The list scrolls under the still pointer: the row now under it gets the engine's movement
    // at the same place, and neither the highlight nor the focus.
    act(() => rowNamed("a").focus());
    await user.pointer({ target: rowNamed("c"), coords: at(10, 20) });
    expect([sel.focusKey, document.activeElement]).toEqual(["DevCache:id-a", rowNamed("a")]);
    // The window moving under the pointer moves it within the page only: no movement either.
    await user.pointer({ target: rowNamed("b"), coords: { ...at(10, 50), screenX: 50, screenY: 80 } });
    expect(sel.focusKey).toBe("DevCache:id-a");
    // A real movement hovers, and the focus goes along while a row holds it.
    await user.pointer({ target: rowNamed("c"), coords: at(12, 90) });
    expect([sel.focusKey, document.activeElement]).toEqual(["DevCache:id-c", rowNamed("c")]);
    // Tab reaching a row's control moves the focus there too, so Space acts on that row.
    act(() => screen.getByRole("checkbox", { name: "Select b for delete" }).focus());
    expect(sel.focusKey).toBe("DevCache:id-b");
    await user.keyboard(" ");
    expect(queued()).toEqual(["DevCache:id-b"]);
  });

  it("the row checkbox: its id, its label, and a change that pins the row and queues it, never reaching the row", async () => {
    renderList();
    show([scanItem({ id: "x/y:z", name: "deps", sizeBytes: 7 }), scanItem({ name: "other", sizeBytes: 1 })]);
    act(() => sel.pin("DevCache:id-other"));
    const box = screen.getByRole("checkbox", { name: "Select deps for delete" });
    expect(box).toHaveAttribute("id", "queue-DevCache_x_y_z");
    expect(box.closest("label")).toHaveClass("item-queue-check");
    await userEvent.click(box);
    expect(ui().pendingDeletes).toEqual([
      { key: "DevCache:x/y:z", name: "deps", path: "/home/u/deps", sizeBytes: 7, scanItemId: "x/y:z" },
    ]);
    expect([sel.focusKey, sel.anchorKey]).toEqual(["DevCache:x/y:z", "DevCache:x/y:z"]);
    expect(box.closest("label")).toHaveClass("is-checked");
    await userEvent.click(box);
    expect(queued()).toEqual([]);
  });

  it("the Detail button opens the item's detail view without touching the queue", async () => {
    renderList();
    show([scanItem({ id: "i7", name: "deps", path: "/p/deps", sizeBytes: 1_200_000_000 })]);
    const open = screen.getByRole("button", { name: "1.20 GB Detail of deps" });
    expect(open).toHaveClass("ui-btn", "ui-btn-ghost", "ui-btn-sm", "item-open");
    expect(open.querySelector(".item-open-size")).toHaveTextContent("1.20 GB");
    expect(open).toHaveTextContent("Detail");
    await userEvent.click(open);
    expect(ui().browseStack).toEqual([{ itemId: "i7", path: "/p/deps", name: "deps", kind: "folder" }]);
    expect(queued()).toEqual([]);
  });

  it("keys pressed in the window move the focus over the rows; the Trash row takes the focus but never a queue", async () => {
    renderList();
    show([
      scanItem({ name: "a", sizeBytes: 3 }),
      scanItem({ id: "trash-folder", name: "Trash", category: "Trash", sizeBytes: 2, isDeletable: false }),
    ]);
    await userEvent.keyboard("{ArrowDown}{ArrowDown}");
    expect(rowNamed("Trash")).toHaveClass("is-focused");
    await userEvent.keyboard(" ");
    await userEvent.keyboard("{Shift>}{ArrowUp}{/Shift}");
    await userEvent.keyboard("{Control>}a{/Control}");
    expect(queued()).toEqual(["DevCache:id-a"]);
  });

  it("a changed item redraws its own row only", () => {
    renderList();
    const items = ["a", "b", "c"].map((name, i) => scanItem({ name, sizeBytes: 100 - i }));
    show(items);
    drawnCells.length = 0;
    act(() => scan().updateItem({ ...items[1], verdict: "Remove", description: "changed" }));
    expect(drawnCells).toEqual(["b"]);
    drawnCells.length = 0;
    act(() => sel.hover("DevCache:id-a"));
    expect(drawnCells).toEqual([]);
    // Queueing marks the row; its cells stay as they are.
    act(() => ui().queueDelete({ key: "DevCache:id-c", name: "c", path: "/home/u/c", sizeBytes: 1 }));
    expect(rowNamed("c")).toHaveClass("is-queued");
    expect(drawnCells).toEqual([]);
  });
});

describe("select all and the selection's rows", () => {
  const box = () => screen.getByRole("checkbox", { name: "Select all visible items for delete" });

  it("is unchecked, mixed or checked by the visible deletable rows, and acts on them only", async () => {
    renderList();
    show([
      scanItem({ name: "a", sizeBytes: 3 }),
      scanItem({ name: "b", sizeBytes: 2 }),
      scanItem({ name: "kept", sizeBytes: 1, verdict: "Keep" }),
      scanItem({ id: "trash-folder", name: "Trash", category: "Trash", isDeletable: false }),
    ]);
    expect(box()).toHaveAttribute("id", "select-all-visible");
    expect(box().closest("label")).toHaveClass("item-table-select-all");
    expect(box()).toHaveAttribute("aria-checked", "false");
    await userEvent.click(rowNamed("a").querySelector(".item-row-head")!);
    expect(box()).toHaveAttribute("aria-checked", "mixed");
    await userEvent.click(box());
    expect(box()).toHaveAttribute("aria-checked", "true");
    expect(queued()).toEqual(["DevCache:id-a", "DevCache:id-b"]);
    await userEvent.click(box());
    expect(queued()).toEqual([]);
    act(() => ui().setType("Trash"));
    expect(box()).toBeDisabled();
  });

  it("rows hidden by a running deletion leave the list and the count; the queue stays as it is", () => {
    renderList();
    show([scanItem({ name: "a", sizeBytes: 2 }), scanItem({ name: "b", sizeBytes: 1 })]);
    act(() => {
      ui().queueDelete({ key: "DevCache:id-a", name: "a", path: "/home/u/a", sizeBytes: 2 });
      ui().hidePendingForDelete();
    });
    expect(rowsOnScreen().map((row) => row.dataset.focusKey)).toEqual(["DevCache:id-b"]);
    expect(sel.items.map((row) => row.key)).toEqual(["DevCache:id-b"]);
    expect(box()).toHaveAttribute("aria-checked", "false");
    act(() => ui().revealDeletePaths(["/home/u/a"]));
    expect(box()).toHaveAttribute("aria-checked", "mixed");
  });

  it("hands its rows to the selection only while no detail view is open", () => {
    renderList();
    show([scanItem({ name: "a", sizeBytes: 2 }), scanItem({ name: "b", sizeBytes: 1 })]);
    expect(sel.items.map((row) => row.key)).toEqual(["DevCache:id-a", "DevCache:id-b"]);
    act(() => sel.pin("DevCache:id-b"));
    act(() => ui().pushBrowse({ itemId: "id-a", path: "/home/u/a", name: "a", kind: "folder" }));
    expect(sel.items).toEqual([]);
    act(() => scan().addItem(scanItem({ name: "c", sizeBytes: 9 })));
    expect(sel.items).toEqual([]);
    act(() => ui().popBrowse());
    expect(sel.items.map((row) => row.key)).toEqual(["DevCache:id-c", "DevCache:id-a", "DevCache:id-b"]);
    expect(sel.focusKey).toBe("DevCache:id-b");
  });

  it("hidden behind a detail view (a region with no height) it draws no row, yet keeps the height of them all", () => {
    // Collapsed, the list would lose the scroll position the window restores when it shows again.
    renderList(0);
    show(Array.from({ length: 2000 }, (_, i) => scanItem({ name: `item-${i}`, sizeBytes: 10_000 - i })));
    expect(rowsOnScreen()).toHaveLength(0);
    // With no row drawn, the grid itself keeps the list's place in the Tab order.
    expect(screen.getByRole("grid", { name: "Results" })).toHaveAttribute("tabindex", "0");
    const body = document.querySelector<HTMLElement>(".item-table-body")!;
    expect([body.style.paddingTop, body.style.paddingBottom]).toEqual(["0px", `${2000 * 36}px`]);
  });

  it("draws only the rows near the viewport, while the selection holds them all", async () => {
    const { region } = renderList(400);
    show(Array.from({ length: 2000 }, (_, i) => scanItem({ name: `item-${i}`, sizeBytes: 10_000 - i })));
    expect(rowsOnScreen().length).toBeLessThan(30);
    expect(sel.items).toHaveLength(2000);
    await userEvent.keyboard("{Meta>}a{/Meta}");
    expect(queued()).toHaveLength(2000);
    // A scroll position set from outside (the window restores it after a detail view) is followed.
    Object.defineProperty(region, "scrollTop", { value: 36_000, configurable: true });
    act(() => void region.dispatchEvent(new Event("scroll")));
    const drawn = rowsOnScreen().map((row) => Number(row.dataset.focusKey!.split("-").pop()));
    expect(Math.min(...drawn)).toBeGreaterThan(900);
    expect(Math.max(...drawn)).toBeLessThan(1100);
    // The last row is not drawn: the list scrolls to it.
    await userEvent.keyboard("{End}");
    expect(sel.focusKey).toBe("DevCache:id-item-1999");
    expect(region.scrollTo).toHaveBeenCalledWith(expect.objectContaining({ top: expect.any(Number) }));
    const top = vi.mocked(region.scrollTo).mock.calls.at(-1)![0] as ScrollToOptions;
    expect(top.top).toBeGreaterThan(1990 * 30);
  });
});
