// @vitest-environment jsdom
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { Meter, type MeterSegment } from "./Meter";

const segs = (container: HTMLElement, sel: string) => [...container.querySelectorAll<HTMLElement>(sel)];

describe("Meter", () => {
  it("draws one segment per share with its tone and width; drops empty, negative and non-finite shares", () => {
    const segments: MeterSegment[] = [
      { key: "used", pct: 60.4, tone: "used" },
      { key: "zero", pct: 0, tone: "danger" },
      { key: "neg", pct: -3, tone: "danger" },
      { key: "nan", pct: Number.NaN, tone: "danger" },
      { key: "inf", pct: Number.POSITIVE_INFINITY, tone: "danger" },
      { key: "reclaim", pct: 10, tone: "reclaim" },
      { key: "free", pct: 29.6, tone: "available" },
    ];
    const { container } = render(<Meter segments={segments} className="status-meter" />);
    const drawn = segs(container, ".meter > .meter-seg");
    expect(drawn.map((s) => s.className)).toEqual([
      "meter-seg meter-seg-used",
      "meter-seg meter-seg-reclaim",
      "meter-seg meter-seg-available",
    ]);
    expect(drawn.map((s) => s.style.width)).toEqual(["60.4%", "10%", "29.6%"]);
    const meter = screen.getByRole("meter");
    expect(meter).toHaveClass("status-meter");
    expect(meter).toHaveAttribute("aria-valuemin", "0");
    expect(meter).toHaveAttribute("aria-valuemax", "100");
    // used + reclaim, the available share not counted.
    expect(meter).toHaveAttribute("aria-valuenow", "70");
  });

  it("caps a share at the whole bar and the value at 100", () => {
    const { container } = render(
      <Meter
        segments={[
          { key: "a", pct: 150, tone: "danger" },
          { key: "b", pct: 20, tone: "used" },
        ]}
      />,
    );
    expect(segs(container, ".meter-seg")[0].style.width).toBe("100%");
    expect(screen.getByRole("meter")).toHaveAttribute("aria-valuenow", "100");
  });

  it("without tips: no hit areas, and the meter stays part of the drag region", () => {
    const { container } = render(<Meter segments={[{ key: "a", pct: 1, tone: "used" }]} />);
    expect(container.querySelector(".meter-hits")).toBeNull();
    expect(screen.getByRole("meter")).not.toHaveAttribute("data-drag-region");
    expect(segs(container, ".meter-seg")[0].style.minWidth).toBe("");
  });

  it("with tips: hit areas over the bar, a least width for thin tipped segments, a tooltip on hover", async () => {
    const segments: MeterSegment[] = [
      { key: "used", pct: 70, tone: "used", tip: { label: "Used", value: "350.00 GB" } },
      { key: "reclaim", pct: 1, tone: "reclaim", tip: { label: "Reclaimable", value: "5.00 GB" } },
      { key: "thin", pct: 1, tone: "danger" },
      { key: "free", pct: 28, tone: "available" },
    ];
    const { container } = render(<Meter segments={segments} />);
    expect(screen.getByRole("meter")).toHaveAttribute("data-drag-region", "false");
    const drawn = segs(container, ".meter-seg");
    expect(drawn.map((s) => s.style.minWidth)).toEqual(["", "8px", "", ""]);
    const hits = segs(container, ".meter-hits > .meter-hit");
    expect(hits.map((h) => h.classList.contains("has-tip"))).toEqual([true, true, false, false]);
    expect(hits.map((h) => h.style.width)).toEqual(["70%", "1%", "1%", "28%"]);
    expect(hits[1].style.minWidth).toBe("8px");

    expect(screen.queryByRole("tooltip")).toBeNull();
    await userEvent.hover(hits[1]);
    expect(screen.getByRole("tooltip")).toHaveTextContent(/^Reclaimable 5\.00 GB$/);
    expect(screen.getByRole("tooltip")).toHaveClass("meter-tooltip");
    await userEvent.unhover(hits[1]);
    await userEvent.hover(hits[2]);
    expect(screen.queryByRole("tooltip")).toBeNull();
  });

  it.each<[string, number, boolean, string]>([
    ["a tipped share just above 0", 0.01, true, "8px"],
    ["a tipped share just below 2 %", 1.99, true, "8px"],
    ["a tipped share of exactly 2 %", 2, true, ""],
    ["a tipped share above 2 %", 2.01, true, ""],
    ["an untipped share below 2 %", 1.99, false, ""],
  ])("least width: %s", (_name, pct, tipped, minWidth) => {
    const tip = tipped ? { label: "Used", value: "1.00 GB" } : undefined;
    const { container } = render(
      <Meter
        segments={[
          { key: "thin", pct, tone: "used", tip },
          { key: "rest", pct: 100 - pct, tone: "available", tip: { label: "Free", value: "9.00 GB" } },
        ]}
      />,
    );
    expect(segs(container, ".meter > .meter-seg")[0].style.minWidth).toBe(minWidth);
    expect(segs(container, ".meter-hits > .meter-hit")[0].style.minWidth).toBe(minWidth);
  });
});
