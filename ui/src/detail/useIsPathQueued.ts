import type { PendingDelete } from "../stores";
import { useUiStore } from "../stores";

const queuedPaths = new WeakMap<readonly PendingDelete[], ReadonlySet<string>>();

/** The paths of a queue's entries that are not files-only, worked out once per queue. */
function queuedPathSet(queue: readonly PendingDelete[]): ReadonlySet<string> {
  let paths = queuedPaths.get(queue);
  if (paths === undefined) {
    paths = new Set(queue.filter((entry) => !entry.filesOnly).map((entry) => entry.path));
    queuedPaths.set(queue, paths);
  }
  return paths;
}

/** Whether a queued entry that is not files-only has the path; re-renders only when that answer changes. */
export function useIsPathQueued(path: string): boolean {
  return useUiStore((state) => queuedPathSet(state.pendingDeletes).has(path));
}
