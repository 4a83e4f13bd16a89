// @vitest-environment jsdom
import { act, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { MemoryTransport } from "../bridge";
import { endMemoryBridge, startWithMemoryBridge } from "../test/fixtures";
import { categoryOrder } from "./categories";
import {
  defaultSettings,
  loadSettings,
  settingsStorageKey,
  useSettings,
  useSettingsStore,
  type SettingsStorage,
} from "./settingsStore";

function storageOf(entries: Record<string, string>): SettingsStorage {
  const map = new Map(Object.entries(entries));
  return { getItem: (key) => map.get(key) ?? null, setItem: (key, value) => void map.set(key, value) };
}

const json = (value: unknown) => JSON.stringify(value);
const legacyV1 = "ambervale-settings-v1";
const legacyV2 = "ambervale-settings-v2";

describe("loadSettings", () => {
  it.each<[string, Record<string, string>, string[]]>([
    [
      "a legacy list gains DevStores, Downloads and Trash",
      { [legacyV1]: json({ enabledCategories: ["NodeModules", "Dotfiles"] }) },
      ["Dotfiles", "DevStores", "DevCache", "Downloads", "Trash"],
    ],
    [
      "the current key's list gains Downloads and Trash only",
      { [settingsStorageKey]: json({ enabledCategories: ["NodeModules", "Dotfiles"] }) },
      ["Dotfiles", "DevCache", "Downloads", "Trash"],
    ],
    [
      "unknown names go, the order becomes canonical",
      { [settingsStorageKey]: json({ enabledCategories: ["Trash", "Nope", "Browser", "Downloads"] }) },
      ["Browser", "Downloads", "Trash"],
    ],
    [
      "the newer legacy key wins",
      { [legacyV2]: json({ enabledCategories: ["Backups"] }), [legacyV1]: json({ enabledCategories: ["Dotfiles"] }) },
      ["DevStores", "Backups", "Downloads", "Trash"],
    ],
    [
      "an empty legacy value is passed over",
      { [legacyV2]: "", [legacyV1]: json({ enabledCategories: ["Dotfiles"] }) },
      ["Dotfiles", "DevStores", "Downloads", "Trash"],
    ],
    [
      "the current key, even empty, keeps the legacy keys unread",
      { [settingsStorageKey]: "", [legacyV1]: json({ enabledCategories: ["Dotfiles"] }) },
      [...categoryOrder],
    ],
    ["no list stored keeps all twelve", { [settingsStorageKey]: json({ dryRun: true }) }, [...categoryOrder]],
  ])("%s", (_case, stored, categories) => {
    expect(loadSettings(storageOf(stored)).enabledCategories).toEqual(categories);
  });

  it.each<[string, unknown, string[] | string]>([
    ["an empty list", [], ["~"]],
    ["the old default list", ["~/Developer", "~/Projects", "~/Desktop", "~/Documents"], ["~"]],
    [
      "the old defaults in another order",
      ["~/Projects", "~/Developer", "~/Desktop", "~/Documents"],
      ["~/Projects", "~/Developer", "~/Desktop", "~/Documents"],
    ],
    ["a list of the user's", ["~/code"], ["~/code"]],
  ])("searchPaths: %s", (_case, searchPaths, expected) => {
    expect(loadSettings(storageOf({ [settingsStorageKey]: json({ searchPaths }) })).searchPaths).toEqual(expected);
  });

  it.each([
    ["nothing stored", {}],
    ["unparsable text", { [settingsStorageKey]: "{not json" }],
    ["JSON that is no object", { [settingsStorageKey]: "42" }],
    ["null", { [settingsStorageKey]: "null" }],
    ["a category list that is no list", { [settingsStorageKey]: json({ enabledCategories: "Dotfiles" }) }],
    ["no storage at all", null],
  ])("%s gives the defaults", (_case, stored) => {
    expect(loadSettings(stored && storageOf(stored))).toEqual(defaultSettings);
  });

  it("lays stored values over the defaults as they are, keeping unknown keys after the known ones", () => {
    const stored = { later: { x: 1 }, lastScanAt: 12.5, largeFileThresholdMB: "oops" };
    const settings = loadSettings(storageOf({ [settingsStorageKey]: json(stored) }));
    expect(Object.keys(settings)).toEqual([...Object.keys(defaultSettings), "later"]);
    expect(settings).toMatchObject({ lastScanAt: 12.5, largeFileThresholdMB: "oops", later: { x: 1 } });
  });

  it("a storage that throws gives the defaults", () => {
    const storage = storageOf({});
    storage.getItem = () => {
      throw new Error("denied");
    };
    expect(loadSettings(storage)).toEqual(defaultSettings);
  });
});

describe("SettingsStore", () => {
  let bridge: MemoryTransport;
  beforeEach(() => {
    bridge = startWithMemoryBridge();
    localStorage.clear();
  });
  afterEach(endMemoryBridge);

  const settings = () => useSettingsStore.getState().settings;
  const sentConfigs = () => bridge.callsOf("save_app_config").map((call) => call.args.config);

  it("patch stores the record, sends its configuration, then tells the subscribers", () => {
    const seen: unknown[] = [];
    const unsubscribe = useSettingsStore.subscribe(() =>
      seen.push([JSON.parse(localStorage.getItem(settingsStorageKey)!).lastScanAt, sentConfigs().length]),
    );
    useSettingsStore.getState().setLastScanAt(1234.5);
    unsubscribe();
    expect(seen).toEqual([[1234.5, 1]]);
    expect(Object.keys(JSON.parse(localStorage.getItem(settingsStorageKey)!))).toEqual(Object.keys(defaultSettings));
  });

  it("a refused write is logged, and the record is still kept and sent", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    useSettingsStore.getState().setAutoScanEnabled(false);
    expect(logged).toHaveBeenCalledTimes(1);
    expect(settings().autoScanEnabled).toBe(false);
    expect(sentConfigs()).toMatchObject([{ autoScanEnabled: false }]);
  });

  it("a failed send is logged and changes nothing else", async () => {
    bridge.fail("save_app_config", "disk full");
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    useSettingsStore.getState().setDryRun(true);
    await vi.waitFor(() => expect(logged).toHaveBeenCalledWith("save_app_config failed: disk full"));
    expect(settings().dryRun).toBe(true);
  });

  it("every setter patches its own field", () => {
    const store = useSettingsStore.getState();
    store.setAppUnusedThresholdDays(30);
    store.setLargeFileThresholdMB(100);
    store.setDefaultDeleteMode("trash");
    store.setSearchPaths(["~/a"]);
    store.setExcludePaths(["~/b"]);
    store.setDryRun(true);
    store.setLastScanAt(5);
    store.setPermissionDismissed(true);
    store.setAutoScanEnabled(false);
    expect(settings()).toEqual({
      ...defaultSettings,
      appUnusedThresholdDays: 30,
      largeFileThresholdMB: 100,
      searchPaths: ["~/a"],
      excludePaths: ["~/b"],
      dryRun: true,
      lastScanAt: 5,
      permissionDismissed: true,
      autoScanEnabled: false,
    });
    expect(sentConfigs()).toHaveLength(9);
  });

  it("toggleCategory keeps the list canonical", () => {
    useSettingsStore.getState().patch({ enabledCategories: ["Trash"] });
    useSettingsStore.getState().toggleCategory("Dotfiles", true);
    useSettingsStore.getState().toggleCategory("Dotfiles", true);
    expect(settings().enabledCategories).toEqual(["Dotfiles", "Trash"]);
    useSettingsStore.getState().toggleCategory("Trash", false);
    expect(settings().enabledCategories).toEqual(["Dotfiles"]);
  });

  it("useSettings re-renders a view when the value it selected changes", () => {
    const renders: unknown[] = [];
    function View() {
      renders.push(useSettings((s) => s.lastScanAt));
      return null;
    }
    render(<View />);
    act(() => useSettingsStore.getState().setDryRun(true));
    act(() => useSettingsStore.getState().setLastScanAt(9));
    expect(renders).toEqual([null, 9]);
  });
});
