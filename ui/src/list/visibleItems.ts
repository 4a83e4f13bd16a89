import type { ScanItem } from "../records";
import { nowSeconds, passesAgeFilter, verdictRank, type AgeFilter } from "../format/format";
import type { TypeFilter, VerdictFilter } from "../stores";
import { rowFromScanItem, type SelectionRow } from "./rows";

export interface ListFilters {
  verdict: VerdictFilter;
  type: TypeFilter;
  ageFilter: AgeFilter;
}

/**
 * The items the result list shows: those not hidden by a running deletion that pass the three
 * filters, largest first, Remove before Review before Keep at equal sizes, otherwise in store order.
 */
export function visibleItems(
  items: readonly ScanItem[],
  filters: ListFilters,
  hiddenPaths: ReadonlySet<string>,
  now: number = nowSeconds(),
): ScanItem[] {
  const { verdict, type, ageFilter } = filters;
  const shown = items.filter(
    (item) =>
      !hiddenPaths.has(item.path) &&
      (verdict === "all" || item.verdict === verdict) &&
      (type === "all" || item.category === type) &&
      passesAgeFilter(item, ageFilter, now),
  );
  // The sort is stable, so ties in both keep the store's order.
  return shown.sort((a, b) => b.sizeBytes - a.sizeBytes || verdictRank(a.verdict) - verdictRank(b.verdict));
}

const rowCache = new WeakMap<ScanItem, SelectionRow>();

/** The selection rows of the items; an unchanged item keeps its row object. */
export function rowsOfItems(items: readonly ScanItem[]): SelectionRow[] {
  return items.map((item) => {
    let row = rowCache.get(item);
    if (row === undefined) {
      row = rowFromScanItem(item);
      rowCache.set(item, row);
    }
    return row;
  });
}
