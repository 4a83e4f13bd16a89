// Made-up results as the back end writes them, for the suites that run the page against the stub.
import { categoryOrder } from "../../../bench/ui_drain.mjs";

const day = 86400;
export const now = Math.floor(Date.now() / 1000);

/** The n-th made-up `node_modules` finding, 200 days unused, with `fields` over it. */
export function finding(n, fields = {}) {
  return {
    id: `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`,
    category: "DevCache",
    name: `proj${n} · node_modules`,
    path: `/home/dev/code/proj${n}/node_modules`,
    sizeBytes: 10_000_000 * (10 - n),
    lastModified: now - 200 * day,
    lastAccessed: null,
    verdict: "Remove",
    description: "Installed packages.",
    relatedApp: null,
    isDeletable: true,
    storeKind: null,
    hasChildren: false,
    cacheKind: "node_modules",
    browserKind: null,
    ...fields,
  };
}

/** `get_cached_scan`'s reply for `items`, scanned ten minutes ago, with its summary. */
export function cachedScan(items) {
  const totalBytes = items.reduce((sum, i) => sum + i.sizeBytes, 0);
  // Summaries keep the engine's order of the categories.
  const categories = categoryOrder
    .map((category) => {
      const of = items.filter((i) => i.category === category);
      return { category, itemCount: of.length, totalBytes: of.reduce((sum, i) => sum + i.sizeBytes, 0) };
    })
    .filter((row) => row.itemCount > 0);
  return { scannedAt: now - 600, summary: { totalItems: items.length, totalBytes, categories }, items };
}
