import { useEffect } from "react";
import { listen, type Unsubscribe } from "../bridge";
import { nowSeconds } from "../format/format";
import type {
  Category,
  CategoryMerged,
  DeleteProgress,
  FolderListingUpdated,
  ScanItem,
  ScanProgress,
  ScanSummary,
  StoreInventoryUpdated,
} from "../records";
import { hydrateFromCachedScan } from "./cachedScanHydration";
import { applyInFrame } from "./frame";
import { useScanStore } from "./scanStore";
import { useSettingsStore } from "./settingsStore";
import { useUiStore } from "./uiStore";

type Handler = (payload: never) => void;

const scan = () => useScanStore.getState();
const ui = () => useUiStore.getState();
const settings = () => useSettingsStore.getState();

/** Each back-end event the stores follow and what it does to them, in subscription order. */
export const scanEventHandlers: ReadonlyArray<readonly [string, Handler]> = [
  [
    "auto_scan_started",
    () => {
      // A deletion's bar owns the header while it runs.
      scan().settleCategories();
      if (ui().isDeleting()) return;
      scan().clearProgress();
      scan().setStatus("scanning");
    },
  ],
  ["category_scan_started", (category: Category) => scan().beginCategoryScan(category)],
  ["scan_item_found", (item: ScanItem) => scan().addItem(item)],
  ["scan_progress", (progress: ScanProgress) => scan().setProgress(progress)],
  ["delete_progress", (progress: DeleteProgress) => ui().applyDeleteProgress(progress)],
  [
    "scan_merged",
    (merged: CategoryMerged) => {
      scan().mergeCategory(merged.category, merged.items);
      scan().setSummary(merged.summary);
      settings().setLastScanAt(nowSeconds());
    },
  ],
  [
    "scan_complete",
    (summary: ScanSummary) => {
      scan().settleCategories();
      scan().setSummary(summary);
      scan().setStatus("complete");
      scan().setProgress(null);
      settings().setLastScanAt(nowSeconds());
    },
  ],
  [
    "scan_failed",
    () => {
      scan().settleCategories();
      scan().setStatus("complete");
      scan().setProgress(null);
    },
  ],
  ["store_inventory_updated", (update: StoreInventoryUpdated) => ui().applyStoreInventory(update.path, update.result)],
  ["folder_listing_updated", (update: FolderListingUpdated) => ui().applyFolderListing(update.path, update.listing)],
];

/** Subscriptions being made: `ready` settles once all are in place; `unsubscribe` ends them all. */
export interface ScanEventSubscriptions {
  ready: Promise<void>;
  unsubscribe: Unsubscribe;
}

/**
 * Subscribes the stores to the back end's events, one subscription per event, all asked for at
 * once. `unsubscribe` removes every one, those still being made included.
 */
export function subscribeScanEvents(): ScanEventSubscriptions {
  let active = true;
  const unsubscribes: Unsubscribe[] = [];
  const subscribe = async ([name, handle]: readonly [string, Handler]) => {
    let unsubscribe: Unsubscribe;
    try {
      unsubscribe = await listen(name, (payload) => applyInFrame(() => handle(payload as never)));
    } catch (e) {
      console.error(`subscribing to ${name} failed:`, e);
      return;
    }
    if (active) unsubscribes.push(unsubscribe);
    else unsubscribe();
  };
  return {
    ready: Promise.all(scanEventHandlers.map(subscribe)).then(() => {}),
    unsubscribe: () => {
      active = false;
      for (const unsubscribe of unsubscribes.splice(0)) unsubscribe();
    },
  };
}

/**
 * Keeps the stores following the back end while the component is mounted: subscribes to its
 * events and, once every subscription is in place, shows its results when the store held none at
 * mount. Asked in that order, nothing the back end sends is lost for the list: what came before
 * the subscriptions is in the reply, what comes after arrives as events.
 */
export function useScanEvents(): void {
  useEffect(() => {
    const start = useScanStore.getState();
    const empty = start.summary === null && start.items.length === 0;
    const subscriptions = subscribeScanEvents();
    let active = true;
    if (empty) {
      void subscriptions.ready.then(() => {
        if (active) return hydrateFromCachedScan(() => active);
      });
    }
    return () => {
      active = false;
      subscriptions.unsubscribe();
    };
  }, []);
}
