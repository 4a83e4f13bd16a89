// @vitest-environment jsdom
import { act, render } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setTransport, type MemoryTransport, type Transport } from "../bridge";
import type { ScanItem } from "../records";
import { endMemoryBridge, scanItem, startWithMemoryBridge, summary } from "../test/fixtures";
import { flushFrame } from "./frame";
import { useScanStore } from "./scanStore";
import { useSettingsStore } from "./settingsStore";
import { scanEventHandlers, useScanEvents } from "./useScanEvents";
import { useUiStore } from "./uiStore";

const eventNames = [
  "auto_scan_started",
  "category_scan_started",
  "scan_item_found",
  "scan_progress",
  "delete_progress",
  "scan_merged",
  "scan_complete",
  "scan_failed",
  "store_inventory_updated",
  "folder_listing_updated",
];

function Harness() {
  useScanEvents();
  return null;
}

const scan = () => useScanStore.getState();
const ui = () => useUiStore.getState();
const progress = { category: "dev_cache", currentPath: "/p", itemsFound: 3, bytesFound: 30 };

let bridge: MemoryTransport;

async function mounted(bridgeToUse: MemoryTransport = bridge) {
  const view = render(<Harness />);
  await vi.waitFor(() => expect(bridgeToUse.listenerCount("folder_listing_updated")).toBe(1));
  return view;
}

beforeEach(() => {
  bridge = startWithMemoryBridge();
});
afterEach(endMemoryBridge);

describe("useScanEvents subscriptions", () => {
  it("follows exactly the ten events, every subscription asked for at once", async () => {
    expect(scanEventHandlers.map(([name]) => name)).toEqual(eventNames);
    const asked: string[] = [];
    const never: Transport = {
      invoke: <T,>() => Promise.resolve(null as T),
      listen: (name) => {
        asked.push(name);
        return new Promise(() => {});
      },
    };
    setTransport(never);
    render(<Harness />);
    await vi.waitFor(() => expect(asked).toEqual(eventNames));
  });

  it("unmounting removes every subscription, those still being made included", async () => {
    const view = await mounted();
    view.unmount();
    expect(eventNames.map((name) => bridge.listenerCount(name))).toEqual(eventNames.map(() => 0));

    let release: (() => void) | undefined;
    const unsubscribed: string[] = [];
    const held: Transport = {
      invoke: <T,>() => Promise.resolve(null as T),
      listen: (name) =>
        new Promise((resolve) => {
          const done = () => resolve(() => unsubscribed.push(name));
          if (name === "scan_item_found") release = done;
          else done();
        }),
    };
    setTransport(held);
    const second = render(<Harness />);
    await vi.waitFor(() => expect(release).toBeDefined());
    second.unmount();
    release!();
    // Those in place go at once, the one still being made as soon as it is.
    await vi.waitFor(() => expect(unsubscribed).toHaveLength(eventNames.length));
    expect(unsubscribed.at(-1)).toBe("scan_item_found");
    expect([...unsubscribed].sort()).toEqual([...eventNames].sort());
  });

  it("under StrictMode's double mount one listener per event remains", async () => {
    render(
      <StrictMode>
        <Harness />
      </StrictMode>,
    );
    await vi.waitFor(() => expect(bridge.listenerCount("folder_listing_updated")).toBe(1));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(eventNames.map((name) => bridge.listenerCount(name))).toEqual(eventNames.map(() => 1));
  });
});

describe("useScanEvents effects", () => {
  beforeEach(() => vi.spyOn(Date, "now").mockReturnValue(1_700_000_000_500));

  it("auto_scan_started clears the progress and marks scanning, but not while a deletion runs", async () => {
    await mounted();
    scan().setProgress(progress);
    ui().beginDeleteJob("trash");
    bridge.emit("auto_scan_started");
    expect([scan().status, scan().progress]).toEqual(["idle", progress]);
    ui().finishDeleteJob();
    bridge.emit("auto_scan_started");
    expect([scan().status, scan().progress]).toEqual(["scanning", null]);
  });

  it("category_scan_started empties the category; scan_item_found adds; scan_progress sets", async () => {
    await mounted();
    scan().setItems([scanItem({ name: "d", category: "Dotfiles" }), scanItem({ name: "c" })]);
    bridge.emit("category_scan_started", "DevCache");
    bridge.emit("scan_item_found", scanItem({ name: "c2" }));
    bridge.emit("scan_item_found", scanItem({ name: "c2", sizeBytes: 5 }));
    bridge.emit("scan_progress", progress);
    expect(scan().items.map((item: ScanItem) => [item.name, item.sizeBytes])).toEqual([
      ["d", 1000],
      ["c2", 5],
    ]);
    expect(scan().progress).toEqual(progress);
  });

  it("scan_merged moves the category to the end with its new items, sets the summary and the time", async () => {
    await mounted();
    scan().setItems([scanItem({ name: "c" }), scanItem({ name: "d", category: "Dotfiles" })]);
    bridge.emit("scan_merged", { category: "DevCache", items: [scanItem({ name: "c3" })], summary: summary(2) });
    expect(scan().items.map((item) => item.name)).toEqual(["d", "c3"]);
    expect(scan().summary).toEqual(summary(2));
    expect(useSettingsStore.getState().settings.lastScanAt).toBe(1_700_000_000.5);
    expect(bridge.callsOf("save_app_config")).toHaveLength(1);
  });

  it("scan_complete and scan_failed end the scan; only scan_complete sets the summary and the time", async () => {
    await mounted();
    scan().setStatus("scanning");
    scan().setProgress(progress);
    bridge.emit("scan_failed");
    expect([scan().status, scan().progress, scan().firstCycleDone]).toEqual(["complete", null, true]);
    expect(useSettingsStore.getState().settings.lastScanAt).toBeNull();
    scan().setStatus("scanning");
    bridge.emit("scan_complete", summary(4));
    expect([scan().status, scan().summary]).toEqual(["complete", summary(4)]);
    expect(useSettingsStore.getState().settings.lastScanAt).toBe(1_700_000_000.5);
  });

  it("delete_progress, store_inventory_updated and folder_listing_updated reach the interface store", async () => {
    await mounted();
    ui().queueDelete({ key: "k", name: "k", path: "/a", sizeBytes: 5 });
    ui().beginDeleteJob("trash");
    bridge.emit("delete_progress", { currentPath: "", completed: 1, total: 1, bytesDeleted: 5, totalBytes: 5 });
    const result = { entries: [], truncated: true, hiddenRemove: 1 };
    bridge.emit("store_inventory_updated", { path: "/s", result });
    bridge.emit("folder_listing_updated", { path: "/f", listing: { folders: [], files: null } });
    expect(ui().deleteJob).toMatchObject({ completed: 1, bytesDeleted: 5, currentPath: "" });
    expect(ui().detailInventories.get("/s")).toEqual(result);
    expect(ui().detailFolders.get("/f")).toEqual({ folders: [], files: null });
  });
});

describe("a burst of events", () => {
  it("is in the store at once, and a view renders it once, at the next frame", async () => {
    await mounted();
    const renders: number[] = [];
    function Count() {
      renders.push(useScanStore((s) => s.items.length));
      return null;
    }
    render(<Count />);
    for (let i = 0; i < 100; i++) bridge.emit("scan_item_found", scanItem({ name: `n${i}` }));
    expect(scan().items).toHaveLength(100);
    expect(renders).toEqual([0]);
    act(() => flushFrame());
    expect(renders).toEqual([0, 100]);
  });

  it("an action of the user's is seen at once", () => {
    const renders: string[] = [];
    function Verdict() {
      renders.push(useUiStore((s) => s.verdict));
      return null;
    }
    render(<Verdict />);
    act(() => ui().setVerdict("Keep"));
    expect(renders).toEqual(["Remove", "Keep"]);
  });
});
