// The formatting helpers every view uses. Sizes are decimal (1 KB = 1000 bytes), counts use en-US
// grouping, times from the back end are Unix seconds; the texts are exact.
import type { ScanItem } from "../records";

/** The current time in Unix seconds, with its fraction. */
export function nowSeconds(): number {
  return Date.now() / 1000;
}

/** A byte count with its unit; the unit is chosen before rounding, and GB is the largest. */
export function formatBytes(n: number): string {
  if (n < 1000) return `${n} B`;
  if (n < 1_000_000) return `${(n / 1000).toFixed(1)} KB`;
  if (n < 1_000_000_000) return `${(n / 1_000_000).toFixed(1)} MB`;
  return `${(n / 1_000_000_000).toFixed(2)} GB`;
}

/** A byte count in gigabytes: one decimal from 10 GB on, two below. */
export function formatGigabytes(n: number): string {
  const gb = n / 1_000_000_000;
  return `${gb.toFixed(gb >= 10 ? 1 : 2)} GB`;
}

const grouping = new Intl.NumberFormat("en-US");

/** A count as every view writes it, with en-US digit grouping: "20,000". */
export function formatCount(n: number): string {
  return grouping.format(n);
}

/** "1 file", "1,234 files". */
export function formatFileCount(n: number): string {
  return `${formatCount(n)} ${n === 1 ? "file" : "files"}`;
}

const minute = 60;
const hour = 3600;
const day = 86400;

function ago(count: number, unit: string): string {
  return `${count} ${unit}${count === 1 ? "" : "s"} ago`;
}

/** How long ago `t` was, in words ("just now", "3 hours ago"); a future time is "just now". */
export function formatTimeAgo(t: number, now: number = nowSeconds()): string {
  const s = now - t;
  if (s < minute) return "just now";
  const minutes = Math.floor(s / minute);
  if (minutes < 60) return ago(minutes, "minute");
  const hours = Math.floor(s / hour);
  if (hours < 48) return ago(hours, "hour");
  const days = Math.floor(s / day);
  if (days < 14) return ago(days, "day");
  const weeks = Math.floor(days / 7);
  if (weeks < 8) return ago(weeks, "week");
  const months = Math.floor(days / 30);
  if (months < 24) return ago(months, "month");
  return ago(Math.floor(days / 365), "year");
}

/** How long ago `t` was, short ("now", "5m", "3h", "6d", "2w", "4mo", "1y"). */
export function formatAgeShort(t: number, now: number = nowSeconds()): string {
  const s = Math.max(0, now - t);
  if (s < minute) return "now";
  const minutes = Math.floor(s / minute);
  if (minutes < 60) return `${minutes}m`;
  const hours = Math.floor(s / hour);
  if (hours < 24) return `${hours}h`;
  const days = Math.floor(s / day);
  if (days < 7) return `${days}d`;
  const weeks = Math.floor(days / 7);
  if (weeks < 8) return `${weeks}w`;
  const months = Math.floor(days / 30);
  if (months < 12) return `${months}mo`;
  // Twelve months of 30 days end five days before the first whole year of 365.
  return `${Math.max(1, Math.floor(days / 365))}y`;
}

/** When the item was last used: its access time, else its modification time, else none. */
export function lastUsedTime(item: Pick<ScanItem, "lastAccessed" | "lastModified">): number | null {
  return item.lastAccessed ?? item.lastModified ?? null;
}

/** Sort rank of a verdict: Remove first, then Review, then everything else. */
export function verdictRank(verdict: string): number {
  if (verdict === "Remove") return 0;
  if (verdict === "Review") return 1;
  return 2;
}

/** The Last used filter's choices. */
export type AgeFilter = "all" | "2weeks" | "4weeks" | "2months" | "6months";

/** How long an item must have gone unused to pass each filter but "all". */
export const ageFilterSeconds: Readonly<Record<Exclude<AgeFilter, "all">, number>> = {
  "2weeks": 14 * day,
  "4weeks": 28 * day,
  "2months": 60 * day,
  "6months": 180 * day,
};

/** Whether the item has gone unused long enough for the filter; an item never used passes. */
export function passesAgeFilter(
  item: Pick<ScanItem, "lastAccessed" | "lastModified">,
  filter: AgeFilter,
  now: number = nowSeconds(),
): boolean {
  if (filter === "all") return true;
  const t = lastUsedTime(item);
  if (t === null) return true;
  return now - t >= ageFilterSeconds[filter];
}
