import { observeElementOffset, type Virtualizer } from "@tanstack/react-virtual";
import { LoaderCircle } from "lucide-react";
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { ScanItem } from "../records";
import { useScanStore, useUiStore } from "../stores";
import { UiCheckbox } from "../widgets/UiCheckbox";
import { actionsColumn, OffGridColumnHeader, selectColumn } from "./ColumnHeaders";
import { ItemRow } from "./ItemRow";
import { keepRowInView } from "./keepRowInView";
import type { SelectionRow } from "./rows";
import { selectionController, useSelection } from "./SelectionController";
import { TrashRow } from "./TrashRow";
import { useRowWindow } from "./useRowWindow";
import { rowsOfItems, visibleItems } from "./visibleItems";

/** A row's height before one is measured. */
const estimatedRowHeight = 36;

/**
 * The current scan results under the filters, in a table; hands its rows to the selection while
 * no detail view is open.
 */
export function ResultsList() {
  const items = useScanStore((state) => state.items);
  const collecting = useScanStore((state) => !state.firstCycleDone && state.summary === null);
  const verdict = useUiStore((state) => state.verdict);
  const type = useUiStore((state) => state.type);
  const ageFilter = useUiStore((state) => state.ageFilter);
  const hidden = useUiStore((state) => state.hiddenDeletePaths);
  const browsing = useUiStore((state) => state.browseStack.length > 0);

  const visible = useMemo(
    () => visibleItems(items, { verdict, type, ageFilter }, hidden),
    [items, verdict, type, ageFilter, hidden],
  );
  const rows = useMemo(() => rowsOfItems(visible), [visible]);

  // Before the screen is painted, so that a key pressed right after sees these rows.
  useLayoutEffect(() => {
    if (browsing) return;
    selectionController.setItems(rows);
    return () => selectionController.clearItems();
  }, [rows, browsing]);

  if (items.length === 0 && collecting) return <CollectingState />;
  if (visible.length === 0) {
    return (
      <div className="item-empty muted">
        {items.length === 0 ? "No reclaimable items." : "No items match these filters."}
      </div>
    );
  }
  return <ItemTable items={visible} rows={rows} owner={!browsing} />;
}

function CollectingState() {
  const category = useScanStore((state) =>
    state.status === "scanning" && state.progress ? state.progress.category : null,
  );
  return (
    <div className="item-empty item-collecting">
      <LoaderCircle size={22} className="spin" aria-hidden="true" />
      <span>Collecting data</span>
      {category !== null && <span className="muted">{category}</span>}
    </div>
  );
}

const SelectAllBox = memo(function SelectAllBox() {
  // Read so that the box follows the rows and the queue; the answers are the selection's.
  useSelection((state) => state.items);
  useUiStore((state) => state.pendingDeletes);
  const all = selectionController.allDeletableSelected();
  const some = selectionController.someDeletableSelected();
  return (
    <label className="item-table-select-all">
      <UiCheckbox
        id="select-all-visible"
        aria-label="Select all visible items for delete"
        checked={all ? true : some ? "indeterminate" : false}
        disabled={selectionController.deletableItems().length === 0}
        onCheckedChange={() => selectionController.toggleSelectAll()}
      />
    </label>
  );
});

/** The scroll region the list sits in: the window's list region, else its parent. */
function scrollParentOf(element: HTMLElement | null): HTMLElement | null {
  return element?.closest<HTMLElement>(".popover-list") ?? element?.parentElement ?? null;
}

type OffsetReport = (offset: number, isScrolling: boolean) => void;

/**
 * The virtualizer's offset observer for a region that a detail view hides: hidden, the region has
 * no layout and reads 0, so nothing it reads then is reported (the library's timer that ends a
 * scroll would take that 0 for the place, and draw the rows at the top of a list scrolled far
 * down); shown again, the engine gives it back its place without a scroll event, so `reportShown`
 * reports the place it shows at.
 */
function shownOffsetObserver() {
  let reportShown: (() => void) | null = null;
  const observe = (instance: Virtualizer<HTMLElement, Element>, report: OffsetReport) => {
    const region = instance.scrollElement;
    if (region === null) return undefined;
    const shown = () => region.clientHeight > 0;
    reportShown = () => {
      if (shown()) report(region.scrollTop, false);
    };
    const stop = observeElementOffset(instance, (offset, isScrolling) => {
      if (shown()) report(offset, isScrolling);
    });
    return () => {
      reportShown = null;
      stop?.();
    };
  };
  return { observe, reportShown: () => reportShown?.() };
}

/** `owner`: the table's rows are the selection's (no detail view is open). */
function ItemTable({ items, rows, owner }: { items: ScanItem[]; rows: SelectionRow[]; owner: boolean }) {
  const listRef = useRef<HTMLDivElement>(null);
  const headRef = useRef<HTMLDivElement>(null);
  const bodyRef = useRef<HTMLDivElement>(null);
  const [scrollMargin, setScrollMargin] = useState(0);
  const [rowHeight, setRowHeight] = useState(estimatedRowHeight);
  const rowKey = useCallback((index: number) => rows[index].key, [rows]);
  const [offsets] = useState(shownOffsetObserver);

  // Only the rows near the viewport are drawn; the selection still holds every row.
  const { virtualizer, drawn, before, after } = useRowWindow({
    count: items.length,
    getScrollElement: () => scrollParentOf(listRef.current),
    estimateSize: () => rowHeight,
    scrollMargin,
    getItemKey: rowKey,
    observeElementOffset: offsets.observe,
  });

  // Where the rows start inside the scroll region (below the list's top space and its header),
  // and the height of a row: every row is one line, so one measured row stands for all.
  useLayoutEffect(() => {
    const measure = () => {
      const scroller = scrollParentOf(listRef.current);
      const body = bodyRef.current;
      // A hidden region (a detail view is open) has no layout to measure: keep the last figures.
      if (!scroller || !body || scroller.clientHeight === 0) return;
      const top = body.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
      setScrollMargin((previous) => (Math.abs(top - previous) >= 0.5 ? top : previous));
      const height = (body.firstElementChild as HTMLElement | null)?.offsetHeight ?? 0;
      if (height > 0) setRowHeight(height);
    };
    measure();
    const observer = new ResizeObserver(measure);
    if (headRef.current) observer.observe(headRef.current);
    return () => observer.disconnect();
  }, []);

  useLayoutEffect(() => virtualizer.measure(), [virtualizer, rowHeight]);

  useLayoutEffect(() => keepRowInView(scrollParentOf(listRef.current)), []);

  // The region shows again as the detail view closes: the rows are drawn where it is scrolled to.
  useLayoutEffect(() => {
    if (owner) offsets.reportShown();
  }, [owner, offsets]);

  useEffect(
    () =>
      selectionController.setRevealer((key) => {
        const index = rows.findIndex((row) => row.key === key);
        if (index < 0) return false;
        // The first row comes with the list's head above it, the last with the region's foot.
        if (index === 0) virtualizer.scrollToOffset(0);
        else if (index === rows.length - 1) virtualizer.scrollToEnd();
        else virtualizer.scrollToIndex(index, { align: "auto" });
        return true;
      }),
    [rows, virtualizer],
  );

  // The selection learns which rows are drawn, so that the list's Tab stop is always one of them.
  const viewTop = virtualizer.scrollOffset ?? 0;
  const shownFirst = drawn.find((virtual) => virtual.start >= viewTop - 0.5) ?? drawn.find((v) => v.end > viewTop);
  const drawnKeys = drawn.map((virtual) => String(virtual.key));
  const firstKey = shownFirst === undefined ? null : String(shownFirst.key);
  useLayoutEffect(() => {
    if (owner) selectionController.setDrawn(rows, drawnKeys, firstKey);
  });
  useLayoutEffect(() => () => selectionController.clearDrawn(rows), [rows]);
  const noRowStop = useSelection((state) => selectionController.tabStopKey(state) === null);

  return (
    // Only some rows are drawn: the count and each row's place tell assistive technology the rest.
    <div
      className="item-list"
      ref={listRef}
      role="grid"
      aria-label="Results"
      aria-multiselectable="true"
      aria-rowcount={items.length + 1}
      // With no row drawn the grid itself is the list's Tab stop, and hands the focus to a row.
      tabIndex={noRowStop ? 0 : undefined}
      onFocus={(event) => {
        if (event.target === event.currentTarget) selectionController.gridFocused();
      }}
    >
      <div className="item-table-head" ref={headRef} role="row" aria-rowindex={1}>
        <OffGridColumnHeader name={selectColumn}>
          <SelectAllBox />
        </OffGridColumnHeader>
        <span role="columnheader">Name</span>
        <span role="columnheader">Type</span>
        <span role="columnheader">Verdict</span>
        <span role="columnheader">Used</span>
        <span role="columnheader" className="item-col-size">
          Size
        </span>
        <OffGridColumnHeader name={actionsColumn} />
      </div>
      <div className="item-table-body" ref={bodyRef} style={{ paddingTop: before, paddingBottom: after }}>
        {drawn.map((virtual) => {
          const item = items[virtual.index];
          return item.category === "Trash" ? (
            <TrashRow key={virtual.key} item={item} rowIndex={virtual.index + 2} />
          ) : (
            <ItemRow key={virtual.key} item={item} rowIndex={virtual.index + 2} />
          );
        })}
      </div>
    </div>
  );
}
