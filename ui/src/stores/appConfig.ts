// The back end's configuration as the interface's settings make it.
import { getAppConfig, saveAppConfig } from "../bridge/commands";
import { errorText } from "../bridge/errors";
import type { AppConfig, ScanConfig } from "../records";
import { categoryOrder, normalizeCategories } from "./categories";
import type { UserSettings } from "./settingsStore";

const bytesPerMegabyte = 1024 * 1024;

/** The `ScanConfig` of the settings; an empty category list stands for all twelve. */
export function toScanConfig(settings: UserSettings): ScanConfig {
  const stored = settings.enabledCategories;
  return {
    enabledCategories: stored.length > 0 ? normalizeCategories(stored) : [...categoryOrder],
    searchPaths: settings.searchPaths,
    appUnusedThresholdDays: settings.appUnusedThresholdDays,
    largeFileThresholdBytes: Math.trunc(settings.largeFileThresholdMB * bytesPerMegabyte),
    excludePaths: settings.excludePaths,
  };
}

/** Another name for `toScanConfig`. */
export const buildScanConfig = toScanConfig;

/** The whole `AppConfig` of the settings; the idle time and the interval are fixed. */
export function buildAppConfig(settings: UserSettings): AppConfig {
  return {
    version: 1,
    scan: toScanConfig(settings),
    autoScanEnabled: settings.autoScanEnabled,
    autoScanIdleSeconds: 300,
    autoScanIntervalSeconds: 3600,
  };
}

/** Sends the settings' configuration to the back end; a failure is written to the console. */
export async function pushAppConfig(settings: UserSettings): Promise<void> {
  try {
    await saveAppConfig(buildAppConfig(settings));
  } catch (e) {
    console.error(`save_app_config failed: ${errorText(e)}`);
  }
}

/** Asks the back end whether automatic scanning is on and hands the answer to `apply`. */
export async function pullAutoScanEnabled(apply: (partial: Pick<UserSettings, "autoScanEnabled">) => void) {
  let config: AppConfig;
  try {
    config = await getAppConfig();
  } catch (e) {
    console.error(`get_app_config failed: ${errorText(e)}`);
    return;
  }
  apply({ autoScanEnabled: config.autoScanEnabled });
}
