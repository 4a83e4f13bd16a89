import type { FolderFilesAggregate, SubfolderEntry } from "../records";

/** A line of a folder section: one subfolder, or the folder's direct files as one line. */
export type FolderSectionLine =
  { kind: "folder"; folder: SubfolderEntry } | { kind: "files"; count: number; sizeBytes: number };

/**
 * The subfolders in the listing's order (largest first) with the direct files placed by size:
 * before the first subfolder that is not larger than them (equal sizes put the files first),
 * else last. No files line without an aggregate or with a count of 0.
 */
export function withLooseFilesRow(
  folders: readonly SubfolderEntry[],
  files: FolderFilesAggregate | null | undefined,
): FolderSectionLine[] {
  const lines: FolderSectionLine[] = folders.map((folder) => ({ kind: "folder", folder }));
  if (!files || files.count <= 0) return lines;
  const at = folders.findIndex((folder) => folder.sizeBytes <= files.sizeBytes);
  lines.splice(at < 0 ? lines.length : at, 0, { kind: "files", count: files.count, sizeBytes: files.sizeBytes });
  return lines;
}
