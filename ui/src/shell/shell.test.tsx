// @vitest-environment jsdom
import { act } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { MemoryTransport } from "../bridge";
import { buildAppConfig, defaultSettings } from "../stores";
import { endMemoryBridge, startWithMemoryBridge, summary } from "../test/fixtures";
import { settle } from "../test/settle";
import { followColorScheme, lightSchemeClass } from "./colorScheme";
import { guardDrops } from "./dropGuard";
import { startPage } from "./start";

/** A system appearance the test turns, seen through `matchMedia` as an engine reports it. */
function appearance(light: boolean) {
  const listeners = new Set<() => void>();
  const media = {
    get matches() {
      return light;
    },
    addEventListener: (_type: string, fn: () => void) => listeners.add(fn),
    removeEventListener: (_type: string, fn: () => void) => listeners.delete(fn),
  };
  const queries: string[] = [];
  const view = {
    matchMedia: (query: string) => {
      queries.push(query);
      return media;
    },
  } as unknown as Window;
  return {
    view,
    queries,
    listeners,
    turn(toLight: boolean) {
      light = toLight;
      for (const fn of listeners) fn();
    },
  };
}

describe("the colour scheme", () => {
  it.each([
    ["dark", false],
    ["light", true],
  ])("starts %s with the system and follows each change until stopped", (_name, light) => {
    const system = appearance(light);
    const root = document.createElement("html");
    const stop = followColorScheme(root, system.view);
    expect(system.queries).toEqual(["(prefers-color-scheme: light)"]);
    expect(root.classList.contains(lightSchemeClass)).toBe(light);

    system.turn(!light);
    expect(root.classList.contains(lightSchemeClass)).toBe(!light);
    system.turn(light);
    expect(root.classList.contains(lightSchemeClass)).toBe(light);

    stop();
    expect(system.listeners.size).toBe(0);
    system.turn(!light);
    expect(root.classList.contains(lightSchemeClass)).toBe(light);
  });

  it("leaves the root's other classes alone", () => {
    const system = appearance(true);
    const root = document.createElement("html");
    root.className = "platform-macos";
    followColorScheme(root, system.view);
    system.turn(false);
    expect(root.className).toBe("platform-macos");
  });
});

describe("the drop guard", () => {
  // A drag over or a drop on any element, one whose own handler would take it included.
  const drag = (type: "dragover" | "drop", target: Element) => {
    const event = new Event(type, { bubbles: true, cancelable: true });
    target.dispatchEvent(event);
    return event.defaultPrevented;
  };

  it("refuses drags and drops anywhere on the page until lifted", () => {
    document.body.innerHTML = `<div><textarea></textarea><span id="deep"></span></div>`;
    const field = document.querySelector("textarea")!;
    const deep = document.getElementById("deep")!;
    const taken = vi.fn((event: Event) => event.stopPropagation());
    deep.addEventListener("drop", taken);

    const lift = guardDrops(window);
    for (const type of ["dragover", "drop"] as const) {
      for (const target of [document.body, field, deep]) expect(drag(type, target)).toBe(true);
    }
    lift();
    expect(drag("drop", field)).toBe(false);
    expect(drag("dragover", document.body)).toBe(false);
    document.body.innerHTML = "";
  });
});

describe("the page's start", () => {
  let bridge: MemoryTransport;
  beforeEach(() => {
    bridge = startWithMemoryBridge();
    bridge.reply("get_cached_scan", { scannedAt: 5, summary: summary(0), items: [] });
    bridge.reply("get_app_config", buildAppConfig(defaultSettings));
    bridge.reply("save_app_config", null);
    bridge.reply("get_disk_info", { totalBytes: 10, usedBytes: 4, availableBytes: 6, pressure: "ok" });
    bridge.reply("check_full_disk_access", true);
  });
  afterEach(() => {
    endMemoryBridge();
    document.documentElement.className = "";
    document.body.innerHTML = "";
  });

  it("renders the interface into the root element, with the scheme class and the drop guard in place", async () => {
    document.body.innerHTML = `<div id="root"></div>`;
    const matchMedia = vi.spyOn(window, "matchMedia");
    let root: ReturnType<typeof startPage> = null;
    act(() => {
      root = startPage(document);
    });
    await settle();
    expect(matchMedia).toHaveBeenCalledWith("(prefers-color-scheme: light)");
    // The setup's engine prefers no light appearance: dark.
    expect(document.documentElement).not.toHaveClass(lightSchemeClass);
    expect(document.documentElement).not.toHaveClass("platform-macos");
    const popover = document.querySelector("#root > .popover")!;
    expect(popover.querySelector(":scope > header.status-header")).not.toBeNull();
    expect(bridge.callsOf("get_cached_scan")).toHaveLength(1);
    const drop = new Event("drop", { bubbles: true, cancelable: true });
    popover.dispatchEvent(drop);
    expect(drop.defaultPrevented).toBe(true);
    act(() => root!.unmount());
    matchMedia.mockRestore();
  });

  it.each([
    ["MacIntel", true],
    ["Linux x86_64", false],
  ])("on the platform %s marks the root as macOS: %s", (platform, mac) => {
    const spy = vi.spyOn(navigator, "platform", "get").mockReturnValue(platform);
    // No element to render into: only the root's classes happen.
    expect(startPage(document)).toBeNull();
    expect(document.documentElement.classList.contains("platform-macos")).toBe(mac);
    spy.mockRestore();
  });
});
