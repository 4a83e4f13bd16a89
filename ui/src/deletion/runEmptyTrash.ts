import { errorText } from "../bridge";
import { emptyTrash, pruneScanItems } from "../bridge/commands";
import type { ScanItem } from "../records";
import { useScanStore } from "../stores";

/** What the Trash row shows of an emptying. */
export interface EmptyTrashReport {
  setError(text: string | null): void;
  setEmptying(on: boolean): void;
}

/**
 * Empties the Trash. On success the Trash item leaves the results; on a failure the error is
 * reported and the item keeps its size.
 */
export async function runEmptyTrash(item: ScanItem, report: EmptyTrashReport): Promise<void> {
  report.setError(null);
  report.setEmptying(true);
  try {
    const result = await emptyTrash();
    const first = result.failed[0];
    if (first) {
      report.setError(first[1] ? first[1] : "Could not empty Trash.");
      return;
    }
    const scan = useScanStore.getState();
    scan.removeItems([item.id], [item.path]);
    try {
      scan.setSummary(await pruneScanItems([], [item.id]));
    } catch {
      // The Trash is empty all the same; the next scan event brings a fresh summary.
    }
  } catch (e) {
    report.setError(errorText(e));
  } finally {
    report.setEmptying(false);
  }
}
