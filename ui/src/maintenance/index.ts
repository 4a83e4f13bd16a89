// The controls inside the detail views that act on what a view shows: a package store's own
// maintenance commands, and a browser's own clear-browsing-data dialog.
export { BrowserClearButton, type BrowserClearButtonProps } from "./BrowserClearButton";
export { browserLabel, browserLabels } from "./browserLabels";
export {
  MaintenanceCommandRow,
  commandLine,
  resultSummary,
  type MaintenanceCommandRowProps,
} from "./MaintenanceCommandRow";
export { MaintenanceSection, type MaintenanceSectionProps } from "./MaintenanceSection";
export { runKey, useMaintenanceRun, useMaintenanceRuns, type MaintenanceRun } from "./maintenanceRuns";
export { NativeCleanerSection } from "./NativeCleanerSection";
export { useBrowserCleaner, type BrowserCleaner } from "./useBrowserCleaner";
