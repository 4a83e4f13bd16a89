import { foldersAbove } from "./pathTree";
import type { PendingDelete } from "./uiStore";

/** The queue as one deletion takes it. */
export interface NestedDeletes {
  /** The entries whose paths are sent, in queue order. */
  outer: PendingDelete[];
  /** The entries that go with an outer one: counted once, with it, and never sent. */
  inner: PendingDelete[];
}

const split = new WeakMap<readonly PendingDelete[], NestedDeletes>();

/**
 * Splits the queue into what a deletion sends and what goes along with it. An entry goes with
 * another when its path is at or under that entry's folder (equal, or below it after a "/"), or
 * when it is one of the files a queued folder's loose-files entry holds: the page offers a folder
 * and things inside it (`.cache` and `.cache/pip`, Downloads and an installer in it), and both
 * would otherwise count twice and the inner one fail as missing. Of two entries of one folder
 * the first is the outer one. The split of one queue is worked out once.
 */
export function nestedDeletes(queue: readonly PendingDelete[]): NestedDeletes {
  const known = split.get(queue);
  if (known) return known;
  const folders = new Map<string, PendingDelete>();
  const files = new Set<string>();
  for (const entry of queue) {
    if (!entry.filesOnly) {
      if (!folders.has(entry.path)) folders.set(entry.path, entry);
    } else {
      for (const file of entry.files ?? []) files.add(file);
    }
  }
  const goesWithAnother = (entry: PendingDelete): boolean => {
    const same = folders.get(entry.path);
    if (same !== undefined && same !== entry) return true;
    for (const above of foldersAbove(entry.path)) {
      if (folders.has(above)) return true;
    }
    return !entry.filesOnly && files.has(entry.path);
  };
  const nested: NestedDeletes = { outer: [], inner: [] };
  for (const entry of queue) (goesWithAnother(entry) ? nested.inner : nested.outer).push(entry);
  split.set(queue, nested);
  return nested;
}
