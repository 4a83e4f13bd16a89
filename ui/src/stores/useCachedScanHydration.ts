import { useEffect } from "react";
import { useRequestGeneration } from "../bridge";
import { getCachedScan } from "../bridge/commands";
import { errorText } from "../bridge/errors";
import { useScanStore } from "./scanStore";
import { useSettingsStore } from "./settingsStore";

/**
 * Shows the persisted results at start, once, when the scan store is still empty. A reply that
 * comes after scan events have changed the results, or after the component has gone, is dropped:
 * the events are newer than the file. Its scan time still counts when no later one is shown,
 * since results exist from then on: a scan that fails, or whose merge came before the page
 * listened, would otherwise leave the header waiting for a first scan.
 */
export function useCachedScanHydration(): void {
  const generation = useRequestGeneration();
  useEffect(() => {
    const before = useScanStore.getState();
    if (before.summary !== null || before.items.length > 0) return;
    const request = generation.begin();
    void (async () => {
      try {
        const cached = await getCachedScan();
        if (!generation.isCurrent(request) || cached === null) return;
        const now = useScanStore.getState();
        const settings = useSettingsStore.getState();
        if (now.items !== before.items || now.summary !== before.summary) {
          const shown = settings.settings.lastScanAt ?? 0;
          if (cached.scannedAt > shown) settings.setLastScanAt(cached.scannedAt);
          return;
        }
        now.setItems(cached.items);
        now.setSummary(cached.summary);
        if (now.status !== "scanning") now.setStatus("complete");
        settings.setLastScanAt(cached.scannedAt);
      } catch (e) {
        console.error(`get_cached_scan failed: ${errorText(e)}`);
      }
    })();
  }, [generation]);
}
