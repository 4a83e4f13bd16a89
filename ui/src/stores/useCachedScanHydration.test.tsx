// @vitest-environment jsdom
import { render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { MemoryTransport } from "../bridge";
import type { CachedScan } from "../records";
import { endMemoryBridge, scanItem, startWithMemoryBridge, summary } from "../test/fixtures";
import { useScanStore } from "./scanStore";
import { useSettingsStore } from "./settingsStore";
import { useCachedScanHydration } from "./useCachedScanHydration";

function Harness() {
  useCachedScanHydration();
  return null;
}

const cached: CachedScan = { scannedAt: 1_690_000_000, summary: summary(1), items: [scanItem({ name: "old" })] };
const scan = () => useScanStore.getState();
const names = () => scan().items.map((item) => item.name);

/** A reply to get_cached_scan that the test sends when it likes. */
function heldReply(bridge: MemoryTransport) {
  let send: (value: CachedScan | null) => void = () => {};
  bridge.reply("get_cached_scan", () => new Promise<CachedScan | null>((resolve) => (send = resolve)));
  return (value: CachedScan | null) => send(value);
}

let bridge: MemoryTransport;
beforeEach(() => {
  bridge = startWithMemoryBridge();
});
afterEach(endMemoryBridge);

describe("useCachedScanHydration", () => {
  it("fills an empty store with the persisted results and their time", async () => {
    bridge.reply("get_cached_scan", cached);
    render(<Harness />);
    await vi.waitFor(() => expect(names()).toEqual(["old"]));
    expect([scan().summary, scan().status, scan().firstCycleDone]).toEqual([summary(1), "complete", true]);
    expect(useSettingsStore.getState().settings.lastScanAt).toBe(1_690_000_000);
  });

  it("keeps a scan that started meanwhile scanning", async () => {
    const send = heldReply(bridge);
    render(<Harness />);
    scan().setStatus("scanning");
    send(cached);
    await vi.waitFor(() => expect(names()).toEqual(["old"]));
    expect(scan().status).toBe("scanning");
  });

  it("asks nothing when the store already holds results", async () => {
    scan().setSummary(summary(0));
    render(<Harness />);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(bridge.callsOf("get_cached_scan")).toEqual([]);
  });

  // The results are dropped, but not the time of the stored ones unless an event gave a later one:
  // a scan that then fails must not leave the header waiting for a first scan.
  it.each([
    ["an item was found", () => scan().addItem(scanItem({ name: "new" })), ["new"], 1_690_000_000],
    ["a category was emptied", () => scan().replaceCategoryItems("DevCache", []), [], 1_690_000_000],
    ["a summary arrived", () => scan().setSummary(summary(0)), [], 1_690_000_000],
    [
      "a merge gave a later time",
      () => {
        scan().setSummary(summary(0));
        useSettingsStore.getState().setLastScanAt(1_700_000_000);
      },
      [],
      1_700_000_000,
    ],
  ])("drops a reply that comes after %s", async (_case, event, expected, time) => {
    useSettingsStore.getState().setLastScanAt(1_600_000_000);
    const send = heldReply(bridge);
    render(<Harness />);
    await vi.waitFor(() => expect(bridge.callsOf("get_cached_scan")).toHaveLength(1));
    event();
    send(cached);
    await new Promise((resolve) => setTimeout(resolve, 0));
    await vi.waitFor(() => expect(useSettingsStore.getState().settings.lastScanAt).toBe(time));
    expect(names()).toEqual(expected);
    expect(scan().summary).not.toEqual(summary(1));
  });

  it("drops a reply that comes after the view has gone", async () => {
    const send = heldReply(bridge);
    const view = render(<Harness />);
    view.unmount();
    send(cached);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(names()).toEqual([]);
  });

  it("a null reply changes nothing; a failure is logged", async () => {
    bridge.replyOnce("get_cached_scan", null);
    bridge.fail("get_cached_scan", "unreadable");
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const first = render(<Harness />);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect([scan().status, scan().items, scan().summary]).toEqual(["idle", [], null]);
    first.unmount();
    render(<Harness />);
    await vi.waitFor(() => expect(logged).toHaveBeenCalledWith("get_cached_scan failed: unreadable"));
    expect(scan().status).toBe("idle");
  });
});
