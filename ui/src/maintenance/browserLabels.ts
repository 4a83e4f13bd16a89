import type { BrowserKind } from "../records";

/** Each browser's name as the user knows it. */
export const browserLabels: Readonly<Record<BrowserKind, string>> = {
  chrome: "Chrome",
  edge: "Microsoft Edge",
  brave: "Brave",
  arc: "Arc",
  vivaldi: "Vivaldi",
  chromium: "Chromium",
  opera: "Opera",
  firefox: "Firefox",
  safari: "Safari",
};

/** The name of a browser kind; a kind this version does not know shows as it came. */
export function browserLabel(kind: BrowserKind): string {
  return browserLabels[kind] ?? kind;
}
