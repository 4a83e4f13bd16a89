// @vitest-environment jsdom
import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { PopoverApp } from "./PopoverApp";

describe("PopoverApp", () => {
  it("lays out the window's regions, with the status header as the only drag region", () => {
    const { container } = render(<PopoverApp />);
    const popover = container.querySelector(":scope > .popover")!;
    expect([...popover.children].map((c) => c.className)).toEqual(["status-header", "popover-main"]);
    expect([...container.querySelectorAll("[data-drag-region]")].map((e) => e.className)).toEqual(["status-header"]);
    expect(popover.querySelector(".status-header")).toHaveAttribute("data-drag-region", "true");
  });
});
