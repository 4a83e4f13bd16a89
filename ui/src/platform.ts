/** Whether the page runs on macOS, going by the browser's platform text. */
export function isMacPlatform(): boolean {
  return typeof navigator !== "undefined" && navigator.platform.toLowerCase().includes("mac");
}
