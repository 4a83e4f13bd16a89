import { beforeEach, describe, expect, it } from "vitest";
import type { ScanItem } from "../records";
import { resetStores, scanItem, summary } from "../test/fixtures";
import { applyInFrame, flushFrame } from "./frame";
import { isSameItem, useScanStore } from "./scanStore";

const store = () => useScanStore.getState();
const names = () => store().items.map((item) => item.name);

beforeEach(resetStores);

describe("ScanStore", () => {
  it("starts idle and empty; the first complete sets firstCycleDone for good", () => {
    expect(store()).toMatchObject({ status: "idle", items: [], summary: null, progress: null, firstCycleDone: false });
    store().setStatus("scanning");
    expect(store().firstCycleDone).toBe(false);
    store().setStatus("complete");
    store().setStatus("scanning");
    expect(store()).toMatchObject({ status: "scanning", firstCycleDone: true });
  });

  const a = scanItem({ name: "a", id: "1", path: "/p/a" });
  it.each<[string, ScanItem, string[]]>([
    ["same id, other path", scanItem({ name: "a2", id: "1", path: "/p/other" }), ["a2", "b"]],
    ["same path, other id", scanItem({ name: "a2", id: "9", path: "/p/a" }), ["a2", "b"]],
    [
      "same id in another category",
      scanItem({ name: "a2", id: "1", path: "/p/a", category: "Browser" }),
      ["a", "b", "a2"],
    ],
    ["neither id nor path", scanItem({ name: "c", id: "3", path: "/p/c" }), ["a", "b", "c"]],
  ])("addItem with %s", (_case, item, expected) => {
    store().setItems([a, scanItem({ name: "b", id: "2", path: "/p/b" })]);
    const before = store().items;
    store().addItem(item);
    expect(names()).toEqual(expected);
    expect(before.map((i) => i.name)).toEqual(["a", "b"]); // a new list, the old one untouched
  });

  it("addItem replaces the first same item when several match", () => {
    store().setItems([
      scanItem({ name: "x", id: "1", path: "/p/x" }),
      scanItem({ name: "y", id: "2", path: "/p/y" }),
      scanItem({ name: "z", id: "2", path: "/p/z" }),
    ]);
    store().addItem(scanItem({ name: "new", id: "2", path: "/p/x" }));
    expect(names()).toEqual(["new", "y", "z"]);
    store().addItem(scanItem({ name: "new2", id: "2", path: "/p/q" }));
    expect(names()).toEqual(["new2", "y", "z"]);
  });

  it("updateItem replaces in place and ignores an item it does not hold", () => {
    store().setItems([a, scanItem({ name: "b" })]);
    store().updateItem(scanItem({ name: "a-updated", id: "1", path: "/p/a" }));
    const after = store().items;
    store().updateItem(scanItem({ name: "nobody" }));
    expect(names()).toEqual(["a-updated", "b"]);
    expect(store().items).toBe(after);
  });

  it("replaceCategoryItems drops the category's items and appends the new ones at the end", () => {
    store().setItems([
      scanItem({ name: "d1", category: "Dotfiles" }),
      scanItem({ name: "c1" }),
      scanItem({ name: "d2", category: "Dotfiles" }),
    ]);
    store().replaceCategoryItems("Dotfiles", [scanItem({ name: "d3", category: "Dotfiles" })]);
    expect(names()).toEqual(["c1", "d3"]);
    store().replaceCategoryItems("DevCache", []);
    expect(names()).toEqual(["d3"]);
  });

  it("removeItems drops by id, and by path, with what lies under it, only when paths are given", () => {
    const items = ["a", "b", "c"].map((name) => scanItem({ name }));
    const under = [
      scanItem({ name: "pip", path: "/home/u/.cache/pip" }),
      scanItem({ name: "cachex", path: "/home/u/.cachex" }),
      scanItem({ name: "cache", path: "/home/u/.cache" }),
    ];
    store().setItems([...items, ...under]);
    store().removeItems(["id-a"]);
    expect(names()).toEqual(["b", "c", "pip", "cachex", "cache"]);
    store().removeItems([], ["/home/u/c", "/home/u/.cache"]);
    expect(names()).toEqual(["b", "cachex"]);
  });

  it("summary and progress are set and cleared", () => {
    store().setSummary(summary(2));
    store().setProgress({ category: "dev_cache", currentPath: "/x", itemsFound: 1, bytesFound: 5 });
    store().clearProgress();
    expect(store().summary).toEqual(summary(2));
    expect(store().progress).toBeNull();
  });

  // The look-up index must agree with a plain search of the list after any mix of actions, made
  // one by one or as events inside frames (where the list is changed in place until shown).
  it.each([
    ["one by one", false],
    ["inside frames", true],
  ])("addItem finds the same item as a search of the whole list would, %s", (_case, framed) => {
    let seed = 7;
    const random = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    const categories = ["DevCache", "Browser"] as const;
    const pick = () =>
      scanItem({
        name: `n${random(1000)}`,
        id: `i${random(60)}`,
        path: `/p${random(60)}`,
        category: categories[random(2)],
      });
    let expected: ScanItem[] = [];
    const apply = framed ? applyInFrame : (change: () => void) => change();
    for (let step = 0; step < 3000; step++) {
      const action = random(20);
      if (framed && random(50) === 0) flushFrame();
      if (action === 0) {
        const category = categories[random(2)];
        const added = [pick(), pick(), pick()].map((item) => ({ ...item, category }));
        apply(() => store().replaceCategoryItems(category, added));
        expected = [...expected.filter((item) => item.category !== category), ...added];
      } else if (action === 1) {
        const id = `i${random(60)}`;
        apply(() => store().removeItems([id]));
        expected = expected.filter((item) => item.id !== id);
      } else {
        const item = pick();
        apply(() => store().addItem(item));
        const at = expected.findIndex((held) => isSameItem(held, item));
        expected = at >= 0 ? expected.with(at, item) : [...expected, item];
      }
      if (store().items.length !== expected.length) break;
    }
    flushFrame();
    expect(store().items).toEqual(expected);
  });

  it("a frame's events change one list; the views are shown a new one, even after reading it mid-frame", () => {
    const shown: ScanItem[][] = [];
    const unsubscribe = useScanStore.subscribe((state) => shown.push(state.items));
    const before = store().items;
    applyInFrame(() => store().addItem(scanItem({ name: "a" })));
    const midFrame = store().items;
    applyInFrame(() => store().addItem(scanItem({ name: "b" })));
    expect(store().items).toBe(midFrame);
    expect(before).toEqual([]);
    flushFrame();
    unsubscribe();
    expect(shown).toHaveLength(1);
    expect(shown[0]).not.toBe(midFrame);
    expect(shown[0].map((item) => item.name)).toEqual(["a", "b"]);
    // The next frame starts from a copy: what was shown stays as it was.
    applyInFrame(() => store().addItem(scanItem({ name: "c" })));
    expect(shown[0].map((item) => item.name)).toEqual(["a", "b"]);
  });
});
