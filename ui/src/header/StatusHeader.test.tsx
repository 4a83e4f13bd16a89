// @vitest-environment jsdom
import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { MemoryTransport } from "../bridge";
import type { DiskInfo, DiskPressure } from "../records";
import { useScanStore, useSettingsStore } from "../stores";
import { endMemoryBridge, startWithMemoryBridge, summary } from "../test/fixtures";
import { StatusHeader } from "./StatusHeader";

const GB = 1_000_000_000;
const disk = (usedGb: number, totalGb = 500, pressure: DiskPressure = "ok"): DiskInfo => ({
  totalBytes: totalGb * GB,
  usedBytes: usedGb * GB,
  availableBytes: (totalGb - usedGb) * GB,
  pressure,
});

let bridge: MemoryTransport;
beforeEach(() => {
  bridge = startWithMemoryBridge();
  bridge.reply("get_disk_info", disk(120));
  bridge.reply("check_full_disk_access", true);
  bridge.reply("open_privacy_settings", null);
});
afterEach(endMemoryBridge);

const settle = () => act(async () => {});
const scan = () => useScanStore.getState();

async function mount() {
  const view = render(<StatusHeader />);
  await settle();
  await vi.waitFor(() => expect(bridge.listenerCount("disk-updated")).toBe(1));
  return view;
}

const header = (c: HTMLElement) => c.querySelector<HTMLElement>("header.status-header")!;
const meta = (c: HTMLElement) => c.querySelector<HTMLElement>(".status-top > .status-meta.muted")!;
const values = (c: HTMLElement) => [...c.querySelectorAll(".status-value")].map((v) => v.textContent);
const segments = (c: HTMLElement) =>
  [...c.querySelectorAll<HTMLElement>(".status-meter .meter > .meter-seg")].map((s) => [s.className, s.style.width]);
const diskCalls = () => bridge.calls.filter((c) => c.cmd === "get_disk_info" || c.cmd === "check_full_disk_access");

describe("StatusHeader", () => {
  it("is the window's drag region, with the brand and its icon hidden from assistive technology", async () => {
    const { container } = await mount();
    expect(header(container)).toHaveAttribute("data-drag-region", "true");
    const brand = container.querySelector(".status-top > .status-brand")!;
    expect(brand).toHaveTextContent(/^Brindle$/);
    const icon = brand.querySelector("img.status-brand-icon")!;
    expect(icon).toHaveAttribute("src", "/icon.png");
    expect(icon).toHaveAttribute("alt", "");
    expect(icon).toHaveAttribute("aria-hidden", "true");
    expect([icon.getAttribute("width"), icon.getAttribute("height")]).toEqual(["16", "16"]);
  });

  describe("the scan-state line", () => {
    it.each<[string, number | null, string]>([
      ["no scan yet", null, "Waiting for first scan"],
      ["a time of 0", 0, "Waiting for first scan"],
      ["three hours ago", -3 * 3600, "3 hours ago"],
      ["a moment ago", -10, "just now"],
    ])("%s", async (_name, offset, text) => {
      const now = Date.now() / 1000;
      useSettingsStore.setState({
        settings: {
          ...useSettingsStore.getState().settings,
          lastScanAt: offset === null || offset === 0 ? offset : now + offset,
        },
      });
      scan().setSummary(summary(2));
      scan().setStatus("complete");
      const { container } = await mount();
      expect(meta(container)).toHaveTextContent(new RegExp(`^${text}$`));
      expect(container.querySelector(".status-meta-spin")).toBeNull();
    });

    it("while scanning shows a spinner and Updating…, whatever the last time", async () => {
      useSettingsStore.getState().setLastScanAt(Date.now() / 1000 - 7200);
      const { container } = await mount();
      act(() => scan().setStatus("scanning"));
      expect(meta(container)).toHaveTextContent(/^Updating…$/);
      const spinner = meta(container).querySelector("svg")!;
      expect(spinner).toHaveClass("spin", "status-meta-spin");
      expect(spinner).toHaveAttribute("width", "12");
      act(() => scan().setStatus("complete"));
      expect(meta(container)).toHaveTextContent(/^2 hours ago$/);
    });
  });

  describe("the figures and the meter", () => {
    it("without disk figures: dashes, no total, no segment, and the meter stays part of the drag region", async () => {
      bridge.fail("get_disk_info", "statvfs: no such file");
      vi.spyOn(console, "error").mockImplementation(() => {});
      const { container } = await mount();
      expect(values(container)).toEqual(["—", "—"]);
      expect(container.querySelector(".status-of")).toBeNull();
      expect(segments(container)).toEqual([]);
      const meter = screen.getByRole("meter");
      expect(meter).toHaveClass("status-meter");
      expect(meter).toHaveAttribute("aria-valuenow", "0");
      expect(meter).not.toHaveAttribute("data-drag-region");
    });

    it("used of total and remaining; the meter splits the used space by what the results could free", async () => {
      scan().setSummary(summary(3, 20 * GB));
      const { container } = await mount();
      const [used, remaining] = [...container.querySelectorAll(".status-metrics > .status-metric")];
      expect(used.className).toBe("status-metric");
      expect(used.querySelector(".status-label")).toHaveTextContent(/^Used$/);
      expect(used).toHaveTextContent(/^Used120\.0 GB of 500\.0 GB$/);
      expect(used.querySelector(".status-of")).toHaveTextContent(/^of 500\.0 GB$/);
      expect(remaining.className).toBe("status-metric status-metric-remaining");
      expect(remaining.querySelector(".status-label")).toHaveTextContent(/^Remaining$/);
      expect(remaining.querySelector(".status-value")).toHaveTextContent(/^380\.0 GB$/);
      expect(segments(container)).toEqual([
        ["meter-seg meter-seg-used", "20%"],
        ["meter-seg meter-seg-reclaim", "4%"],
        ["meter-seg meter-seg-available", "76%"],
      ]);
      // Used and reclaimable count; the free space does not.
      expect(screen.getByRole("meter")).toHaveAttribute("aria-valuenow", "24");
      expect(screen.getByRole("meter")).toHaveAttribute("data-drag-region", "false");

      const hits = [...container.querySelectorAll<HTMLElement>(".meter-hit")];
      await userEvent.hover(hits[0]);
      expect(screen.getByRole("tooltip")).toHaveTextContent(/^Used 100\.0 GB$/);
      await userEvent.hover(hits[1]);
      expect(screen.getByRole("tooltip")).toHaveTextContent(/^Reclaimable 20\.0 GB$/);
      await userEvent.unhover(hits[1]);
      await userEvent.hover(hits[2]);
      expect(screen.queryByRole("tooltip")).toBeNull();
    });

    it("results larger than the used space: the reclaim segment is the used space and used-only is dropped", async () => {
      bridge.reply("get_disk_info", disk(200));
      scan().setSummary(summary(3, 300 * GB));
      const { container } = await mount();
      expect(segments(container)).toEqual([
        ["meter-seg meter-seg-reclaim", "40%"],
        ["meter-seg meter-seg-available", "60%"],
      ]);
      await userEvent.hover(container.querySelector<HTMLElement>(".meter-hit.has-tip")!);
      expect(screen.getByRole("tooltip")).toHaveTextContent(/^Reclaimable 200\.0 GB$/);
    });

    it("a used-only share of 1 % gets the least width, a free share of 1 % its true width", async () => {
      bridge.reply("get_disk_info", disk(495));
      scan().setSummary(summary(3, 490 * GB));
      const { container } = await mount();
      const drawn = [...container.querySelectorAll<HTMLElement>(".meter > .meter-seg")];
      expect(drawn.map((s) => [s.style.width, s.style.minWidth])).toEqual([
        ["1%", "8px"],
        ["98%", ""],
        ["1%", ""],
      ]);
    });

    it.each<[DiskPressure, string, string]>([
      ["ok", "status-value", "meter-seg-available"],
      ["warn", "status-value status-value-warn", "meter-seg-danger"],
      ["critical", "status-value status-value-critical", "meter-seg-danger"],
    ])("pressure %s", async (pressure, remainingClass, freeTone) => {
      bridge.reply("get_disk_info", disk(450, 500, pressure));
      const { container } = await mount();
      expect(container.querySelector(".status-metric-remaining .status-value")!.className).toBe(remainingClass);
      expect(container.querySelector(".status-metric:not(.status-metric-remaining) .status-value")!.className).toBe(
        "status-value",
      );
      expect(segments(container).at(-1)).toEqual([`meter-seg ${freeTone}`, "10%"]);
    });
  });

  describe("refreshing the figures", () => {
    it("asks at mount and at each change of the summary or the scan status, not for other changes", async () => {
      await mount();
      expect(diskCalls().map((c) => c.cmd)).toEqual(["get_disk_info", "check_full_disk_access"]);
      act(() => scan().setStatus("scanning"));
      act(() => scan().setSummary(summary(1)));
      await settle();
      expect(diskCalls()).toHaveLength(6);
      act(() => scan().setProgress({ category: "DevCache", currentPath: "/p", itemsFound: 1, bytesFound: 1 }));
      act(() => useSettingsStore.getState().setLastScanAt(5));
      await settle();
      expect(diskCalls()).toHaveLength(6);
    });

    it("each disk-updated replaces the figures, and the subscription ends with the header", async () => {
      const { container, unmount } = await mount();
      act(() => bridge.emit("disk-updated", disk(300, 500, "warn")));
      expect(values(container)).toEqual(["300.0 GB", "200.0 GB"]);
      unmount();
      expect(bridge.listenerCount("disk-updated")).toBe(0);
    });

    it("replies are applied as they arrive: a late older reply overwrites newer figures", async () => {
      let answerFirst: (d: DiskInfo) => void = () => {};
      bridge.replyOnce("get_disk_info", () => new Promise((resolve) => (answerFirst = resolve)));
      bridge.replyOnce("get_disk_info", disk(250));
      const { container } = await mount();
      expect(values(container)).toEqual(["—", "—"]);
      act(() => scan().setSummary(summary(1)));
      await settle();
      expect(values(container)).toEqual(["250.0 GB", "250.0 GB"]);
      await act(async () => answerFirst(disk(100)));
      expect(values(container)).toEqual(["100.0 GB", "400.0 GB"]);
    });

    it("a failed get_disk_info is logged and keeps the figures", async () => {
      const errors = vi.spyOn(console, "error").mockImplementation(() => {});
      const { container } = await mount();
      bridge.fail("get_disk_info", "statvfs: I/O error");
      act(() => scan().setSummary(summary(1)));
      await settle();
      expect(errors).toHaveBeenCalledWith("get_disk_info failed: statvfs: I/O error");
      expect(values(container)).toEqual(["120.0 GB", "380.0 GB"]);
    });
  });

  describe("the Full Disk Access notice", () => {
    it("appears on false, stays after Open Settings, and goes when a later check answers true or fails", async () => {
      bridge.reply("check_full_disk_access", false);
      const { container } = await mount();
      const notice = container.querySelector(".status-fda")!;
      expect(notice).toHaveTextContent(/^Full Disk Access needed for some folders\.Open Settings$/);
      const button = screen.getByRole("button", { name: "Open Settings" });
      expect(button.className).toBe("ui-btn ui-btn-outline ui-btn-sm");

      bridge.reply("check_full_disk_access", true);
      await userEvent.click(button);
      expect(bridge.callsOf("open_privacy_settings")).toEqual([{ cmd: "open_privacy_settings", args: {} }]);
      await settle();
      expect(container.querySelector(".status-fda")).not.toBeNull();

      act(() => scan().setSummary(summary(1)));
      await settle();
      expect(container.querySelector(".status-fda")).toBeNull();

      bridge.reply("check_full_disk_access", false);
      act(() => scan().setSummary(summary(2)));
      await settle();
      expect(container.querySelector(".status-fda")).not.toBeNull();
      bridge.fail("check_full_disk_access", "no answer");
      act(() => scan().setSummary(summary(3)));
      await settle();
      expect(container.querySelector(".status-fda")).toBeNull();
    });

    it("a failing Open Settings shows nothing", async () => {
      const errors = vi.spyOn(console, "error");
      bridge.reply("check_full_disk_access", false);
      bridge.fail("open_privacy_settings", "no settings application");
      await mount();
      await userEvent.click(screen.getByRole("button", { name: "Open Settings" }));
      await settle();
      expect(errors).not.toHaveBeenCalled();
      expect(screen.getByRole("button", { name: "Open Settings" })).toBeInTheDocument();
    });

    it("is absent while access is granted", async () => {
      const { container } = await mount();
      expect(container.querySelector(".status-fda")).toBeNull();
    });
  });
});
