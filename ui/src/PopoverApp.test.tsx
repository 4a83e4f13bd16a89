// @vitest-environment jsdom
import { render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createMemoryTransport, setTransport, type MemoryTransport } from "./bridge";
import { PopoverApp } from "./PopoverApp";
import { buildAppConfig, defaultSettings, useSettingsStore } from "./stores";
import { resetStores, scanItem, summary } from "./test/fixtures";

// The status header asks for its own figures; they are its tests' concern.
const headerCommands = new Set(["get_disk_info", "check_full_disk_access"]);

let bridge: MemoryTransport;
beforeEach(() => {
  resetStores();
  bridge = createMemoryTransport();
  bridge.reply("get_cached_scan", { scannedAt: 5, summary: summary(1), items: [scanItem()] });
  bridge.reply("get_app_config", { ...buildAppConfig(defaultSettings), autoScanEnabled: false });
  bridge.reply("save_app_config", null);
  bridge.reply("get_disk_info", { totalBytes: 10, usedBytes: 4, availableBytes: 6, pressure: "ok" });
  bridge.reply("check_full_disk_access", true);
  setTransport(bridge);
});
afterEach(() => setTransport(null));

describe("PopoverApp", () => {
  it("lays out the window's regions, with the status header as the only drag region", () => {
    const { container } = render(<PopoverApp />);
    const popover = container.querySelector(":scope > .popover")!;
    expect([...popover.children].map((c) => c.className)).toEqual(["status-header", "popover-main"]);
    expect([...container.querySelectorAll("[data-drag-region]")].map((e) => e.className)).toEqual(["status-header"]);
    expect(popover.querySelector(".status-header")).toHaveAttribute("data-drag-region", "true");
  });

  it("at mount: hydrates, asks for the auto-scan switch before sending the configuration, and follows the events", async () => {
    render(<PopoverApp />);
    const startUp = bridge.calls.filter((call) => !headerCommands.has(call.cmd));
    expect(startUp.map((call) => call.cmd)).toEqual(["get_cached_scan", "get_app_config", "save_app_config"]);
    expect(startUp[2].args.config).toEqual(buildAppConfig(defaultSettings));
    await vi.waitFor(() => expect(bridge.listenerCount("folder_listing_updated")).toBe(1));
    // The switch from the back end and the hydration's time each patch the settings, which sends them again.
    await vi.waitFor(() => expect(bridge.callsOf("save_app_config")).toHaveLength(3));
    expect(useSettingsStore.getState().settings).toMatchObject({ autoScanEnabled: false, lastScanAt: 5 });
  });
});
