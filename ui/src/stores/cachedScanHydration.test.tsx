// @vitest-environment jsdom
import { render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setTransport, type MemoryTransport, type Transport } from "../bridge";
import type { CachedScan, Category, CategoryMerged, ScanItem, ScanSummary } from "../records";
import { endMemoryBridge, scanItem, startWithMemoryBridge, summary } from "../test/fixtures";
import { settle } from "../test/settle";
import { useScanStore } from "./scanStore";
import { useSettingsStore } from "./settingsStore";
import { useScanEvents } from "./useScanEvents";

function Harness() {
  useScanEvents();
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

/** The back end's results as its merges change them, each merge giving the event it sends. */
class BackEnd {
  items: ScanItem[];
  constructor(items: ScanItem[]) {
    this.items = items;
  }
  summary(): ScanSummary {
    return summary(
      this.items.length,
      this.items.reduce((sum, item) => sum + item.sizeBytes, 0),
    );
  }
  merge(category: Category, items: ScanItem[]): CategoryMerged {
    this.items = [...this.items.filter((item) => item.category !== category), ...items];
    return { category, items, summary: this.summary() };
  }
  remove(path: string): void {
    this.items = this.items.filter((item) => item.path !== path);
  }
  cached(): CachedScan {
    return { scannedAt: 1_690_000_000, summary: this.summary(), items: this.items };
  }
}

const sorted = (items: readonly ScanItem[]) => items.map((item) => item.name).sort();

let bridge: MemoryTransport;
beforeEach(() => {
  bridge = startWithMemoryBridge();
});
afterEach(endMemoryBridge);

describe("the stored results at start", () => {
  it("are asked for once every event subscription is in place, all of them asked for at once", async () => {
    const listening: (() => void)[] = [];
    const asked: string[] = [];
    const held: Transport = {
      invoke: <T,>(cmd: string) => {
        asked.push(cmd);
        return Promise.resolve(null as T);
      },
      listen: () => new Promise((resolve) => listening.push(() => resolve(() => {}))),
    };
    setTransport(held);
    render(<Harness />);
    await vi.waitFor(() => expect(listening).toHaveLength(10));
    for (const inPlace of listening.slice(0, -1)) inPlace();
    await settle();
    expect(asked).toEqual([]);
    listening.at(-1)!();
    await vi.waitFor(() => expect(asked).toEqual(["get_cached_scan"]));
  });

  it("fill an empty store with the persisted results and their time", async () => {
    bridge.reply("get_cached_scan", cached);
    render(<Harness />);
    await vi.waitFor(() => expect(names()).toEqual(["old"]));
    expect([scan().summary, scan().status, scan().firstCycleDone]).toEqual([summary(1), "complete", true]);
    expect(useSettingsStore.getState().settings.lastScanAt).toBe(1_690_000_000);
  });

  // Whatever comes first, the reply or the events of merges made before or after it was taken,
  // the list ends as the back end's results.
  const dotfile = scanItem({ name: "dot", category: "Dotfiles" });
  const [cache1, cache2, cache3] = ["cache1", "cache2", "cache3"].map((name) => scanItem({ name, sizeBytes: 7 }));
  const download = scanItem({ name: "downloads", category: "Downloads", id: "downloads-folder" });
  interface Step {
    backEnd: BackEnd;
    /** Waits until the page has asked: the reply is taken then. */
    asked(): Promise<void>;
    reply(): Promise<void>;
    emit(name: string, payload: unknown): void;
  }
  it.each<[string, (step: Step) => Promise<void>]>([
    [
      "a merge made after the reply was taken arrives before the reply",
      async ({ backEnd, asked, reply, emit }) => {
        await asked();
        emit("scan_merged", backEnd.merge("DevCache", [cache2]));
        await reply();
      },
    ],
    [
      "a merge made before the reply was taken arrives after the reply",
      async ({ backEnd, asked, reply, emit }) => {
        const merged = backEnd.merge("DevCache", [cache2]);
        await asked();
        await reply();
        emit("scan_merged", merged);
      },
    ],
    [
      "a category's whole scan crosses the reply, and another category merges after it",
      async ({ backEnd, asked, reply, emit }) => {
        await asked();
        emit("category_scan_started", "DevCache");
        emit("scan_merged", backEnd.merge("DevCache", []));
        emit("scan_item_found", cache3);
        emit("scan_merged", backEnd.merge("DevCache", [cache3]));
        await reply();
        emit("scan_merged", backEnd.merge("Downloads", [download]));
      },
    ],
    [
      "merges on both sides of the reply being taken, all arriving before it",
      async ({ backEnd, asked, reply, emit }) => {
        const first = backEnd.merge("Downloads", [download]);
        await asked();
        emit("scan_merged", first);
        emit("scan_merged", backEnd.merge("DevCache", [cache2, cache3]));
        await reply();
      },
    ],
    [
      "a deletion prunes an item a merge showed while a reply taken before the deletion is on its way",
      async ({ backEnd, asked, reply, emit }) => {
        emit("scan_merged", backEnd.merge("DevCache", [cache1, cache2]));
        await asked();
        backEnd.remove(cache1.path);
        scan().removeItems([cache1.id], [cache1.path]);
        scan().setSummary(backEnd.summary());
        await reply();
      },
    ],
  ])("hold what the back end holds when %s", async (_case, script) => {
    const backEnd = new BackEnd([dotfile, cache1]);
    let send: () => void = () => {};
    bridge.reply("get_cached_scan", () => {
      const taken = structuredClone(backEnd.cached());
      return new Promise<CachedScan>((resolve) => (send = () => resolve(taken)));
    });
    render(<Harness />);
    await script({
      backEnd,
      asked: () => vi.waitFor(() => expect(bridge.callsOf("get_cached_scan")).toHaveLength(1)),
      reply: async () => {
        send();
        await settle();
      },
      emit: (name, payload) => bridge.emit(name, payload),
    });
    await settle();
    expect(sorted(scan().items)).toEqual(sorted(backEnd.items));
    expect(scan().summary).toEqual(backEnd.summary());
  });

  it("keep a scan that started meanwhile scanning", async () => {
    const send = heldReply(bridge);
    render(<Harness />);
    await vi.waitFor(() => expect(bridge.callsOf("get_cached_scan")).toHaveLength(1));
    bridge.emit("auto_scan_started");
    send(cached);
    await vi.waitFor(() => expect(names()).toEqual(["old"]));
    expect(scan().status).toBe("scanning");
  });

  it("are not asked for when the store already holds results", async () => {
    scan().setSummary(summary(0));
    render(<Harness />);
    await vi.waitFor(() => expect(bridge.listenerCount("folder_listing_updated")).toBe(1));
    await settle();
    expect(bridge.callsOf("get_cached_scan")).toEqual([]);
  });

  // The reply's time is shown unless a merge that crossed it gave a later one.
  const merge = () => bridge.emit("scan_merged", { category: "Dotfiles", items: [], summary: summary(0) });
  it.each([
    ["no event crossed the reply", () => {}, 1_700_000_000_500, 1_690_000_000],
    ["a merge that crossed it gave a later time", merge, 1_700_000_000_500, 1_700_000_000.5],
    ["a merge that crossed it gave an earlier time", merge, 1_680_000_000_000, 1_690_000_000],
  ])("show the reply's scan time when %s", async (_case, event, now, time) => {
    vi.spyOn(Date, "now").mockReturnValue(now);
    useSettingsStore.getState().setLastScanAt(1_600_000_000);
    const send = heldReply(bridge);
    render(<Harness />);
    await vi.waitFor(() => expect(bridge.callsOf("get_cached_scan")).toHaveLength(1));
    event();
    send(cached);
    await settle();
    expect(useSettingsStore.getState().settings.lastScanAt).toBe(time);
    expect(names()).toEqual(["old"]);
  });

  it("drop a reply that comes after the view has gone", async () => {
    const send = heldReply(bridge);
    const view = render(<Harness />);
    await vi.waitFor(() => expect(bridge.callsOf("get_cached_scan")).toHaveLength(1));
    view.unmount();
    send(cached);
    await settle();
    expect(names()).toEqual([]);
  });

  it("change nothing when the reply is null; a failure is logged", async () => {
    bridge.replyOnce("get_cached_scan", null);
    bridge.fail("get_cached_scan", "unreadable");
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    const first = render(<Harness />);
    await vi.waitFor(() => expect(bridge.callsOf("get_cached_scan")).toHaveLength(1));
    await settle();
    expect([scan().status, scan().items, scan().summary]).toEqual(["idle", [], null]);
    first.unmount();
    render(<Harness />);
    await vi.waitFor(() => expect(logged).toHaveBeenCalledWith("get_cached_scan failed: unreadable"));
    expect(scan().status).toBe("idle");
  });
});
