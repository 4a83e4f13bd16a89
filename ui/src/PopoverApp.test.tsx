// @vitest-environment jsdom
import { act, fireEvent, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createMemoryTransport, setTransport, type MemoryTransport } from "./bridge";
import { PopoverApp } from "./PopoverApp";
import { buildAppConfig, defaultSettings, useSettingsStore, useUiStore } from "./stores";
import { loadShim } from "./test/ipcShim";
import { settle } from "./test/settle";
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
  it("lays out the window's regions with their classes, the status header as the only drag region", async () => {
    const { container } = render(<PopoverApp />);
    await settle();
    act(() => useUiStore.getState().queueDelete({ key: "k", name: "item", path: "/home/u/item", sizeBytes: 1000 }));
    const popover = container.querySelector(":scope > .popover")!;
    const regions = (parent: Element) => [...parent.children].map((c) => `${c.tagName.toLowerCase()}.${c.className}`);
    expect(regions(popover)).toEqual(["header.status-header", "main.popover-main"]);
    expect(regions(popover.querySelector(".popover-main")!)).toEqual([
      "div.filter-bar",
      "div.popover-list",
      "div.pending-bar",
      "div.visually-hidden",
    ]);
    expect([...container.querySelectorAll(`[data-drag-region="true"]`)].map((e) => e.className)).toEqual([
      "status-header",
    ]);
    expect(popover.querySelector(".status-header")).toHaveAttribute("data-drag-region", "true");

    act(() =>
      useUiStore.getState().pushBrowse({ itemId: "id-item", path: "/home/u/item", name: "item", kind: "folder" }),
    );
    expect(regions(popover.querySelector(".popover-main")!)).toEqual([
      "div.filter-bar",
      "div.popover-list",
      "div.popover-list browse-host",
      "div.pending-bar",
      "div.visually-hidden",
    ]);
  });

  it("marks the header's own background as the drag region, which a script's presses do not move", async () => {
    // The page as the application's view holds it: the native side's script in its window.
    const post = vi.fn((_message: unknown) => Promise.resolve("null"));
    const win = loadShim(post);
    bridge.reply("check_full_disk_access", false);
    const { container } = render(<PopoverApp />, {
      container: win.document.body.appendChild(win.document.createElement("div")),
    });
    await settle();
    const header = container.querySelector<HTMLElement>(".status-header")!;
    const inside: [string, Element][] = [
      ["the brand's text", header.querySelector(".status-brand-name")!],
      ["a figure", header.querySelector(".status-value")!],
      ["the top line's gap", header.querySelector(".status-top")!],
      ["a button", within(header).getByRole("button", { name: "Open Settings" })],
    ];
    const drags = () => post.mock.calls.filter(([m]) => (m as { cmd: string }).cmd === "platform.window.startDragging");

    // The script moves the window only for a press on the marked element itself, and only for
    // the user's own presses (a real window's test presses for real): here nothing is trusted.
    expect(header.getAttribute("data-drag-region")).toBe("true");
    for (const [name, target] of inside) expect(target.getAttribute("data-drag-region"), name).toBeNull();
    for (const [, target] of inside) fireEvent.mouseDown(target, { button: 0, detail: 1 });
    fireEvent.mouseDown(header, { button: 2, detail: 1 });
    fireEvent.mouseDown(header, { button: 0, detail: 1 });
    expect(drags()).toHaveLength(0);
  });

  it("at mount: asks for the auto-scan switch before sending the configuration, follows the events, then hydrates", async () => {
    render(<PopoverApp />);
    const startUp = () => bridge.calls.filter((call) => !headerCommands.has(call.cmd)).map((call) => call.cmd);
    expect(startUp()).toEqual(["get_app_config", "save_app_config"]);
    expect(bridge.callsOf("save_app_config")[0].args.config).toEqual(buildAppConfig(defaultSettings));
    await vi.waitFor(() => expect(startUp()).toContain("get_cached_scan"));
    expect(bridge.listenerCount("folder_listing_updated")).toBe(1);
    // The switch from the back end and the hydration's time each patch the settings, which sends them again.
    await vi.waitFor(() => expect(bridge.callsOf("save_app_config")).toHaveLength(3));
    expect(useSettingsStore.getState().settings).toMatchObject({ autoScanEnabled: false, lastScanAt: 5 });
  });

  it("drills down with the list hidden beside the detail view, and comes back to the list where it was scrolled", async () => {
    bridge.reply("list_subfolders", {
      folders: [{ name: "cache", path: "/home/u/item/cache", sizeBytes: 10 }],
      files: null,
    });
    const { container } = render(<PopoverApp />);
    await settle();
    const list = container.querySelector<HTMLElement>(".popover-list")!;
    list.scrollTop = 300;
    fireEvent.scroll(list);

    // What the row's Detail button does (the list draws no rows where nothing has a size).
    act(() =>
      useUiStore.getState().pushBrowse({ itemId: "id-item", path: "/home/u/item", name: "item", kind: "folder" }),
    );
    await settle();
    expect(list).not.toBeVisible();
    const host = container.querySelector(".popover-list.browse-host")!;
    expect(host.querySelector(".browse-title")).toHaveTextContent("item");
    // A hidden region loses its position in a real engine; its scrolls meanwhile are not the list's.
    list.scrollTop = 0;
    fireEvent.scroll(list);
    await userEvent.click(screen.getByRole("button", { name: / Detail of cache$/ }));
    await userEvent.click(screen.getByRole("button", { name: "Back" }));
    expect(list.scrollTop).toBe(0);

    await userEvent.click(screen.getByRole("button", { name: "Back" }));
    expect(useUiStore.getState().browseStack).toEqual([]);
    expect(container.querySelector(".browse-host")).toBeNull();
    expect(list).toBeVisible();
    expect(list.scrollTop).toBe(300);
  });
});
