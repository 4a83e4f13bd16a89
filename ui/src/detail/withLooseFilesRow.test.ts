import { describe, expect, it } from "vitest";
import type { FolderFilesAggregate } from "../records";
import { withLooseFilesRow } from "./withLooseFilesRow";

const GB = 1e9;
const folders = [5, 2, 1].map((gb) => ({ name: `${gb}g`, path: `/d/${gb}g`, sizeBytes: gb * GB }));
const order = (files: FolderFilesAggregate | null) =>
  withLooseFilesRow(folders, files).map((line) => (line.kind === "files" ? "files" : line.folder.name));

describe("withLooseFilesRow", () => {
  it.each([
    ["equal to a folder: the files come first", { count: 3, sizeBytes: 2 * GB }, ["5g", "files", "2g", "1g"]],
    ["larger than every folder", { count: 3, sizeBytes: 10 * GB }, ["files", "5g", "2g", "1g"]],
    ["smaller than every folder", { count: 3, sizeBytes: 1e6 }, ["5g", "2g", "1g", "files"]],
    ["a count of 0", { count: 0, sizeBytes: 10 * GB }, ["5g", "2g", "1g"]],
    ["no aggregate", null, ["5g", "2g", "1g"]],
  ])("%s", (_case, files, expected) => {
    expect(order(files)).toEqual(expected);
  });

  it("puts the files alone when there is no subfolder", () => {
    expect(withLooseFilesRow([], { count: 1, sizeBytes: 0 })).toEqual([{ kind: "files", count: 1, sizeBytes: 0 }]);
  });
});
