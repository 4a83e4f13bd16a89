import { describe, expect, it } from "vitest";
import {
  formatAgeShort,
  formatBytes,
  formatFileCount,
  formatGigabytes,
  formatTimeAgo,
  lastUsedTime,
  passesAgeFilter,
  verdictRank,
  type AgeFilter,
} from "./format";

const now = 1_700_000_000;
const minute = 60;
const hour = 3600;
const day = 86400;

describe("formatBytes", () => {
  it.each([
    [0, "0 B"],
    [999, "999 B"],
    [1000, "1.0 KB"],
    [1050, "1.1 KB"],
    [999_999, "1000.0 KB"],
    [1_000_000, "1.0 MB"],
    [999_999_999, "1000.0 MB"],
    [1_000_000_000, "1.00 GB"],
    [1_234_567_890_123, "1234.57 GB"],
    [-5, "-5 B"],
  ])("%d bytes are %s", (n, text) => expect(formatBytes(n)).toBe(text));
});

describe("formatGigabytes", () => {
  it.each([
    [0, "0.00 GB"],
    [9_999_999_999, "10.00 GB"],
    [10_000_000_000, "10.0 GB"],
    [500_000_000_000_000, "500000.0 GB"],
  ])("%d bytes are %s", (n, text) => expect(formatGigabytes(n)).toBe(text));
});

describe("formatFileCount", () => {
  it.each([
    [0, "0 files"],
    [1, "1 file"],
    [2, "2 files"],
    [1234567, "1,234,567 files"],
  ])("%d is %s", (n, text) => expect(formatFileCount(n)).toBe(text));
});

describe("formatTimeAgo", () => {
  it.each([
    [-10 * minute, "just now"],
    [0, "just now"],
    [59, "just now"],
    [60, "1 minute ago"],
    [119, "1 minute ago"],
    [59 * minute + 59, "59 minutes ago"],
    [hour, "1 hour ago"],
    [47 * hour, "47 hours ago"],
    [48 * hour, "2 days ago"],
    [13 * day, "13 days ago"],
    [14 * day, "2 weeks ago"],
    [55 * day, "7 weeks ago"],
    [56 * day, "1 month ago"],
    [719 * day, "23 months ago"],
    [720 * day, "1 year ago"],
    [3650 * day, "10 years ago"],
  ])("%d seconds ago is %s", (age, text) => expect(formatTimeAgo(now - age, now)).toBe(text));
});

describe("formatAgeShort", () => {
  it.each([
    [-day, "now"],
    [59, "now"],
    [60, "1m"],
    [59 * minute, "59m"],
    [hour, "1h"],
    [23 * hour, "23h"],
    [day, "1d"],
    [6 * day, "6d"],
    [7 * day, "1w"],
    [55 * day, "7w"],
    [56 * day, "1mo"],
    [359 * day, "11mo"],
    // Twelve months of 30 days are not yet a year of 365: never "0y".
    [360 * day, "1y"],
    [364 * day, "1y"],
    [365 * day, "1y"],
    [730 * day, "2y"],
  ])("%d seconds ago is %s", (age, text) => expect(formatAgeShort(now - age, now)).toBe(text));
});

describe("item helpers", () => {
  it("lastUsedTime takes the access time, else the modification time, else none", () => {
    expect(lastUsedTime({ lastAccessed: 5, lastModified: 9 })).toBe(5);
    expect(lastUsedTime({ lastAccessed: 0, lastModified: 9 })).toBe(0);
    expect(lastUsedTime({ lastAccessed: null, lastModified: 9 })).toBe(9);
    expect(lastUsedTime({})).toBeNull();
  });

  it("verdictRank orders Remove, Review, then anything else", () => {
    expect(["Keep", "Review", "Remove", "other"].map(verdictRank)).toEqual([2, 1, 0, 2]);
  });

  const filters: [AgeFilter, number][] = [
    ["2weeks", 14],
    ["4weeks", 28],
    ["2months", 60],
    ["6months", 180],
  ];
  it.each(filters)("%s lets through items unused for %d days or more", (filter, days) => {
    expect(passesAgeFilter({ lastModified: now - days * day }, filter, now)).toBe(true);
    expect(passesAgeFilter({ lastModified: now - days * day + 1 }, filter, now)).toBe(false);
    // The access time wins over the modification time.
    expect(passesAgeFilter({ lastAccessed: now, lastModified: 0 }, filter, now)).toBe(false);
  });

  it("an item never used, and every item under 'all', pass", () => {
    for (const [filter] of filters) expect(passesAgeFilter({}, filter, now)).toBe(true);
    expect(passesAgeFilter({ lastAccessed: now }, "all", now)).toBe(true);
  });
});
