import type { Category, ScanItem } from "../records";

type Keyed = Pick<ScanItem, "category" | "id" | "path">;

/** Where a key first occurs in the list, and how many items carry it. */
interface Occurrences {
  first: number;
  count: number;
}

/** The ids and the paths of one category's items. Keys are the texts themselves: no joined keys to build and hash. */
class CategoryKeys {
  readonly ids = new Map<string, Occurrences>();
  readonly paths = new Map<string, Occurrences>();
}

function add(map: Map<string, Occurrences>, key: string, position: number): void {
  const found = map.get(key);
  if (found === undefined) map.set(key, { first: position, count: 1 });
  else {
    found.count++;
    if (position < found.first) found.first = position;
  }
}

/** Removes the key at `position`; false when another item still carries it, so its first position is unknown. */
function remove(map: Map<string, Occurrences>, key: string): boolean {
  const found = map.get(key);
  if (found === undefined) return true;
  if (found.count > 1) return false;
  map.delete(key);
  return true;
}

/**
 * Where the first "same item" of a list is (same category, and same id or same path), found in
 * constant time. It describes one list, `items`: an action that appends or replaces one element
 * (in place or in a copy), replaces a category, or copies the list tells it so; any other list is
 * indexed again on the next look-up.
 */
export class ItemIndex {
  private items: readonly ScanItem[] | null = null;
  private categories = new Map<Category, CategoryKeys>();

  /** The position of the first item of `items` that is the same item as `item`, or -1. */
  find(items: readonly ScanItem[], item: Keyed): number {
    if (items !== this.items) this.rebuild(items);
    const keys = this.categories.get(item.category);
    if (keys === undefined) return -1;
    const byId = keys.ids.get(item.id)?.first;
    const byPath = keys.paths.get(item.path)?.first;
    if (byId === undefined) return byPath ?? -1;
    if (byPath === undefined) return byId;
    return Math.min(byId, byPath);
  }

  /** `next` is the indexed list with `item` appended. */
  appended(next: readonly ScanItem[], item: ScanItem): void {
    this.add(item, next.length - 1);
    this.items = next;
  }

  /** `next` is the indexed list with the element at `position`, `old`, replaced by `item`. */
  replaced(next: readonly ScanItem[], position: number, old: ScanItem, item: ScanItem): void {
    // The same item keeps its category.
    const keys = this.keysOf(item.category);
    let exact = true;
    if (old.id !== item.id) {
      exact = remove(keys.ids, old.id) && exact;
      add(keys.ids, item.id, position);
    }
    if (old.path !== item.path) {
      exact = remove(keys.paths, old.path) && exact;
      add(keys.paths, item.path, position);
    }
    this.items = exact ? next : null;
  }

  /**
   * `next` is the list `old` without the items of `category`, followed by `added`. When those
   * items were all behind the others, nobody else moved and only the category is indexed again.
   */
  replacedCategory(
    old: readonly ScanItem[],
    next: readonly ScanItem[],
    category: Category,
    added: readonly ScanItem[],
  ) {
    const kept = next.length - added.length;
    if (this.items !== old || !old.slice(kept).every((item) => item.category === category)) {
      this.items = null;
      return;
    }
    this.categories.delete(category);
    added.forEach((item, i) => this.add(item, kept + i));
    this.items = next;
  }

  /** `next` holds the same elements as the indexed list `old`, in the same order. */
  copied(old: readonly ScanItem[], next: readonly ScanItem[]): void {
    if (this.items === old) this.items = next;
  }

  private keysOf(category: Category): CategoryKeys {
    let keys = this.categories.get(category);
    if (keys === undefined) {
      keys = new CategoryKeys();
      this.categories.set(category, keys);
    }
    return keys;
  }

  private add(item: ScanItem, position: number): void {
    const keys = this.keysOf(item.category);
    add(keys.ids, item.id, position);
    add(keys.paths, item.path, position);
  }

  private rebuild(items: readonly ScanItem[]): void {
    this.categories = new Map();
    items.forEach((item, position) => this.add(item, position));
    this.items = items;
  }
}
