import type { ScanSummary } from "../records";
import { formatBytes, type AgeFilter } from "../format/format";
import { filterCategoryOrder, type TypeFilter, type VerdictFilter } from "../stores";

/** The Type filter's values in order: "all", then the categories. */
export const typeFilterValues: readonly TypeFilter[] = ["all", ...filterCategoryOrder];

/** The Decision tabs, in order. */
export const verdictOptions: readonly { value: VerdictFilter; label: string }[] = [
  { value: "all", label: "All" },
  { value: "Remove", label: "Remove" },
  { value: "Review", label: "Review" },
  { value: "Keep", label: "Keep" },
];

/** The Last used options, in order. */
export const ageOptions: readonly { value: AgeFilter; label: string }[] = [
  { value: "all", label: "All" },
  { value: "2weeks", label: "2 weeks+" },
  { value: "4weeks", label: "4 weeks+" },
  { value: "2months", label: "2 months+" },
  { value: "6months", label: "6 months+" },
];

/**
 * The size shown beside a Type option: the summary's total, or its category's (0 when it has no
 * row for it); "—" while there is no summary.
 */
export function sizeHint(summary: ScanSummary | null, type: TypeFilter): string {
  if (summary === null) return "—";
  const bytes =
    type === "all" ? summary.totalBytes : (summary.categories.find((row) => row.category === type)?.totalBytes ?? 0);
  return bytes > 0 ? formatBytes(bytes) : "0 B";
}
