// What the result list should show of the back end's results: the list's own rules (filters,
// then size, largest first, Remove before Review before Keep), for comparing the page's rows
// with what the back end holds.
const dayMs = 86_400_000;
const ageDays = { all: 0, "2weeks": 14, "4weeks": 28, "2months": 60, "6months": 180 };
const verdictRank = (verdict) => ({ Remove: 0, Review: 1 })[verdict] ?? 2;

export function visibleNames(items, { verdict = "Remove", type = "all", ageFilter = "2months" } = {}) {
  const now = Date.now();
  return items
    .map((item, index) => ({ item, index }))
    .filter(({ item }) => verdict === "all" || item.verdict === verdict)
    .filter(({ item }) => type === "all" || item.category === type)
    .filter(({ item }) => {
      const used = item.lastAccessed ?? item.lastModified;
      return ageFilter === "all" || used === null || now - used * 1000 >= ageDays[ageFilter] * dayMs;
    })
    .sort(
      (a, b) =>
        b.item.sizeBytes - a.item.sizeBytes ||
        verdictRank(a.item.verdict) - verdictRank(b.item.verdict) ||
        a.index - b.index,
    )
    .map(({ item }) => item.name);
}

/** The text formatGigabytes gives for a byte count. */
export function gigabytes(bytes) {
  const value = bytes / 1e9;
  return `${value.toFixed(value >= 10 ? 1 : 2)} GB`;
}
