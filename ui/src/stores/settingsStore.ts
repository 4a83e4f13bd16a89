import { create } from "zustand";
import type { Category } from "../records";
import { pushAppConfig } from "./appConfig";
import { categoryOrder, normalizeCategories } from "./categories";
import { frameBatched } from "./frame";

/** The interface's settings, kept in local storage; keys in this order. */
export interface UserSettings {
  appUnusedThresholdDays: number;
  /** Megabytes of 1,048,576 bytes. */
  largeFileThresholdMB: number;
  defaultDeleteMode: "trash";
  searchPaths: string[];
  excludePaths: string[];
  enabledCategories: Category[];
  dryRun: boolean;
  /** When the results last changed, in Unix seconds (may carry a fraction), or null. */
  lastScanAt: number | null;
  permissionDismissed: boolean;
  autoScanEnabled: boolean;
}

export const defaultSettings: Readonly<UserSettings> = Object.freeze({
  appUnusedThresholdDays: 180,
  largeFileThresholdMB: 500,
  defaultDeleteMode: "trash",
  searchPaths: ["~"],
  excludePaths: [],
  enabledCategories: [...categoryOrder],
  dryRun: false,
  lastScanAt: null,
  permissionDismissed: false,
  autoScanEnabled: true,
});

export const settingsStorageKey = "brindle-settings-v2";
/** Read, newest first, only when the current key is absent; never written or removed. */
export const legacySettingsKeys = ["ambervale-settings-v2", "ambervale-settings-v1"] as const;
/** The search paths older versions stored by default; they now mean the whole home. */
export const oldDefaultSearchPaths = ["~/Developer", "~/Projects", "~/Desktop", "~/Documents"] as const;

/** What the settings need of local storage. */
export type SettingsStorage = Pick<Storage, "getItem" | "setItem">;

/** The web view's local storage, or null where there is none. */
export function browserStorage(): SettingsStorage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    // A page denied its storage throws on the first touch.
    return null;
  }
}

function copyOfDefaults(): UserSettings {
  return structuredClone(defaultSettings) as UserSettings;
}

function storedText(storage: SettingsStorage): { text: string | null; legacy: boolean } {
  const current = storage.getItem(settingsStorageKey);
  if (current !== null) return { text: current, legacy: false };
  for (const key of legacySettingsKeys) {
    const text = storage.getItem(key);
    if (text) return { text, legacy: true };
  }
  return { text: null, legacy: false };
}

const sameList = (a: readonly string[], b: readonly string[]) =>
  a.length === b.length && a.every((value, i) => value === b[i]);

/**
 * The settings from local storage, repaired: older category lists gain the categories added since,
 * the old default search paths become the home, category names become canonical. Anything that
 * cannot be read gives the defaults. Writes nothing.
 */
export function loadSettings(storage: SettingsStorage | null = browserStorage()): UserSettings {
  try {
    if (!storage) return copyOfDefaults();
    const { text, legacy } = storedText(storage);
    if (!text) return copyOfDefaults();
    const stored: unknown = JSON.parse(text);
    if (typeof stored !== "object" || stored === null || Array.isArray(stored)) return copyOfDefaults();
    const settings = { ...copyOfDefaults(), ...stored } as UserSettings;
    if (Object.hasOwn(stored, "enabledCategories")) {
      let list: string[] = settings.enabledCategories;
      if (!Array.isArray(list)) return copyOfDefaults();
      if (legacy && !list.includes("DevStores")) list = [...list, "DevStores"];
      for (const added of ["Downloads", "Trash"]) if (!list.includes(added)) list = [...list, added];
      settings.enabledCategories = list as Category[];
    }
    const paths = settings.searchPaths;
    if (Array.isArray(paths) && (paths.length === 0 || sameList(paths, oldDefaultSearchPaths))) {
      settings.searchPaths = ["~"];
    }
    settings.enabledCategories = normalizeCategories(settings.enabledCategories);
    return settings;
  } catch {
    return copyOfDefaults();
  }
}

/** Writes the settings under the current key; a refused write is logged and the page goes on. */
export function saveSettings(settings: UserSettings, storage: SettingsStorage | null = browserStorage()): void {
  if (!storage) return;
  try {
    storage.setItem(settingsStorageKey, JSON.stringify(settings));
  } catch (e) {
    console.error("settings could not be stored:", e);
  }
}

export interface SettingsStore {
  settings: UserSettings;

  /** Lays `partial` over the settings, stores them, sends them to the back end, then tells the views. */
  patch(partial: Partial<UserSettings>): void;
  setAppUnusedThresholdDays(days: number): void;
  setLargeFileThresholdMB(megabytes: number): void;
  setDefaultDeleteMode(mode: "trash"): void;
  setSearchPaths(paths: string[]): void;
  setExcludePaths(paths: string[]): void;
  setDryRun(on: boolean): void;
  setLastScanAt(t: number | null): void;
  setPermissionDismissed(on: boolean): void;
  setAutoScanEnabled(on: boolean): void;
  /** Adds or removes the category; the list stays canonical. */
  toggleCategory(category: Category, on: boolean): void;
}

export const useSettingsStore = create<SettingsStore>()(
  frameBatched((set, get) => {
    const patch = (partial: Partial<UserSettings>) => {
      const settings = { ...get().settings, ...partial };
      saveSettings(settings);
      void pushAppConfig(settings);
      set({ settings });
    };
    return {
      settings: loadSettings(),
      patch,
      setAppUnusedThresholdDays: (appUnusedThresholdDays) => patch({ appUnusedThresholdDays }),
      setLargeFileThresholdMB: (largeFileThresholdMB) => patch({ largeFileThresholdMB }),
      setDefaultDeleteMode: (defaultDeleteMode) => patch({ defaultDeleteMode }),
      setSearchPaths: (searchPaths) => patch({ searchPaths }),
      setExcludePaths: (excludePaths) => patch({ excludePaths }),
      setDryRun: (dryRun) => patch({ dryRun }),
      setLastScanAt: (lastScanAt) => patch({ lastScanAt }),
      setPermissionDismissed: (permissionDismissed) => patch({ permissionDismissed }),
      setAutoScanEnabled: (autoScanEnabled) => patch({ autoScanEnabled }),
      toggleCategory: (category, on) => {
        const current = get().settings.enabledCategories;
        const next = on ? [...current, category] : current.filter((c) => c !== category);
        patch({ enabledCategories: normalizeCategories(next) });
      },
    };
  }),
);

/** The settings, or the part `selector` picks; re-renders when that changes after a patch. */
export function useSettings(): UserSettings;
export function useSettings<T>(selector: (settings: UserSettings) => T): T;
export function useSettings<T>(selector?: (settings: UserSettings) => T): T | UserSettings {
  return useSettingsStore((state) => (selector ? selector(state.settings) : state.settings));
}
