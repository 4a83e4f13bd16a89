import type { ScanItem } from "../records";

/** What a "folder" entry shows: a package store's inventory, a browser's profiles, or a plain folder. */
export type FolderViewKind = "store" | "browser" | "folder";

/**
 * The view of a "folder" entry at `path`, from the scan item the drill-down started from (absent
 * when a re-scan dropped it or gave it a new id). Only the item's own root is a store or browser
 * view; every level below it is a plain folder.
 */
export function folderViewKind(item: ScanItem | undefined, path: string): FolderViewKind {
  if (!item?.hasChildren || item.path !== path) return "folder";
  if (item.storeKind) return "store";
  if (item.category === "Browser" && item.browserKind) return "browser";
  return "folder";
}
