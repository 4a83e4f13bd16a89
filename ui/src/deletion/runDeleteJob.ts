import { errorText } from "../bridge";
import { deletePermanently, moveToTrash, pruneScanItems, pruneStoreEntries } from "../bridge/commands";
import type { DeleteResult } from "../records";
import {
  nestedDeletes,
  useScanStore,
  useUiStore,
  type DeleteMode,
  type DeleteOutcome,
  type FailedDelete,
  type PendingDelete,
} from "../stores";
import { atOrUnderAny } from "../stores/pathTree";

/**
 * The paths one delete command gets: each entry's path, or for a files-only folder the files it
 * held when it was queued. The folder is not listed again here: a file that came since was never
 * shown, and one that has gone since is reported by the delete as failed, not replaced.
 */
function expandDeletePaths(items: readonly PendingDelete[]): string[] {
  return items.flatMap((item) => (item.filesOnly ? (item.files ?? []) : [item.path]));
}

/**
 * The queue entries the failed paths stand for, in the reply's order: the last entry of that path,
 * or for a file of a files-only folder an entry of its own.
 */
function failedEntries(items: readonly PendingDelete[], failed: readonly [string, string][]): FailedDelete[] {
  // One look-up per path: a reply can list every one of thousands of entries.
  const byPath = new Map(items.map((item) => [item.path, item]));
  return failed.map(([path, error]) => {
    let item = byPath.get(path);
    if (!item) {
      const slash = path.lastIndexOf("/");
      item = { key: path, name: slash >= 0 ? path.slice(slash + 1) : path, path, sizeBytes: 0 };
    }
    return { item, error };
  });
}

/** What hides an entry while its deletion runs: a loose-files entry's key, another's path. */
const hiddenAs = (item: PendingDelete): string => (item.filesOnly ? item.key : item.path);

/** The entries that went with another: those at or under a path that went. */
function wentAlong(inner: readonly PendingDelete[], succeeded: readonly string[]): PendingDelete[] {
  const gone = new Set(succeeded);
  return inner.filter((item) => atOrUnderAny(item.path, gone));
}

/** How many of the entries sent went: a files-only one whose files went, or that held none. */
function entriesThatWent(outer: readonly PendingDelete[], succeeded: readonly string[]): number {
  const gone = new Set(succeeded);
  return outer.filter((item) => {
    if (!item.filesOnly) return gone.has(item.path);
    const files = item.files ?? [];
    return files.length === 0 || files.some((file) => gone.has(file));
  }).length;
}

/**
 * Brings the interface's results, inventories, listings and queue up to date after paths went;
 * `along` are the entries not sent that went with them.
 */
async function pruneDeleted(
  items: readonly PendingDelete[],
  along: readonly PendingDelete[],
  succeeded: string[],
): Promise<void> {
  const ui = useUiStore.getState();
  const scan = useScanStore.getState();
  const filesOnly = items.filter((item) => item.filesOnly);
  const folders = filesOnly.map((item) => item.path);
  const keys = [...filesOnly.map((item) => item.key), ...along.map((item) => item.key)];
  const gone = new Set(succeeded);
  const went = new Set(along);
  const ids = items.flatMap((item) =>
    item.scanItemId !== undefined && (gone.has(item.path) || went.has(item)) ? [item.scanItemId] : [],
  );

  scan.removeItems(ids, succeeded);
  if (succeeded.length > 0) {
    // The paths are gone whatever this answers; a refused prune leaves the summary as it was
    // rather than calling the deleted items failed.
    try {
      scan.setSummary(await pruneScanItems(succeeded, ids));
    } catch {
      // The next scan event brings a fresh summary.
    }
  }
  try {
    const pruned = await pruneStoreEntries([...succeeded, ...folders]);
    if (pruned.parent) {
      useScanStore.getState().updateItem(pruned.parent);
      ui.applyStoreInventory(pruned.parent.path, { entries: pruned.remaining, truncated: false, hiddenRemove: 0 });
    }
    useScanStore.getState().setSummary(pruned.summary);
  } catch {
    // Only the package stores' own totals lag until their next refresh.
  }
  ui.dropDetailPaths([...succeeded, ...folders]);
  ui.dropPending([...succeeded, ...keys]);
  ui.revealDeletePaths([...succeeded, ...keys, ...along.map(hiddenAs)]);
  ui.bumpBrowse();
}

/**
 * Deletes what is queued, moving it to the Trash or deleting it for good, and brings the page's
 * copies up to date. One run at a time: while one runs (`confirmBusy`) another does nothing.
 * Failed entries stay queued and are listed in `failedDeletes`.
 */
export async function runDeleteJob(mode: DeleteMode): Promise<void> {
  const ui = useUiStore.getState();
  if (ui.confirmBusy) return;
  ui.clearFailedDeletes();
  ui.setConfirmBusy(true);
  try {
    ui.beginDeleteJob(mode);
    ui.hidePendingForDelete();
    const items = [...(useUiStore.getState().deleteJob?.items ?? [])];
    // What lies inside another queued entry goes with it: sent once, never failing as missing.
    const { outer, inner } = nestedDeletes(items);
    const filesOnlyKeys = items.filter((item) => item.filesOnly).map((item) => item.key);

    let paths: string[];
    let result: DeleteResult;
    try {
      paths = expandDeletePaths(outer);
      const remove = mode === "trash" ? moveToTrash : deletePermanently;
      result = paths.length === 0 ? { succeeded: [], failed: [], bytesFreed: 0 } : await remove(paths);
    } catch (e) {
      const error = errorText(e);
      const refused: DeleteOutcome = { mode, went: 0, bytesFreed: 0, failed: outer.length };
      ui.revealDeletePaths([...items.map((item) => item.path), ...filesOnlyKeys]);
      ui.setFailedDeletes(
        outer.map((item): FailedDelete => ({ item, error })),
        refused,
      );
      ui.finishDeleteJob(undefined, refused);
      return;
    }

    // Known with the reply, so that the failure list, shown before the run has ended, says it too.
    // The bytes count as well: an entry that kept what came since its scan freed the rest.
    const outcome: DeleteOutcome = {
      mode,
      went: entriesThatWent(outer, result.succeeded),
      bytesFreed: result.bytesFreed,
      failed: result.failed.length,
    };
    const along = wentAlong(inner, result.succeeded);
    if (result.failed.length > 0) {
      const went = new Set(along);
      const stayed = inner.filter((item) => !went.has(item)).map(hiddenAs);
      ui.revealDeletePaths([...result.failed.map(([path]) => path), ...filesOnlyKeys, ...stayed]);
      ui.setFailedDeletes(failedEntries(items, result.failed), outcome);
    }
    // A files-only folder without files has nothing to send, yet its entry is done with.
    if (result.succeeded.length > 0 || (paths.length === 0 && filesOnlyKeys.length > 0)) {
      await pruneDeleted(items, along, result.succeeded);
    }
    ui.finishDeleteJob(result.failed.length, outcome);
  } finally {
    // A reply of an unexpected shape must not leave the bar showing a run that has ended.
    if (useUiStore.getState().deleteJob) ui.finishDeleteJob();
    ui.setConfirmBusy(false);
  }
}
