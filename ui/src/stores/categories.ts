import type { Category } from "../records";

/** The scan engine's fixed order of the twelve categories. */
export const categoryOrder: readonly Category[] = [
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

/** The order of the Type filter: the categories people reclaim most from come first. */
export const filterCategoryOrder: readonly Category[] = [
  "DevCache",
  "DevStores",
  "AppSupport",
  "Downloads",
  "Trash",
  "Dotfiles",
  "DormantApps",
  "DeveloperTools",
  "SystemCache",
  "Browser",
  "Backups",
  "LargeFiles",
];

/** Older names that stand for a category. */
export const categoryAliases: Readonly<Record<string, Category>> = { NodeModules: "DevCache" };

const known = new Set<string>(categoryOrder);

/** Each name through the aliases, unknown names dropped, each category once, in `categoryOrder`. */
export function normalizeCategories(names: readonly string[]): Category[] {
  const wanted = new Set<string>();
  for (const name of names) {
    const category = Object.hasOwn(categoryAliases, name) ? categoryAliases[name] : name;
    if (known.has(category)) wanted.add(category);
  }
  return categoryOrder.filter((category) => wanted.has(category));
}
