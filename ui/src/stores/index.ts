// The interface's state: three page-wide stores, the back-end configuration they make, and the
// hooks that feed them from the back end.
export * from "./appConfig";
export * from "./cachedScanHydration";
export * from "./categories";
export * from "./nestedDeletes";
export { applyInFrame, flushFrame } from "./frame";
export * from "./scanStore";
export * from "./settingsStore";
export * from "./uiStore";
export * from "./useAppConfigSync";
export * from "./usePicksFollowResults";
export * from "./useScanEvents";
