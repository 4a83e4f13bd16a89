import { listFolderFiles } from "../bridge/commands";
import type { FolderFileEntry, FolderFilesAggregate } from "../records";

/** What a folder's direct files are now, against the figures its row showed. */
export type LooseFilesLookup =
  { same: true; files: string[]; sizeBytes: number } | { same: false; now: FolderFilesAggregate | null };

// A file whose path cannot be written exactly as text comes with no path (or marked not
// deletable): it stands for no file the page could name, so it is never sent.
function deletable(file: FolderFileEntry): boolean {
  return file.path !== "" && (file as FolderFileEntry & { isDeletable?: boolean }).isDeletable !== false;
}

/**
 * Looks up the direct files of the folder at `path` and compares them with the row's figures.
 * Only the same count and bytes give paths: a file that came after the row was drawn was never
 * shown, so it must not ride along with the ones that were; then the caller shows the new figures
 * instead. Asks for no more entries than the row showed: more files answer as changed anyway.
 */
export async function lookUpLooseFiles(
  path: string,
  shownCount: number | undefined,
  shownBytes: number,
): Promise<LooseFilesLookup> {
  const count = shownCount ?? 0;
  const page = await listFolderFiles(path, 0, Math.max(count, 1));
  const same =
    page.totalCount === count &&
    page.totalBytes === shownBytes &&
    !page.hasMore &&
    page.entries.length === page.totalCount;
  if (!same) {
    return { same: false, now: page.totalCount > 0 ? { count: page.totalCount, sizeBytes: page.totalBytes } : null };
  }
  const kept = page.entries.filter(deletable);
  return { same: true, files: kept.map((file) => file.path), sizeBytes: kept.reduce((sum, f) => sum + f.sizeBytes, 0) };
}
