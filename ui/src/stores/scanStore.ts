import { create } from "zustand";
import type { CachedScan, Category, ScanItem, ScanProgress, ScanSummary } from "../records";
import { frameBatched, inFrame } from "./frame";
import { ItemIndex } from "./itemIndex";
import { atOrUnderAny } from "./pathTree";

export type ScanStatus = "idle" | "scanning" | "complete";

/** The current results and the state of the back end's scanning. */
export interface ScanStore {
  status: ScanStatus;
  /** The current results, in arrival order. */
  items: ScanItem[];
  summary: ScanSummary | null;
  /** The latest progress of the running scan. */
  progress: ScanProgress | null;
  /** Set the first time `status` becomes "complete"; never cleared. */
  firstCycleDone: boolean;
  /**
   * The categories a scan has emptied and not merged again yet: their items are on their way,
   * and one missing meanwhile has not gone. Each says whether the merge that empties the
   * category as its scan begins is still to come.
   */
  unsettled: ReadonlyMap<Category, boolean>;

  setStatus(status: ScanStatus): void;
  /** Replaces the first same item in its place, else appends the item. */
  addItem(item: ScanItem): void;
  setItems(items: ScanItem[]): void;
  /** Replaces the first same item in its place; nothing when there is none. */
  updateItem(item: ScanItem): void;
  /** Drops every item of the category and appends `items` at the end. */
  replaceCategoryItems(category: Category, items: ScanItem[]): void;
  /** A scan of the category begins: its items go, and it is unsettled until the scan's merge. */
  beginCategoryScan(category: Category): void;
  /**
   * A merge of the category: its items become `items`. The back end empties a category once more
   * as its scan begins, so only the second merge after `beginCategoryScan` settles it.
   */
  mergeCategory(category: Category, items: ScanItem[]): void;
  /** No category is being scanned any more (a drain ended, failed, or another began). */
  settleCategories(): void;
  /**
   * Drops every item whose id is in `ids` or, when `paths` is given, whose path is one of them or
   * lies under one (what was inside a deleted folder went with it, as the back end prunes it).
   */
  removeItems(ids: Iterable<string>, paths?: Iterable<string>): void;
  setSummary(summary: ScanSummary | null): void;
  setProgress(progress: ScanProgress | null): void;
  clearProgress(): void;
  /** Where the results stand now, for `applyCached`: later changes are told apart from earlier ones. */
  changeMark(): number;
  /**
   * Lays the back end's results, taken after `mark`, over the store's: a category that no change
   * has reached since the mark takes the reply's items, one that a change has reached (an event
   * that crossed the reply, a deletion's prune) keeps its own; likewise the summary. Whichever
   * comes first, a reply and the events around it then never hide what the other brought.
   * Returns whether the reply's summary was taken.
   */
  applyCached(cached: CachedScan, mark: number): boolean;
}

/** Two scan items are the same item when they share the category and the id or the path. */
export function isSameItem(a: ScanItem, b: ScanItem): boolean {
  return a.category === b.category && (a.id === b.id || a.path === b.path);
}

const index = new ItemIndex();

// Copying the list for every one of a scan's thousands of items would cost more than everything
// else together. Inside a frame, events change one copy in place; when the frame is shown, the
// views get a fresh copy, so a view that read the list mid-frame still sees it change.
let working: ScanItem[] | null = null;

// When each category's items, and the summary, last changed, on one running count. Only ever
// compared with a mark taken from the same count, so it never needs to start again.
let changes = 0;
let everyCategoryChanged = 0;
const categoryChanged = new Map<Category, number>();
let summaryChanged = 0;

/** The first of the store's results that is the same item as `keys` (`isSameItem`), if any. */
export function findSameItem(keys: Pick<ScanItem, "category" | "id" | "path">): ScanItem | undefined {
  const items = useScanStore.getState().items;
  const position = index.find(items, keys);
  return position >= 0 ? items[position] : undefined;
}

function changed(category: Category): void {
  categoryChanged.set(category, ++changes);
}

function changedSince(category: Category, mark: number): boolean {
  return Math.max(everyCategoryChanged, categoryChanged.get(category) ?? 0) > mark;
}

export const useScanStore = create<ScanStore>()(
  frameBatched(
    (set, get) => {
      const editable = (): ScanItem[] => {
        const items = get().items;
        if (items === working && inFrame()) return items;
        const copy = items.slice();
        index.copied(items, copy);
        working = inFrame() ? copy : null;
        return copy;
      };
      const replaceAt = (position: number, item: ScanItem) => {
        const next = editable();
        const old = next[position];
        next[position] = item;
        index.replaced(next, position, old, item);
        changed(item.category);
        set({ items: next });
      };
      return {
        status: "idle",
        items: [],
        summary: null,
        progress: null,
        firstCycleDone: false,
        unsettled: new Map(),

        setStatus: (status) => set(status === "complete" ? { status, firstCycleDone: true } : { status }),
        addItem: (item) => {
          const position = index.find(get().items, item);
          if (position >= 0) return replaceAt(position, item);
          const next = editable();
          next.push(item);
          index.appended(next, item);
          changed(item.category);
          set({ items: next });
        },
        setItems: (items) => {
          everyCategoryChanged = ++changes;
          set({ items });
        },
        updateItem: (item) => {
          const position = index.find(get().items, item);
          if (position >= 0) replaceAt(position, item);
        },
        replaceCategoryItems: (category, items) => {
          const old = get().items;
          const next = old.filter((item) => item.category !== category);
          for (const item of items) next.push(item);
          index.replacedCategory(old, next, category, items);
          changed(category);
          set({ items: next });
        },
        beginCategoryScan: (category) => {
          get().replaceCategoryItems(category, []);
          set({ unsettled: new Map(get().unsettled).set(category, true) });
        },
        mergeCategory: (category, items) => {
          get().replaceCategoryItems(category, items);
          const unsettled = get().unsettled;
          const emptying = unsettled.get(category);
          if (emptying === undefined) return;
          const next = new Map(unsettled);
          if (emptying) next.set(category, false);
          else next.delete(category);
          set({ unsettled: next });
        },
        settleCategories: () => {
          if (get().unsettled.size > 0) set({ unsettled: new Map() });
        },
        removeItems: (ids, paths) => {
          const idSet = new Set(ids);
          const pathSet = paths === undefined ? null : new Set(paths);
          set({
            items: get().items.filter((item) => {
              const keep = !idSet.has(item.id) && !(pathSet !== null && atOrUnderAny(item.path, pathSet));
              if (!keep) changed(item.category);
              return keep;
            }),
          });
        },
        setSummary: (summary) => {
          summaryChanged = ++changes;
          set({ summary });
        },
        setProgress: (progress) => set({ progress }),
        clearProgress: () => set({ progress: null }),
        changeMark: () => changes,
        applyCached: (cached, mark) => {
          const items = cached.items.filter((item) => !changedSince(item.category, mark));
          for (const item of get().items) if (changedSince(item.category, mark)) items.push(item);
          const takeSummary = summaryChanged <= mark;
          everyCategoryChanged = ++changes;
          if (takeSummary) summaryChanged = changes;
          set(takeSummary ? { items, summary: cached.summary } : { items });
          return takeSummary;
        },
      };
    },
    () => {
      const items = useScanStore.getState().items;
      if (items !== working) return;
      working = null;
      const shown = items.slice();
      index.copied(items, shown);
      useScanStore.setState({ items: shown });
    },
  ),
);
