// @vitest-environment jsdom
import { act, render } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DeleteProgressPanel, FailedDeletesDialog } from "../deletion";
import { NameCell } from "../detail/DetailCells";
import { DetailHead } from "../detail/DetailHead";
import { ScanItemCells } from "../list/ScanItemCells";
import { useUiStore } from "../stores";
import { endMemoryBridge, scanItem, startWithMemoryBridge } from "../test/fixtures";

// A name is data: one holding a right-to-left override must turn neither the text around it nor
// itself, and one whose bytes were not UTF-8 arrives with U+FFFD and is shown so.
const spoof = "invoice\u202Efdp.exe";
const lossy = "twin\uFFFD.bin";
const path = `/home/u/Downloads/${spoof}`;

beforeEach(() => {
  startWithMemoryBridge();
  // The failure list draws only the lines that fit its region.
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(240);
});
afterEach(() => {
  vi.restoreAllMocks();
  endMemoryBridge();
});

/** The isolating elements holding exactly the text. */
const isolates = (root: ParentNode, text: string) =>
  [...root.querySelectorAll("bdi")].filter((e) => e.getAttribute("dir") === "auto" && e.textContent === text);

const views: [string, (name: string) => ReactElement, string][] = [
  ["a result row", (name) => <ScanItemCells item={scanItem({ name })} showUsed />, ".item-name-text"],
  ["a detail row", (name) => <NameCell name={name} />, ".item-name-text"],
  ["a detail view's title", (name) => <DetailHead entry={{ itemId: "i", path, name, kind: "folder" }} />, "h2 bdi"],
  [
    "the failure list",
    (name) => (
      <FailedDeletesDialog
        items={[{ item: { key: path, name, path, sizeBytes: 0 }, error: "busy" }]}
        onSkip={() => {}}
        onMoveToTrash={() => {}}
      />
    ),
    ".failed-delete-name",
  ],
];

describe("names are shown isolated and as they came", () => {
  it.each(views)("%s", (_view, build, selector) => {
    for (const name of [spoof, lossy]) {
      const { unmount } = render(build(name));
      const shown = document.querySelector(selector)!;
      expect(shown.tagName).toBe("BDI");
      expect(isolates(document, name)).toContain(shown);
      // The override is isolated on its own as well, so the name reads in its stored order.
      expect([...shown.querySelectorAll("bdi")].map((e) => e.textContent)).toEqual(name === spoof ? ["\u202E"] : []);
      unmount();
    }
  });

  it("a detail view's path line, and the progress panel's status around the entry's name", () => {
    render(<DetailHead entry={{ itemId: "i", path, name: "Downloads", kind: "folder" }} />);
    expect(isolates(document, path)).toEqual([document.querySelector(".browse-path")]);

    act(() => {
      useUiStore.getState().queueDelete({ key: path, name: spoof, path, sizeBytes: 10 });
      useUiStore.getState().beginDeleteJob("trash");
    });
    const { container } = render(<DeleteProgressPanel />);
    const status = container.querySelector(".pending-progress-text")!;
    expect(status).toHaveTextContent(`Moving ${spoof} to Trash`);
    // The override ends with its name: " to Trash" stays outside the isolate.
    expect(isolates(status, spoof)).toHaveLength(1);
    expect(status.lastChild?.textContent).toBe(" to Trash");
  });
});
