// One thin wrapper per back-end command the interface calls: each sends its arguments under
// their lower-camel-case keys and resolves to the reply or rejects with the command's error text.
import { invoke } from "./index";
import type {
  AppConfig,
  BrowserCleanerRequest,
  BrowserCleanerResult,
  CachedScan,
  DeleteResult,
  DiskInfo,
  FolderFilesPage,
  FolderListing,
  MaintenanceCommand,
  MaintenanceResult,
  PruneStoreResult,
  ScanSummary,
  StoreEntriesResult,
  StoreKind,
} from "../records";

/** The page size of a folder's files when the caller gives none. */
export const defaultFilesPageLimit = 20;

export const getDiskInfo = () => invoke<DiskInfo>("get_disk_info");

export const checkFullDiskAccess = () => invoke<boolean>("check_full_disk_access");

export const openPrivacySettings = () => invoke<null>("open_privacy_settings");

export const getAppConfig = () => invoke<AppConfig>("get_app_config");

export const saveAppConfig = (config: AppConfig) => invoke<AppConfig>("save_app_config", { config });

export const getCachedScan = () => invoke<CachedScan | null>("get_cached_scan");

export const pruneScanItems = (paths: string[], ids: string[]) =>
  invoke<ScanSummary>("prune_scan_items", { paths, ids });

// Deletions are always real: the interface never sends a dry run.
export const moveToTrash = (paths: string[]) => invoke<DeleteResult>("move_to_trash", { paths, dryRun: false });

export const deletePermanently = (paths: string[]) =>
  invoke<DeleteResult>("delete_permanently", { paths, dryRun: false });

export const emptyTrash = () => invoke<DeleteResult>("empty_trash", { dryRun: false });

export const pruneStoreEntries = (paths: string[]) => invoke<PruneStoreResult>("prune_store_entries", { paths });

export const previewInFinder = (path: string) => invoke<null>("preview_in_finder", { path });

export const listSubfolders = (path: string) => invoke<FolderListing>("list_subfolders", { path });

export const listFolderFiles = (path: string, offset: number, limit: number = defaultFilesPageLimit) =>
  invoke<FolderFilesPage>("list_folder_files", { path, offset, limit });

export const listStoreEntries = (path: string) => invoke<StoreEntriesResult>("list_store_entries", { path });

export const listBrowserProfiles = (path: string) => invoke<StoreEntriesResult>("list_browser_profiles", { path });

export const listMaintenanceCommands = (storeKind: StoreKind) =>
  invoke<MaintenanceCommand[]>("list_maintenance_commands", { storeKind });

export const runMaintenanceCommand = (storeKind: StoreKind, commandId: string, storePath: string) =>
  invoke<MaintenanceResult>("run_maintenance_command", { storeKind, commandId, storePath });

export const openBrowserCleaner = (request: BrowserCleanerRequest) =>
  invoke<BrowserCleanerResult>("open_browser_cleaner", {
    request: { kind: request.kind, profileDirectory: request.profileDirectory },
  });
