// @vitest-environment jsdom
import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { MemoryTransport } from "../bridge";
import { DetailHost } from "../detail";
import type { BrowserCleanerResult, BrowserKind, StoreEntry } from "../records";
import { useScanStore, useUiStore } from "../stores";
import { settle } from "../test/settle";
import { deferred, endMemoryBridge, scanItem, startWithMemoryBridge } from "../test/fixtures";
import { BrowserClearButton } from "./BrowserClearButton";
import { NativeCleanerSection } from "./NativeCleanerSection";

let bridge: MemoryTransport;
beforeEach(() => {
  bridge = startWithMemoryBridge();
});
afterEach(() => endMemoryBridge());

const requests = () => bridge.callsOf("open_browser_cleaner").map((call) => call.args.request);

describe("the browser cleaner's outcomes", () => {
  it.each<[string, BrowserCleanerResult | Error, string | null, string | null]>([
    ["not opened, no message", { opened: false, message: null }, "Could not open Chrome.", null],
    [
      "not opened, with a message",
      { opened: false, message: "Chrome is not installed." },
      "Chrome is not installed.",
      null,
    ],
    [
      "opened with a message",
      { opened: true, message: "Chrome opened its settings." },
      null,
      "Chrome opened its settings.",
    ],
    ["opened, no message", { opened: true, message: null }, null, null],
    ["rejected", new Error("open_browser_cleaner: spawn failed"), "open_browser_cleaner: spawn failed", null],
  ])("%s", async (_case, reply, error, message) => {
    bridge.reply("open_browser_cleaner", () => (reply instanceof Error ? Promise.reject(reply) : reply));
    const { container } = render(<NativeCleanerSection kind="chrome" />);
    await userEvent.click(screen.getByRole("button", { name: "Open" }));
    await settle();
    expect(container.querySelector(".item-error")?.textContent ?? null).toBe(error);
    const muted = container.querySelector(".maintenance-message");
    expect(muted?.textContent ?? null).toBe(message);
    if (muted) expect(muted).toHaveClass("muted");
  });

  it("the section asks for the whole browser, with its texts, and reads Opening… while busy", async () => {
    const reply = deferred<BrowserCleanerResult>();
    bridge.reply("open_browser_cleaner", () => reply.promise);
    render(<NativeCleanerSection kind="edge" />);
    expect(screen.getByText("Native cleaner")).toBeInTheDocument();
    expect(screen.getByText("Clear data in Microsoft Edge…")).toBeInTheDocument();
    expect(
      screen.getByText(
        "Opens Microsoft Edge's built-in clear-browsing-data dialog. Your bookmarks, passwords, and history are preserved.",
      ),
    ).toHaveClass("muted");
    await userEvent.click(screen.getByRole("button", { name: "Open" }));
    expect(screen.getByRole("button", { name: "Opening…" })).toBeDisabled();
    expect(requests()).toEqual([{ kind: "edge", profileDirectory: null }]);
    await act(async () => reply.resolve({ opened: true, message: null }));
    await settle();
    expect(screen.getByRole("button", { name: "Open" })).toBeEnabled();
  });

  it("the inline button asks for one profile and shows its outcome beside it", async () => {
    bridge.reply("open_browser_cleaner", { opened: false, message: null });
    const { container } = render(<BrowserClearButton kind="brave" profileDirectory="Profile 2" />);
    await userEvent.click(screen.getByRole("button", { name: "Clear" }));
    await settle();
    expect(requests()).toEqual([{ kind: "brave", profileDirectory: "Profile 2" }]);
    expect(container.querySelector(".browser-cleaner-inline .item-error")).toHaveTextContent("Could not open Brave.");
  });
});

describe("browser views", () => {
  const profile = (root: string, folder: string): StoreEntry => ({
    id: `profile-${folder}`,
    name: folder === "Default" ? "Person 1" : "Work",
    path: `${root}/${folder}`,
    sizeBytes: 5000,
    lastModified: null,
    verdict: "Review",
    reason: "Browser profile",
    isDeletable: true,
    hasChildren: true,
  });

  async function openBrowser(kind: BrowserKind, root: string, folders: string[]) {
    const browser = scanItem({ name: kind, category: "Browser", path: root, browserKind: kind, hasChildren: true });
    act(() => useScanStore.getState().setItems([browser]));
    bridge.reply("list_browser_profiles", {
      entries: folders.map((folder) => profile(root, folder)),
      truncated: false,
      hiddenRemove: 0,
    });
    bridge.reply("list_subfolders", { folders: [], files: null });
    bridge.reply("open_browser_cleaner", { opened: true, message: null });
    render(<DetailHost />);
    act(() => useUiStore.getState().pushBrowse({ itemId: browser.id, path: root, name: kind, kind: "folder" }));
    await settle();
  }

  it("a Chromium-family profile's Clear sends its folder name", async () => {
    await openBrowser("chrome", "/home/u/.config/google-chrome", ["Default", "Profile 2"]);
    const work = screen.getByText("Work", { selector: ".item-name-text" }).closest<HTMLElement>(".item-row")!;
    await userEvent.click(within(work).getByRole("button", { name: "Clear" }));
    await settle();
    expect(requests()).toEqual([{ kind: "chrome", profileDirectory: "Profile 2" }]);
  });

  it.each<BrowserKind>(["firefox", "safari"])(
    "%s profiles get no Clear button; the whole browser is cleared from the section, with no profile",
    async (kind) => {
      await openBrowser(kind, `/home/u/${kind}`, ["abc.default-release", "xyz.work"]);
      const profiles = document.querySelector(".browse-remove")!;
      expect(profiles.querySelectorAll(".item-row")).toHaveLength(2);
      expect(within(profiles as HTMLElement).queryByRole("button", { name: "Clear" })).toBeNull();
      await userEvent.click(screen.getByRole("button", { name: "Open" }));
      await settle();
      expect(requests()).toEqual([{ kind, profileDirectory: null }]);
    },
  );
});
