import { getCachedScan } from "../bridge/commands";
import { errorText } from "../bridge/errors";
import { useScanStore } from "./scanStore";
import { useSettingsStore } from "./settingsStore";

/**
 * Shows the back end's results: asks `get_cached_scan` and lays the reply over the store. Called
 * once the page's event subscriptions are in place, so that everything the back end sent before
 * them is in the reply and everything after reaches the stores as events; an event that crosses
 * the reply keeps what it brought (`applyCached`). `isCurrent` says whether the caller still
 * wants the reply when it comes. Its scan time is taken unless an event has given a later one.
 */
export async function hydrateFromCachedScan(isCurrent: () => boolean): Promise<void> {
  const mark = useScanStore.getState().changeMark();
  try {
    const cached = await getCachedScan();
    if (!isCurrent() || cached === null) return;
    const scan = useScanStore.getState();
    const summaryTaken = scan.applyCached(cached, mark);
    if (scan.status !== "scanning") scan.setStatus("complete");
    const settings = useSettingsStore.getState();
    if (summaryTaken || cached.scannedAt > (settings.settings.lastScanAt ?? 0)) {
      settings.setLastScanAt(cached.scannedAt);
    }
  } catch (e) {
    console.error(`get_cached_scan failed: ${errorText(e)}`);
  }
}
