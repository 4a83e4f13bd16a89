import { describe, expect, it } from "vitest";
import { scanItem } from "../test/fixtures";
import {
  pendingFromRow,
  rowForLooseFiles,
  rowFromEntry,
  rowFromFile,
  rowFromScanItem,
  rowFromSubfolder,
  type SelectionRow,
} from "./rows";

describe("row builders", () => {
  const entry = {
    id: "pnpm:lodash@4",
    name: "lodash",
    path: "/s/lodash",
    sizeBytes: 7,
    verdict: "Remove" as const,
    reason: "",
    isDeletable: false,
  };
  it.each<[string, SelectionRow, SelectionRow]>([
    [
      "a scan item",
      rowFromScanItem(
        scanItem({ id: "i1", category: "Trash", name: "Trash", path: "/t", sizeBytes: 5, isDeletable: false }),
      ),
      {
        key: "Trash:i1",
        pendingKey: "Trash:i1",
        name: "Trash",
        path: "/t",
        sizeBytes: 5,
        scanItemId: "i1",
        isDeletable: false,
      },
    ],
    [
      "a store entry: on screen by path, in the queue by id",
      rowFromEntry(entry),
      {
        key: "/s/lodash",
        pendingKey: "pnpm:lodash@4",
        name: "lodash",
        path: "/s/lodash",
        sizeBytes: 7,
        isDeletable: false,
      },
    ],
    [
      "a subfolder",
      rowFromSubfolder({ name: "b", path: "/a/b", sizeBytes: 3 }),
      { key: "/a/b", pendingKey: "/a/b", name: "b", path: "/a/b", sizeBytes: 3, isDeletable: true },
    ],
    [
      "a folder's direct files",
      rowForLooseFiles("/a", "12 files", 9, 12),
      {
        key: "files:/a",
        pendingKey: "files:/a",
        name: "12 files",
        path: "/a",
        sizeBytes: 9,
        isDeletable: true,
        filesOnly: true,
        fileCount: 12,
      },
    ],
    [
      "a file",
      rowFromFile({ name: "f.zip", path: "/a/f.zip", sizeBytes: 2 }),
      { key: "/a/f.zip", pendingKey: "/a/f.zip", name: "f.zip", path: "/a/f.zip", sizeBytes: 2, isDeletable: true },
    ],
  ])("%s", (_case, built, expected) => {
    expect(built).toEqual(expected);
  });

  it("pendingFromRow queues under the pending key and carries the item id and files-only mark", () => {
    expect(pendingFromRow(rowFromEntry(entry))).toEqual({
      key: "pnpm:lodash@4",
      name: "lodash",
      path: "/s/lodash",
      sizeBytes: 7,
    });
    expect(pendingFromRow(rowFromScanItem(scanItem({ id: "i", name: "n" })))).toEqual({
      key: "DevCache:i",
      name: "n",
      path: "/home/u/n",
      sizeBytes: 1000,
      scanItemId: "i",
    });
    expect(pendingFromRow(rowForLooseFiles("/a", "2 files", 4, 2))).toMatchObject({
      key: "files:/a",
      filesOnly: true,
      fileCount: 2,
    });
  });
});
