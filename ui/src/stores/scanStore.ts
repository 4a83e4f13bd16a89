import { create } from "zustand";
import type { Category, ScanItem, ScanProgress, ScanSummary } from "../records";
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

  setStatus(status: ScanStatus): void;
  /** Replaces the first same item in its place, else appends the item. */
  addItem(item: ScanItem): void;
  setItems(items: ScanItem[]): void;
  /** Replaces the first same item in its place; nothing when there is none. */
  updateItem(item: ScanItem): void;
  /** Drops every item of the category and appends `items` at the end. */
  replaceCategoryItems(category: Category, items: ScanItem[]): void;
  /**
   * Drops every item whose id is in `ids` or, when `paths` is given, whose path is one of them or
   * lies under one (what was inside a deleted folder went with it, as the back end prunes it).
   */
  removeItems(ids: Iterable<string>, paths?: Iterable<string>): void;
  setSummary(summary: ScanSummary | null): void;
  setProgress(progress: ScanProgress | null): void;
  clearProgress(): void;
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
        set({ items: next });
      };
      return {
        status: "idle",
        items: [],
        summary: null,
        progress: null,
        firstCycleDone: false,

        setStatus: (status) => set(status === "complete" ? { status, firstCycleDone: true } : { status }),
        addItem: (item) => {
          const position = index.find(get().items, item);
          if (position >= 0) return replaceAt(position, item);
          const next = editable();
          next.push(item);
          index.appended(next, item);
          set({ items: next });
        },
        setItems: (items) => set({ items }),
        updateItem: (item) => {
          const position = index.find(get().items, item);
          if (position >= 0) replaceAt(position, item);
        },
        replaceCategoryItems: (category, items) => {
          const old = get().items;
          const next = old.filter((item) => item.category !== category);
          for (const item of items) next.push(item);
          index.replacedCategory(old, next, category, items);
          set({ items: next });
        },
        removeItems: (ids, paths) => {
          const idSet = new Set(ids);
          const pathSet = paths === undefined ? null : new Set(paths);
          set({
            items: get().items.filter(
              (item) => !idSet.has(item.id) && !(pathSet !== null && atOrUnderAny(item.path, pathSet)),
            ),
          });
        },
        setSummary: (summary) => set({ summary }),
        setProgress: (progress) => set({ progress }),
        clearProgress: () => set({ progress: null }),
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
