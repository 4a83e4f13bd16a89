// Small records, clean stores and the memory bridge for tests.
import { vi } from "vitest";
import { createMemoryTransport, setTransport, type MemoryTransport } from "../bridge";
import type { ScanItem, ScanSummary } from "../records";
import { selectionController } from "../list/SelectionController";
import { useMaintenanceRuns } from "../maintenance/maintenanceRuns";
import { flushFrame } from "../stores/frame";
import { defaultSettings } from "../stores/settingsStore";
import { useScanStore } from "../stores/scanStore";
import { useSettingsStore } from "../stores/settingsStore";
import { useUiStore } from "../stores/uiStore";

/** A scan item with every key; `id` and `path` default from the name. */
export function scanItem(fields: Partial<ScanItem> & { name?: string } = {}): ScanItem {
  const name = fields.name ?? "item";
  return {
    id: `id-${name}`,
    category: "DevCache",
    name,
    path: `/home/u/${name}`,
    sizeBytes: 1000,
    lastModified: null,
    lastAccessed: null,
    verdict: "Remove",
    description: "",
    relatedApp: null,
    isDeletable: true,
    storeKind: null,
    hasChildren: false,
    cacheKind: null,
    browserKind: null,
    ...fields,
  };
}

export function summary(totalItems: number, totalBytes = totalItems * 1000): ScanSummary {
  return { totalItems, totalBytes, categories: [] };
}

/** Every store and the selection back to their start, the settings to the defaults, nothing waiting for a frame. */
export function resetStores(): void {
  flushFrame();
  useScanStore.setState(useScanStore.getInitialState(), true);
  useUiStore.setState(useUiStore.getInitialState(), true);
  useMaintenanceRuns.setState(useMaintenanceRuns.getInitialState(), true);
  useSettingsStore.setState({ settings: structuredClone(defaultSettings) });
  selectionController.reset();
}

/**
 * Clean stores and a memory bridge that accepts the configuration the settings send and holds no
 * stored results.
 */
export function startWithMemoryBridge(): MemoryTransport {
  resetStores();
  const bridge = createMemoryTransport();
  bridge.reply("save_app_config", null);
  bridge.reply("get_cached_scan", null);
  setTransport(bridge);
  return bridge;
}

/** Puts back the transport and every spied function. */
export function endMemoryBridge(): void {
  setTransport(null);
  vi.restoreAllMocks();
}

/** A promise with the functions that settle it, for a reply the test lets go when it chooses. */
export interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(error: Error): void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<T>((done, fail) => {
    resolve = done;
    reject = fail;
  });
  return { promise, resolve, reject };
}
