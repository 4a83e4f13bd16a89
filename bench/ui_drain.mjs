// The made-up drain that the interface's benchmarks feed to the page: `itemCount` items found in
// the twelve categories in their scan order, a progress every `itemCount / 100` items, each
// category closed by its merge with the items found, as the back end sends them.

/** The scan engine's order of the twelve categories. */
export const categoryOrder = [
  "Dotfiles",
  "DormantApps",
  "AppSupport",
  "DeveloperTools",
  "DevStores",
  "SystemCache",
  "DevCache",
  "Browser",
  "Backups",
  "LargeFiles",
  "Downloads",
  "Trash",
];

/** The `i`th made-up item: a project's node_modules under `projects`. */
export function drainItem(i, category, projects = "/home/dev/Projects") {
  return {
    id: `0b6c1f0e-2a7d-4c1e-9f3a-${String(i).padStart(12, "0")}`,
    category,
    name: `project-${i}`,
    path: `${projects}/project-${i}/node_modules`,
    sizeBytes: 1_000_000 + i * 7919,
    lastModified: 1_700_000_000 - i * 60,
    lastAccessed: null,
    verdict: i % 3 === 0 ? "Review" : "Remove",
    description: "Installed packages; reinstalled by the package manager.",
    relatedApp: null,
    isDeletable: true,
    storeKind: null,
    hasChildren: false,
    cacheKind: null,
    browserKind: null,
  };
}

/** One drain's events as `{name, payload}`, in the order the back end emits them. */
export function drainEvents(itemCount, { projects } = {}) {
  const events = [];
  const perCategory = itemCount / categoryOrder.length;
  let found = 0;
  categoryOrder.forEach((category, c) => {
    const items = [];
    for (const end = Math.round((c + 1) * perCategory); found < end; found++) {
      const it = drainItem(found, category, projects);
      items.push(it);
      events.push({ name: "scan_item_found", payload: it });
      if (found % (itemCount / 100) === 0) {
        events.push({
          name: "scan_progress",
          payload: { category: "dev_cache", currentPath: it.path, itemsFound: found, bytesFound: found * 1000 },
        });
      }
    }
    const totalBytes = items.reduce((sum, i) => sum + i.sizeBytes, 0);
    events.push({
      name: "scan_merged",
      payload: {
        category,
        items,
        summary: { totalItems: found, totalBytes, categories: [{ category, itemCount: items.length, totalBytes }] },
      },
    });
  });
  return events;
}
