import { describe, expect, it } from "vitest";
import type { ScanItem } from "../records";
import { scanItem } from "../test/fixtures";
import { rowsOfItems, visibleItems, type ListFilters } from "./visibleItems";

const now = 1_000_000_000;
const day = 86400;
const all: ListFilters = { verdict: "all", type: "all", ageFilter: "all" };
const names = (items: ScanItem[]) => items.map((item) => item.name);

describe("visibleItems", () => {
  it("sorts by size, then Remove before Review before Keep, then in store order", () => {
    const items = [
      scanItem({ name: "keep", sizeBytes: 50, verdict: "Keep" }),
      scanItem({ name: "review", sizeBytes: 50, verdict: "Review" }),
      scanItem({ name: "small", sizeBytes: 1 }),
      scanItem({ name: "remove1", sizeBytes: 50, verdict: "Remove" }),
      scanItem({ name: "big", sizeBytes: 900, verdict: "Keep" }),
      scanItem({ name: "remove2", sizeBytes: 50, verdict: "Remove" }),
    ];
    expect(names(visibleItems(items, all, new Set(), now))).toEqual([
      "big",
      "remove1",
      "remove2",
      "review",
      "keep",
      "small",
    ]);
  });

  it.each<[string, Partial<ListFilters>, string[]]>([
    ["no filter", {}, ["cache-old", "cache-new", "store-review", "never-used", "accessed-recently"]],
    ["verdict", { verdict: "Review" }, ["store-review"]],
    ["type", { type: "DevStores" }, ["store-review"]],
    // The access time counts before the modification time; an item never used passes.
    ["age", { ageFilter: "2months" }, ["cache-old", "store-review", "never-used"]],
    ["age and type", { ageFilter: "6months", type: "DevCache" }, ["cache-old", "never-used"]],
  ])("filters by %s", (_case, filters, expected) => {
    const items = [
      scanItem({ name: "cache-old", sizeBytes: 9, lastModified: now - 400 * day }),
      scanItem({ name: "cache-new", sizeBytes: 8, lastModified: now - 3 * day }),
      scanItem({
        name: "store-review",
        category: "DevStores",
        verdict: "Review",
        sizeBytes: 7,
        lastModified: now - 61 * day,
      }),
      scanItem({ name: "never-used", sizeBytes: 6 }),
      scanItem({ name: "accessed-recently", sizeBytes: 5, lastModified: now - 400 * day, lastAccessed: now - day }),
      scanItem({ name: "hidden", sizeBytes: 4 }),
    ];
    expect(names(visibleItems(items, { ...all, ...filters }, new Set(["/home/u/hidden"]), now))).toEqual(expected);
  });

  it("keeps an unchanged item's row object from one list to the next", () => {
    const a = scanItem({ name: "a" });
    const [first] = rowsOfItems([a]);
    const [again, other] = rowsOfItems([a, scanItem({ name: "b" })]);
    expect(again).toBe(first);
    expect(other.key).toBe("DevCache:id-b");
  });
});
