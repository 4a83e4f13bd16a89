// Written by brindle-write-ui-records from the back end's field tables: do not edit.
// After changing a table: build, then run brindle-write-ui-records ui/src/records.gen.ts
// (tools/ in the build folder). Optional keys may be absent; sizes and times are plain
// numbers, times in Unix seconds.

/** One of the twelve scan categories, by name. */
export type Category = "Dotfiles" | "DevCache" | "DormantApps" | "AppSupport" | "DeveloperTools" | "SystemCache" | "Browser" | "Backups" | "LargeFiles" | "DevStores" | "Downloads" | "Trash";

export type Verdict = "Remove" | "Review" | "Keep";

export type StoreKind = "pnpm" | "npm" | "yarn" | "bun" | "pip" | "cargo" | "gradle" | "maven" | "cocoapods" | "nvm" | "pyenv" | "rbenv" | "homebrew" | "go" | "composer" | "docker";

export type BrowserKind = "chrome" | "edge" | "brave" | "arc" | "vivaldi" | "chromium" | "opera" | "firefox" | "safari";

export type DiskPressure = "ok" | "warn" | "critical";

/** One finding of a scan. */
export interface ScanItem {
  id: string;
  category: Category;
  name: string;
  path: string;
  sizeBytes: number;
  lastModified?: number | null;
  lastAccessed?: number | null;
  verdict: Verdict;
  description: string;
  relatedApp?: string | null;
  isDeletable: boolean;
  storeKind?: StoreKind | null;
  hasChildren?: boolean;
  cacheKind?: string | null;
  browserKind?: BrowserKind | null;
}

export interface CategorySummary {
  category: Category;
  itemCount: number;
  totalBytes: number;
}

export interface ScanSummary {
  totalItems: number;
  totalBytes: number;
  categories: CategorySummary[];
}

export interface ScanConfig {
  enabledCategories: Category[];
  searchPaths: string[];
  appUnusedThresholdDays: number;
  largeFileThresholdBytes: number;
  excludePaths: string[];
}

/** The back end's whole configuration, as `get_app_config` replies and `save_app_config` takes. */
export interface AppConfig {
  version: number;
  scan: ScanConfig;
  autoScanEnabled: boolean;
  autoScanIdleSeconds: number;
  autoScanIntervalSeconds: number;
}

/** The persisted results, as `get_cached_scan` replies. */
export interface CachedScan {
  scannedAt: number;
  summary: ScanSummary;
  items: ScanItem[];
}

/** Payload of `scan_progress`; `category` is the snake-case label of the running category. */
export interface ScanProgress {
  category: string;
  currentPath: string;
  itemsFound: number;
  bytesFound: number;
}

/** Payload of `scan_merged`. */
export interface CategoryMerged {
  category: Category;
  items: ScanItem[];
  summary: ScanSummary;
}

export interface DiskInfo {
  totalBytes: number;
  availableBytes: number;
  usedBytes: number;
  pressure: DiskPressure;
}

/** Payload of `delete_progress`. */
export interface DeleteProgress {
  currentPath: string;
  completed: number;
  total: number;
  bytesDeleted: number;
  totalBytes: number;
}

/** Each failure as [path, error text]. */
export interface DeleteResult {
  succeeded: string[];
  failed: [string, string][];
  bytesFreed: number;
}

export interface BrowserCleanerRequest {
  kind: BrowserKind;
  profileDirectory?: string | null;
}

export interface BrowserCleanerResult {
  opened: boolean;
  message: string | null;
}

/** One entry of a package-store inventory, or one browser profile. */
export interface StoreEntry {
  id: string;
  name: string;
  path: string;
  sizeBytes: number;
  lastModified?: number | null;
  verdict: Verdict;
  reason: string;
  isDeletable: boolean;
  hasChildren?: boolean;
}

export interface StoreEntriesResult {
  entries: StoreEntry[];
  truncated: boolean;
  hiddenRemove: number;
}

export interface SubfolderEntry {
  name: string;
  path: string;
  sizeBytes: number;
}

export interface FolderFileEntry {
  name: string;
  path: string;
  sizeBytes: number;
}

export interface FolderFilesAggregate {
  count: number;
  sizeBytes: number;
}

export interface FolderListing {
  folders: SubfolderEntry[];
  files?: FolderFilesAggregate | null;
}

export interface FolderFilesPage {
  entries: FolderFileEntry[];
  totalCount: number;
  totalBytes: number;
  hasMore: boolean;
}

/** Payload of `store_inventory_updated`. */
export interface StoreInventoryUpdated {
  path: string;
  result: StoreEntriesResult;
}

/** Payload of `folder_listing_updated`. */
export interface FolderListingUpdated {
  path: string;
  listing: FolderListing;
}

export interface MaintenanceCommand {
  id: string;
  label: string;
  description: string;
  command: string;
  args: string[];
  confirm: boolean;
  destructive: boolean;
}

export interface MaintenanceResult {
  commandId: string;
  exitCode: number;
  stdout: string;
  stderr: string;
  durationMs: number;
}

export interface PruneStoreResult {
  remaining: StoreEntry[];
  parent: ScanItem | null;
  summary: ScanSummary;
}

/** What `platform.updater.check` replies when a newer version is published. */
export interface UpdateRecord {
  version: string;
  body: string | null;
}

export interface UpdateProgressData {
  contentLength?: number | null;
  chunkLength?: number | null;
}

/** Payload of `platform.updater.progress`: "Started" (with the length when known), "Progress" (with the bytes since the last one) or "Finished". */
export interface UpdateProgress {
  event: string;
  data: UpdateProgressData;
}
