import { afterEach, beforeEach, describe, expect, it } from "vitest";
import * as commands from "./commands";
import { createMemoryTransport, setTransport, type MemoryTransport } from "./index";
import type { AppConfig } from "../records";

const config: AppConfig = {
  version: 1,
  scan: {
    enabledCategories: ["Dotfiles"],
    searchPaths: ["~"],
    appUnusedThresholdDays: 180,
    largeFileThresholdBytes: 524288000,
    excludePaths: [],
  },
  autoScanEnabled: true,
  autoScanIdleSeconds: 300,
  autoScanIntervalSeconds: 3600,
};

// Each wrapper, its call, and exactly what must cross the bridge.
const table: [string, () => Promise<unknown>, string, Record<string, unknown>][] = [
  ["getDiskInfo", () => commands.getDiskInfo(), "get_disk_info", {}],
  ["checkFullDiskAccess", () => commands.checkFullDiskAccess(), "check_full_disk_access", {}],
  ["openPrivacySettings", () => commands.openPrivacySettings(), "open_privacy_settings", {}],
  ["getAppConfig", () => commands.getAppConfig(), "get_app_config", {}],
  ["saveAppConfig", () => commands.saveAppConfig(config), "save_app_config", { config }],
  ["getCachedScan", () => commands.getCachedScan(), "get_cached_scan", {}],
  ["pruneScanItems", () => commands.pruneScanItems(["/a"], ["i1"]), "prune_scan_items", { paths: ["/a"], ids: ["i1"] }],
  ["moveToTrash", () => commands.moveToTrash(["/a", "/b"]), "move_to_trash", { paths: ["/a", "/b"], dryRun: false }],
  [
    "deletePermanently",
    () => commands.deletePermanently(["/a"]),
    "delete_permanently",
    { paths: ["/a"], dryRun: false },
  ],
  ["emptyTrash", () => commands.emptyTrash(), "empty_trash", { dryRun: false }],
  ["pruneStoreEntries", () => commands.pruneStoreEntries(["/s/x"]), "prune_store_entries", { paths: ["/s/x"] }],
  ["previewInFinder", () => commands.previewInFinder("/d"), "preview_in_finder", { path: "/d" }],
  ["listSubfolders", () => commands.listSubfolders("/d"), "list_subfolders", { path: "/d" }],
  [
    "listFolderFiles",
    () => commands.listFolderFiles("/d", 40),
    "list_folder_files",
    { path: "/d", offset: 40, limit: 20 },
  ],
  [
    "listFolderFiles (limit)",
    () => commands.listFolderFiles("/d", 0, 5),
    "list_folder_files",
    { path: "/d", offset: 0, limit: 5 },
  ],
  ["listStoreEntries", () => commands.listStoreEntries("/s"), "list_store_entries", { path: "/s" }],
  ["listBrowserProfiles", () => commands.listBrowserProfiles("/b"), "list_browser_profiles", { path: "/b" }],
  [
    "listMaintenanceCommands",
    () => commands.listMaintenanceCommands("pnpm"),
    "list_maintenance_commands",
    { storeKind: "pnpm" },
  ],
  [
    "runMaintenanceCommand",
    () => commands.runMaintenanceCommand("npm", "npm-cache-verify", "/h/.npm"),
    "run_maintenance_command",
    { storeKind: "npm", commandId: "npm-cache-verify", storePath: "/h/.npm" },
  ],
  [
    "openBrowserCleaner",
    () => commands.openBrowserCleaner({ kind: "chrome", profileDirectory: null }),
    "open_browser_cleaner",
    { request: { kind: "chrome", profileDirectory: null } },
  ],
];

describe("command wrappers", () => {
  let t: MemoryTransport;
  beforeEach(() => {
    t = createMemoryTransport();
    setTransport(t);
  });
  afterEach(() => setTransport(null));

  it("cover the nineteen commands the interface calls", () => {
    const wrapped = Object.entries(commands).filter(([, v]) => typeof v === "function");
    expect(wrapped).toHaveLength(19);
    expect(new Set(table.map(([, , cmd]) => cmd)).size).toBe(19);
  });

  it.each(table)("%s sends its command name and argument object exactly", async (_name, call, cmd, args) => {
    t.reply(cmd, { answered: cmd });
    expect(await call()).toEqual({ answered: cmd });
    expect(t.calls).toHaveLength(1);
    expect(t.calls[0].cmd).toBe(cmd);
    // Key order is part of what crosses: compare the JSON text too.
    expect(JSON.stringify(t.calls[0].args)).toBe(JSON.stringify(args));
  });

  it("rejects with the command's error text", async () => {
    t.fail("list_subfolders", "read_dir: No such file or directory");
    await expect(commands.listSubfolders("/gone")).rejects.toThrow("read_dir: No such file or directory");
  });
});
