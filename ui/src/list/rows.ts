// The rows on screen as the selection sees them, built from the records each view shows.
import type { FolderFileEntry, ScanItem, StoreEntry, SubfolderEntry } from "../records";
import { looseFilesKey, scanItemKey, type PendingDelete } from "../stores";

/** One row on screen, as the selection sees it. */
export interface SelectionRow {
  /** Identifies the row on screen: focus, anchor, ranges. */
  key: string;
  /** The key the row's entry gets in the delete queue. */
  pendingKey: string;
  name: string;
  /** What would be deleted; for a files-only row, the folder whose direct files would be. */
  path: string;
  sizeBytes: number;
  /** The scan item's id, for scan-item rows only. */
  scanItemId?: string;
  isDeletable: boolean;
  /** The row stands for a folder's direct files. */
  filesOnly?: boolean;
  /** Files-only: how many files the row shows. */
  fileCount?: number;
}

export function rowFromScanItem(item: ScanItem): SelectionRow {
  const key = scanItemKey(item);
  return {
    key,
    pendingKey: key,
    name: item.name,
    path: item.path,
    sizeBytes: item.sizeBytes,
    scanItemId: item.id,
    isDeletable: item.isDeletable,
  };
}

/** A package-store entry or a browser profile: keyed on screen by its path, in the queue by its id. */
export function rowFromEntry(entry: StoreEntry): SelectionRow {
  return {
    key: entry.path,
    pendingKey: entry.id,
    name: entry.name,
    path: entry.path,
    sizeBytes: entry.sizeBytes,
    isDeletable: entry.isDeletable,
  };
}

/**
 * The on-screen key of a subfolder or a file: its path; for one that has none (the back end gives
 * "" when its name is not UTF-8, which no text can name exactly) its name and size.
 */
export function listedEntryKey(entry: SubfolderEntry | FolderFileEntry): string {
  return entry.path !== "" ? entry.path : `\u0000${entry.name}\u0000${entry.sizeBytes}`;
}

/** A subfolder or a file: keyed by its path on screen and in the queue alike; deletable only with a path. */
function rowAtPath(entry: SubfolderEntry | FolderFileEntry): SelectionRow {
  const key = listedEntryKey(entry);
  return {
    key,
    pendingKey: key,
    name: entry.name,
    path: entry.path,
    sizeBytes: entry.sizeBytes,
    isDeletable: entry.path !== "",
  };
}

export function rowFromSubfolder(entry: SubfolderEntry): SelectionRow {
  return rowAtPath(entry);
}

/** The direct files of the folder at `path`, as one row showing their count and size. */
export function rowForLooseFiles(path: string, name: string, sizeBytes: number, fileCount: number): SelectionRow {
  const key = looseFilesKey(path);
  return { key, pendingKey: key, name, path, sizeBytes, isDeletable: true, filesOnly: true, fileCount };
}

export function rowFromFile(entry: FolderFileEntry): SelectionRow {
  return rowAtPath(entry);
}

/** The delete-queue entry of a row. */
export function pendingFromRow(row: SelectionRow): PendingDelete {
  const entry: PendingDelete = { key: row.pendingKey, name: row.name, path: row.path, sizeBytes: row.sizeBytes };
  if (row.scanItemId !== undefined) entry.scanItemId = row.scanItemId;
  if (row.filesOnly !== undefined) entry.filesOnly = row.filesOnly;
  if (row.fileCount !== undefined) entry.fileCount = row.fileCount;
  return entry;
}
