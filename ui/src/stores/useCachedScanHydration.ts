import { useEffect } from "react";
import { useRequestGeneration } from "../bridge";
import { getCachedScan } from "../bridge/commands";
import { errorText } from "../bridge/errors";
import { useScanStore } from "./scanStore";
import { useSettingsStore } from "./settingsStore";

/**
 * Shows the persisted results at start, once, when the scan store is still empty. A reply that
 * comes after scan events have changed the results, or after the component has gone, is dropped:
 * the events are newer than the file.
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
        const now = useScanStore.getState();
        if (!generation.isCurrent(request) || now.items !== before.items || now.summary !== before.summary) return;
        if (cached === null) return;
        now.setItems(cached.items);
        now.setSummary(cached.summary);
        if (now.status !== "scanning") now.setStatus("complete");
        useSettingsStore.getState().setLastScanAt(cached.scannedAt);
      } catch (e) {
        console.error(`get_cached_scan failed: ${errorText(e)}`);
      }
    })();
  }, [generation]);
}
