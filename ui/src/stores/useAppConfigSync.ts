import { useEffect, useState } from "react";
import { pullAutoScanEnabled, pushAppConfig } from "./appConfig";
import { useSettingsStore } from "./settingsStore";

/**
 * At mount: asks the back end whether automatic scanning is on, then sends it the whole
 * configuration of the settings as they were at the first render. Neither waits for the other;
 * the question leaves first.
 */
export function useAppConfigSync(): void {
  const [firstSettings] = useState(() => useSettingsStore.getState().settings);
  useEffect(() => {
    void pullAutoScanEnabled(useSettingsStore.getState().patch);
    void pushAppConfig(firstSettings);
  }, [firstSettings]);
}
