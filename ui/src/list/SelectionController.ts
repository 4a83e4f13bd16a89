// Keyboard focus and the range anchor over whichever rows are on screen: the result list, or the
// open detail view. Queueing goes through the interface's store.
import { useStore } from "zustand";
import { createStore, type StoreApi } from "zustand/vanilla";
import { isMacPlatform } from "../platform";
import { useUiStore } from "../stores";
import { pendingFromRow, type SelectionRow } from "./rows";

export interface SelectionState {
  /** The row last hovered, clicked or reached with the keyboard. */
  focusKey: string | null;
  /** Where the next Shift range starts. */
  anchorKey: string | null;
  /** The rows on screen, in screen order. */
  items: readonly SelectionRow[];
  /** Which of `items` a list that draws only some of its rows has drawn; none: every row. */
  drawn: DrawnRows | null;
}

/** The rows a windowed list has drawn, for the row list they were drawn from. */
export interface DrawnRows {
  rows: readonly SelectionRow[];
  keys: ReadonlySet<string>;
  /** The first row wholly in view, else the first drawn; none when nothing is drawn. */
  first: string | null;
}

/**
 * A windowed list brings one of its rows into view (its first with the list's head, its last at the
 * region's foot); false when the row is not the list's.
 */
export type RowRevealer = (key: string) => boolean;

/**
 * The keys from the earlier of `a` and `b` to the later, both included; only the one that is in
 * the list when the other is not; nothing when neither is.
 */
export function keysBetween(keys: readonly string[], a: string | null, b: string | null): string[] {
  const i = a === null ? -1 : keys.indexOf(a);
  const j = b === null ? -1 : keys.indexOf(b);
  if (i < 0 && j < 0) return [];
  if (i < 0) return [keys[j]];
  if (j < 0) return [keys[i]];
  return keys.slice(Math.min(i, j), Math.max(i, j) + 1);
}

/** Keys typed here belong to the element: text entry, and an open drop-down's list. */
function takesOwnKeys(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  if (target instanceof HTMLInputElement) return !["checkbox", "radio", "button", "submit"].includes(target.type);
  if (target instanceof HTMLElement && target.isContentEditable) return true;
  // An open drop-down is a list, not a select element, yet it moves, chooses and closes with
  // these same keys; they are its own while it has the focus.
  return (
    target.closest(
      '[contenteditable=""], [contenteditable="true"], [contenteditable="plaintext-only"], [role="listbox"]',
    ) !== null
  );
}

// Elements and roles that do something with Space, Enter or the arrows themselves.
const controlTags = new Set(["BUTTON", "A", "INPUT", "SELECT", "TEXTAREA", "SUMMARY", "DETAILS", "AUDIO", "VIDEO"]);
const controlRoles = new Set([
  "button",
  "checkbox",
  "combobox",
  "link",
  "listbox",
  "menu",
  "menubar",
  "menuitem",
  "menuitemcheckbox",
  "menuitemradio",
  "option",
  "radio",
  "radiogroup",
  "scrollbar",
  "searchbox",
  "slider",
  "spinbutton",
  "switch",
  "tab",
  "tablist",
  "textbox",
  "tree",
  "treeitem",
  "dialog",
  "alertdialog",
]);

/**
 * Whether a key pressed on `target` belongs to the list: the target is nothing that takes keys
 * (the page's body, a row, the list or its scroll region), not a control with keys of its own.
 */
function isListTarget(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return true;
  if (target === document.body || target === document.documentElement) return true;
  if (target.hasAttribute("data-focus-key")) return true;
  if (controlTags.has(target.tagName)) return false;
  const role = target.getAttribute("role");
  return role === null || !controlRoles.has(role);
}

function dialogOpen(): boolean {
  return document.querySelector('.confirm-overlay, [role="alertdialog"]') !== null;
}

/** Cmd+A; on other systems the Super key belongs to the desktop, so Ctrl+A as well. */
function isSelectAllChord(event: KeyboardEvent): boolean {
  if (event.key !== "a" && event.key !== "A") return false;
  return event.metaKey || (event.ctrlKey && !isMacPlatform());
}

/** Whether a row's element may take the focus now: nothing else outside its list region holds it. */
function focusMayMoveTo(element: HTMLElement): boolean {
  const active = document.activeElement;
  if (active === null || active === document.body || !active.isConnected) return true;
  return element.closest(".popover-list")?.contains(active) ?? false;
}

/** A detail view's Back button, which sits above the view's rows. */
function isBackButton(target: EventTarget | null): boolean {
  return target instanceof Element && target.classList.contains("browse-back");
}

interface PointerPlace {
  clientX: number;
  clientY: number;
  screenX: number;
  screenY: number;
}

const initialState: SelectionState = { focusKey: null, anchorKey: null, items: [], drawn: null };

/** The page's selection model: focus, anchor and ranges over the rows on screen. */
export class SelectionController {
  readonly store: StoreApi<SelectionState> = createStore<SelectionState>(() => initialState);
  private revealer: RowRevealer | null = null;
  /** The row that gets the keyboard focus once it is drawn. */
  private focusWanted: string | null = null;
  /**
   * The row a key has moved the highlight to and the list is bringing into view: Space acts on
   * it before it shows. Cleared once it takes the focus, or the highlight goes elsewhere.
   */
  private arriving: string | null = null;
  /** Where the pointer was last seen; none before it was, or once it left the page. */
  private pointerAt: PointerPlace | null = null;
  /** The last press was the pointer's, not a key's: a focus that follows comes from a click. */
  private pointerPressed = false;
  private indexed: readonly SelectionRow[] | null = null;
  private positions = new Map<string, number>();
  private deletableOf: readonly SelectionRow[] | null = null;
  private deletable: readonly SelectionRow[] = [];
  private counted: {
    rows: readonly SelectionRow[];
    queue: readonly { key: string }[];
    deletable: number;
    queued: number;
  } | null = null;

  get focusKey(): string | null {
    return this.store.getState().focusKey;
  }

  get anchorKey(): string | null {
    return this.store.getState().anchorKey;
  }

  get items(): readonly SelectionRow[] {
    return this.store.getState().items;
  }

  /** Back to the start: no rows, no focus, no anchor, no revealer. */
  reset(): void {
    this.store.setState(initialState, true);
    this.revealer = null;
    this.focusWanted = null;
    this.arriving = null;
    this.pointerAt = null;
    this.pointerPressed = false;
  }

  /**
   * Replaces the rows. Only when the keys changed (length, or a key at some position) are focus
   * and anchor looked at again, and dropped when their row is gone.
   */
  setItems(rows: readonly SelectionRow[]): void {
    const old = this.items;
    let { focusKey, anchorKey } = this.store.getState();
    const changed = rows.length !== old.length || rows.some((row, i) => row.key !== old[i].key);
    if (changed) {
      const present = (key: string | null) => key !== null && rows.some((row) => row.key === key);
      if (!present(focusKey)) focusKey = null;
      if (!present(anchorKey)) anchorKey = null;
    }
    this.store.setState({ items: rows, focusKey, anchorKey });
  }

  /** Empties the rows; focus and anchor stay. */
  clearItems(): void {
    this.store.setState({ items: [] });
  }

  /**
   * A pointer movement over the page. Only one that changed the pointer's place hovers the row
   * under it: when the list scrolls under a resting pointer (a key moved the highlight), engines
   * send the row that arrives there a movement of their own at the same place, and that row must
   * take neither the highlight nor the focus. They send it only after a movement the page saw,
   * so a first movement counts.
   */
  pointerMoved(event: PointerEvent | MouseEvent): void {
    if ("pointerType" in event && event.pointerType === "touch") return;
    const last = this.pointerAt;
    const { clientX, clientY, screenX, screenY } = event;
    this.pointerAt = { clientX, clientY, screenX, screenY };
    // The window moving under a resting pointer changes only its place in the page.
    const moved =
      last === null ||
      ((clientX !== last.clientX || clientY !== last.clientY) &&
        (screenX !== last.screenX || screenY !== last.screenY));
    if (!moved || !(event.target instanceof Element)) return;
    const row = event.target.closest("[data-focus-key]");
    const key = row?.getAttribute("data-focus-key");
    if (key != null && this.indexOf(key) >= 0) this.hover(key);
  }

  /** The pointer left the page: where it comes back is not a movement from here. */
  pointerLeft(): void {
    this.pointerAt = null;
  }

  /** A press of the pointer (true) or of a key (false): what a focus that follows came from. */
  inputFrom(pointer: boolean): void {
    this.pointerPressed = pointer;
  }

  hover(key: string): void {
    if (this.focusKey === key) return;
    // A focus asked for another row that was never drawn is dropped: it must not come later.
    this.focusWanted = null;
    this.arriving = null;
    this.store.setState({ focusKey: key });
    // While a row holds the keyboard focus, the focus follows the highlight the mouse moves.
    const active = typeof document === "undefined" ? null : document.activeElement;
    if (active instanceof HTMLElement && active.hasAttribute("data-focus-key")) this.focusRow(key);
  }

  pin(key: string): void {
    this.focusWanted = null;
    this.arriving = null;
    this.store.setState({ focusKey: key, anchorKey: key });
  }

  /** One row down (+1) or up (-1); from no focus, down reaches the first row and up the last. */
  move(delta: 1 | -1, extend: boolean): void {
    const items = this.items;
    if (items.length === 0) return;
    let at = this.indexOf(this.focusKey);
    if (at < 0) at = delta > 0 ? -1 : items.length;
    const target = Math.min(Math.max(at + delta, 0), items.length - 1);
    this.applyMove(items[target].key, extend);
  }

  /**
   * A page down (+1) or up (-1): by the rows the list shows less one, so the row at one edge of
   * the view goes to the other, as in a grid; from no focus, like a move by one.
   */
  page(direction: 1 | -1, extend: boolean): void {
    const items = this.items;
    if (items.length === 0) return;
    let at = this.indexOf(this.focusKey);
    if (at < 0) at = direction > 0 ? -1 : items.length;
    const step = at < 0 || at >= items.length ? 1 : Math.max(1, this.rowsShown() - 1);
    const target = Math.min(Math.max(at + direction * step, 0), items.length - 1);
    this.applyMove(items[target].key, extend);
  }

  /** How many rows lie wholly inside the scroll region that holds them; 0 without a layout. */
  private rowsShown(): number {
    const keys = new Set(this.items.map((row) => row.key));
    const drawn = [...document.querySelectorAll<HTMLElement>("[data-focus-key]")].filter((element) =>
      keys.has(element.getAttribute("data-focus-key")!),
    );
    const region = drawn[0]?.closest<HTMLElement>(".popover-list") ?? drawn[0]?.parentElement;
    if (!region) return 0;
    const view = region.getBoundingClientRect();
    let shown = 0;
    for (const element of drawn) {
      const box = element.getBoundingClientRect();
      if (box.height > 0 && box.top >= view.top - 0.5 && box.bottom <= view.bottom + 0.5) shown++;
    }
    return shown;
  }

  jump(to: "start" | "end", extend: boolean): void {
    const items = this.items;
    if (items.length === 0) return;
    this.applyMove(items[to === "start" ? 0 : items.length - 1].key, extend);
  }

  /** Focuses the key; with `extend`, queues the range from the anchor to it. Then shows the row. */
  applyMove(key: string, extend: boolean): void {
    if (extend) {
      let anchor = this.anchorKey;
      if (anchor === null || this.indexOf(anchor) < 0) {
        const focus = this.focusKey;
        anchor = focus !== null && this.indexOf(focus) >= 0 ? focus : key;
      }
      this.store.setState({ focusKey: key, anchorKey: anchor });
      this.applyRange(anchor, key);
    } else {
      this.store.setState({ focusKey: key, anchorKey: key });
    }
    this.bringFocusedRow(key);
  }

  /** Scrolls the highlighted row into view and gives it the focus, now or as soon as it is drawn. */
  private bringFocusedRow(key: string): void {
    this.arriving = key;
    this.scrollFocusIntoView();
    this.focusRow(key);
  }

  /** Queues every deletable row between the two keys; never unqueues. */
  applyRange(from: string | null, to: string | null): void {
    const items = this.items;
    const keys = keysBetween(
      items.map((row) => row.key),
      from,
      to,
    );
    const rows = keys.map((key) => items[this.indexOf(key)]).filter((row) => row.isDeletable);
    useUiStore.getState().queueDeletes(rows.map(pendingFromRow));
  }

  selectRangeTo(key: string): void {
    let anchor = this.anchorKey;
    if (anchor === null) anchor = this.focusKey ?? key;
    this.store.setState({ focusKey: key, anchorKey: anchor });
    this.applyRange(anchor, key);
  }

  onRowClick(row: SelectionRow, shift: boolean): void {
    if (shift) {
      this.selectRangeTo(row.key);
      return;
    }
    this.pin(row.key);
    if (row.isDeletable) useUiStore.getState().togglePending(pendingFromRow(row));
  }

  toggleFocused(): void {
    const row = this.items[this.indexOf(this.focusKey)];
    if (!row?.isDeletable) return;
    this.store.setState({ anchorKey: row.key });
    useUiStore.getState().togglePending(pendingFromRow(row));
  }

  deletableItems(): readonly SelectionRow[] {
    const items = this.items;
    if (items !== this.deletableOf) {
      this.deletable = items.filter((row) => row.isDeletable);
      this.deletableOf = items;
    }
    return this.deletable;
  }

  allDeletableSelected(): boolean {
    const { deletable, queued } = this.queuedCount();
    return deletable > 0 && queued === deletable;
  }

  someDeletableSelected(): boolean {
    return this.queuedCount().queued > 0;
  }

  selectAll(): void {
    useUiStore.getState().queueDeletes(this.deletableItems().map(pendingFromRow));
  }

  deselectAll(): void {
    useUiStore.getState().removePendingKeys(this.deletableItems().map((row) => row.pendingKey));
  }

  toggleSelectAll(): void {
    if (this.deletableItems().length === 0) return;
    if (this.allDeletableSelected()) this.deselectAll();
    else this.selectAll();
  }

  /**
   * The row that takes the list's place in the Tab order, always one that is drawn: the focused
   * row, else the first row in view; none when a windowed list draws no row (its grid is the stop
   * then). `state` is given by selectors, which see a state before the controller's getters do.
   */
  tabStopKey(state: SelectionState = this.store.getState()): string | null {
    const { focusKey, items, drawn } = state;
    const windowed = drawn !== null && drawn.rows === items ? drawn : null;
    if (focusKey !== null && this.indexIn(items, focusKey) >= 0 && (windowed?.keys.has(focusKey) ?? true)) {
      return focusKey;
    }
    return windowed ? windowed.first : (items[0]?.key ?? null);
  }

  /** Whether the rows are a windowed list's, which draws only some of them. */
  private windowed(): boolean {
    const { drawn, items } = this.store.getState();
    return drawn !== null && drawn.rows === items;
  }

  /** A windowed list tells which of the rows it was given it has drawn. */
  setDrawn(rows: readonly SelectionRow[], keys: readonly string[], first: string | null): void {
    const old = this.store.getState().drawn;
    if (
      old?.rows === rows &&
      old.first === first &&
      old.keys.size === keys.length &&
      keys.every((k) => old.keys.has(k))
    ) {
      return;
    }
    this.store.setState({ drawn: { rows, keys: new Set(keys), first } });
  }

  /** The windowed list is gone: every row of the next list counts as drawn. */
  clearDrawn(rows: readonly SelectionRow[]): void {
    if (this.store.getState().drawn?.rows === rows) this.store.setState({ drawn: null });
  }

  /**
   * The keyboard focus entered a row (the row or one of its controls). When Tab reached the
   * list's stop while the highlighted row is not drawn (a filter moved it out of view), the
   * highlight keeps its row and the focus goes there, bringing it into view; otherwise the row
   * the focus sits in is the one the keys act on.
   */
  rowFocused(key: string): void {
    const focusKey = this.focusKey;
    if (focusKey === key) return;
    if (!this.pointerPressed && focusKey !== null && this.indexOf(focusKey) >= 0 && !this.rowElement(focusKey)) {
      this.bringFocusedRow(focusKey);
      return;
    }
    this.hover(key);
  }

  /** The grid itself took the focus (its Tab stop while no row is drawn): a row takes it on. */
  gridFocused(): void {
    if (this.pointerPressed) return;
    const items = this.items;
    const focusKey = this.focusKey;
    const key = focusKey !== null && this.indexOf(focusKey) >= 0 ? focusKey : items[0]?.key;
    if (key === undefined) return;
    if (key !== focusKey) this.store.setState({ focusKey: key });
    this.bringFocusedRow(key);
  }

  /**
   * A drawn row goes (a windowed list scrolled it away, or the list changed) while the focus is
   * in it: the focus stays in the list's region rather than falling to the page's body, and the
   * highlighted row takes it back when it is drawn again. The region takes it only once React has
   * swapped the rows, and not when a row drawn meanwhile took it: the row goes mid-swap, and a
   * focus call then lays the page out with some old rows gone and the new ones not there yet,
   * which cuts a region scrolled to its foot short (or has the engine move it to keep a row in
   * place); the list would follow it away from the row the keys sent it to.
   */
  rowLeaving(key: string, element: HTMLElement): void {
    if (!element.contains(document.activeElement)) return;
    if (this.focusWanted === null && key === this.focusKey) this.focusWanted = key;
    const region = element.closest<HTMLElement>(".popover-list");
    if (region === null) return;
    queueMicrotask(() => {
      const active = document.activeElement;
      if (region.isConnected && (active === null || active === document.body)) region.focus({ preventScroll: true });
    });
  }

  /**
   * Gives the keyboard focus to the row with the key (the highlight and the focus are one): at
   * once when it is drawn, else as soon as a list draws it.
   */
  focusRow(key: string): boolean {
    this.focusWanted = key;
    const element = this.rowElement(key);
    if (element) this.claimFocus(key, element);
    return element !== null;
  }

  /** The row whose Detail button opened the view now opening; read once by whoever moves the focus. */
  openedFrom: string | null = null;

  /**
   * A drawn row offers its element; it takes the focus when the focus was asked for it. `drawnLater`:
   * the row was drawn after the ask; by then the user may have moved the focus elsewhere, which
   * keeps it.
   */
  claimFocus(key: string, element: HTMLElement, drawnLater = false): void {
    if (this.focusWanted !== key) return;
    this.focusWanted = null;
    if (this.arriving === key) this.arriving = null;
    if (drawnLater && !focusMayMoveTo(element)) return;
    if (document.activeElement !== element) element.focus({ preventScroll: true });
  }

  /** Opens the focused row's detail view through its Detail button; false when it has none. */
  openFocused(): boolean {
    const key = this.focusKey;
    const button = key === null ? null : this.rowElement(key)?.querySelector<HTMLButtonElement>(".item-open");
    if (!button || button.disabled) return false;
    button.click();
    return true;
  }

  private rowElement(key: string): HTMLElement | null {
    if (typeof document === "undefined") return null;
    for (const element of document.querySelectorAll<HTMLElement>("[data-focus-key]")) {
      if (element.getAttribute("data-focus-key") === key) return element;
    }
    return null;
  }

  /**
   * Scrolls the focused row into view by the least amount; a windowed list's first and last rows
   * with the list's head and foot, as a row it has not drawn is brought in by the list.
   */
  scrollFocusIntoView(): void {
    const key = this.focusKey;
    if (key === null || typeof document === "undefined") return;
    const items = this.items;
    const edge = key === items[0]?.key || key === items[items.length - 1]?.key;
    const element = this.rowElement(key);
    if ((edge || element === null) && this.revealer?.(key)) return;
    element?.scrollIntoView({ block: "nearest", inline: "nearest" });
  }

  /**
   * Whether the row with the key is drawn and wholly inside what shows of it: its list region and
   * every scrolling part of the region around it.
   */
  private rowShown(key: string): boolean {
    const element = this.rowElement(key);
    // Not drawn by a windowed list, it is out of view; a list that draws every row but has none
    // here has no layout to go by.
    if (element === null) return !this.windowed();
    const box = element.getBoundingClientRect();
    const region = element.closest(".popover-list");
    for (let clip = element.parentElement; clip !== null; clip = clip.parentElement) {
      if (clip !== region && getComputedStyle(clip).overflowY === "visible") continue;
      const view = clip.getBoundingClientRect();
      if (box.top < view.top - 0.5 || box.bottom > view.bottom + 0.5) return false;
      if (clip === region) break;
    }
    return true;
  }

  /**
   * The list region got `by` pixels shorter: the highlighted row that showed wholly before and
   * hangs below it by no more than that is scrolled back into view.
   */
  regionShrank(region: HTMLElement, by: number): void {
    const key = this.focusKey;
    const element = key === null ? null : this.rowElement(key);
    if (element === null || !region.contains(element)) return;
    const view = region.getBoundingClientRect();
    const box = element.getBoundingClientRect();
    if (box.top >= view.top - 0.5 && box.bottom > view.bottom + 0.5 && box.bottom <= view.bottom + by + 0.5) {
      element.scrollIntoView({ block: "nearest", inline: "nearest" });
    }
  }

  /**
   * Lets a list that draws only the rows near its viewport bring an undrawn row into view;
   * returns the function that takes it back.
   */
  setRevealer(revealer: RowRevealer): () => void {
    this.revealer = revealer;
    return () => {
      if (this.revealer === revealer) this.revealer = null;
    };
  }

  /** Handles a key press of the window before any element sees it; true when it was consumed. */
  handleKey(event: KeyboardEvent): boolean {
    this.pointerPressed = false;
    if (takesOwnKeys(event.target)) return false;
    const ui = useUiStore.getState();
    const busy = dialogOpen() || ui.isDeleting();
    if (event.key === "Escape") {
      if (busy || ui.pendingDeletes.length === 0) return false;
      event.preventDefault();
      ui.clearPending();
      return true;
    }
    if (busy) return false;
    if (isSelectAllChord(event)) {
      if (!this.items.some((row) => row.isDeletable)) return false;
      event.preventDefault();
      event.stopPropagation();
      this.selectAll();
      return true;
    }
    // Back sits above a detail view's rows: ArrowLeft goes back, as from a row, and ArrowDown
    // enters the rows at the first.
    if (isBackButton(event.target) && !event.shiftKey && !event.altKey && !event.ctrlKey && !event.metaKey) {
      if (event.key === "ArrowLeft" && ui.browseStack.length > 0) {
        event.preventDefault();
        ui.popBrowse();
        return true;
      }
      if (event.key === "ArrowDown" && this.items.length > 0) {
        event.preventDefault();
        this.jump("start", false);
        return true;
      }
    }
    // What is left acts on the list's rows; on a control the control's own action runs instead.
    if (!isListTarget(event.target)) return false;
    // The row that holds the keyboard focus is the one the keys act on, unless the focus is on
    // its way to a row not drawn yet (a key moved the highlight far): the keys go on from there.
    const target = event.target instanceof Element ? event.target.getAttribute("data-focus-key") : null;
    if (target !== null && target !== this.focusKey && this.focusWanted === null) {
      this.store.setState({ focusKey: target });
    }
    if (event.key === " " || event.code === "Space") {
      const key = this.focusKey;
      if (key === null) return false;
      event.preventDefault();
      event.stopPropagation();
      // Space picks only a row the user sees, or one a key is bringing into view: one scrolled out
      // of view is brought back instead.
      if (this.arriving === key || this.rowShown(key)) {
        this.toggleFocused();
        this.focusRow(key);
      } else {
        this.bringFocusedRow(key);
      }
      return true;
    }
    // Back out of a detail view, as ArrowRight went in; also from one with no rows.
    if (event.key === "ArrowLeft" && !event.shiftKey && ui.browseStack.length > 0) {
      event.preventDefault();
      ui.popBrowse();
      return true;
    }
    if (this.items.length === 0) return false;
    switch (event.key) {
      case "ArrowDown":
      case "ArrowUp":
        event.preventDefault();
        this.move(event.key === "ArrowDown" ? 1 : -1, event.shiftKey);
        return true;
      case "Home":
      case "End":
        event.preventDefault();
        this.jump(event.key === "Home" ? "start" : "end", event.shiftKey);
        return true;
      // The list's own paging, not the region's scrolling: that would scroll the focused row out
      // of a windowed list and drop the focus with it.
      case "PageDown":
      case "PageUp":
        event.preventDefault();
        this.page(event.key === "PageDown" ? 1 : -1, event.shiftKey);
        return true;
      case "ArrowRight":
        if (event.shiftKey || !this.openFocused()) return false;
        event.preventDefault();
        return true;
      default:
        return false;
    }
  }

  private indexOf(key: string | null): number {
    if (key === null) return -1;
    return this.indexIn(this.items, key);
  }

  private indexIn(items: readonly SelectionRow[], key: string): number {
    if (items !== this.indexed) {
      this.positions = new Map();
      // The first row with a key wins, as a search from the top would find it.
      for (let i = items.length - 1; i >= 0; i--) this.positions.set(items[i].key, i);
      this.indexed = items;
    }
    return this.positions.get(key) ?? -1;
  }

  // How many deletable rows are queued, worked out once per row list and queue: the select-all
  // box asks on every redraw, and the lists run to thousands.
  private queuedCount(): { deletable: number; queued: number } {
    const deletable = this.deletableItems();
    const queue = useUiStore.getState().pendingDeletes;
    if (this.counted?.rows !== deletable || this.counted.queue !== queue) {
      const keys = queuedKeySet(queue);
      let queued = 0;
      for (const row of deletable) if (keys.has(row.pendingKey)) queued++;
      this.counted = { rows: deletable, queue, deletable: deletable.length, queued };
    }
    return this.counted;
  }
}

const queuedSets = new WeakMap<readonly { key: string }[], ReadonlySet<string>>();

/** The keys of a delete queue, as a set worked out once per queue. */
export function queuedKeySet(queue: readonly { key: string }[]): ReadonlySet<string> {
  let keys = queuedSets.get(queue);
  if (keys === undefined) {
    keys = new Set(queue.map((entry) => entry.key));
    queuedSets.set(queue, keys);
  }
  return keys;
}

/** The page's one selection, created empty when the script starts. */
export const selectionController = new SelectionController();

/** A view's reading of the selection; it re-renders when the selected value changes. */
export function useSelection<T>(selector: (state: SelectionState) => T): T {
  return useStore(selectionController.store, selector);
}

/** Whether the queue holds the key; a row re-renders only when its own answer changes. */
export function useIsQueued(key: string): boolean {
  return useUiStore((state) => queuedKeySet(state.pendingDeletes).has(key));
}
