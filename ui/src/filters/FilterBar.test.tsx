// @vitest-environment jsdom
import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it } from "vitest";
import { useScanStore, useUiStore } from "../stores";
import { resetStores } from "../test/fixtures";
import { FilterBar } from "./FilterBar";
import { sizeHint } from "./filterOptions";

const ui = () => useUiStore.getState();
const options = () =>
  screen.getAllByRole("option").map((option) => ({
    label: option.querySelector("span:not([class])")?.textContent ?? option.textContent,
    hint: option.querySelector(".ui-select-item-hint")?.textContent,
    icon: option.querySelector(".ui-select-item-icon svg") !== null,
    selected: option.getAttribute("aria-selected") === "true",
  }));

beforeEach(resetStores);

describe("sizeHint", () => {
  const summary = {
    totalItems: 2,
    totalBytes: 3_500_000,
    categories: [
      { category: "DevCache" as const, itemCount: 1, totalBytes: 3_500_000 },
      { category: "Trash" as const, itemCount: 1, totalBytes: 0 },
    ],
  };
  it.each([
    [null, "all", "—"],
    [null, "DevCache", "—"],
    [summary, "all", "3.5 MB"],
    [summary, "DevCache", "3.5 MB"],
    [summary, "Trash", "0 B"],
    [summary, "Browser", "0 B"],
  ] as const)("summary %#, %s: %s", (given, type, expected) => {
    expect(sizeHint(given, type)).toBe(expected);
  });
});

describe("FilterBar", () => {
  it("lays out Type at the left, then the Decision tabs and Last used, with their defaults", () => {
    const { container } = render(<FilterBar />);
    const bar = container.querySelector(":scope > .filter-bar")!;
    const type = screen.getByRole("combobox", { name: "Type" });
    const age = screen.getByRole("combobox", { name: "Last used" });
    expect(type.parentElement).toBe(bar);
    expect(type).toHaveClass("ui-select-trigger", "filter-select");
    expect(age).toHaveClass("ui-select-trigger", "filter-select", "filter-age-select");
    expect(age.parentElement).toHaveClass("filter-bar-right");
    expect(type.querySelector(".filter-select-value")).toHaveTextContent("All");
    expect(type.querySelector(".ui-select-value > svg")).toHaveAttribute("aria-hidden", "true");
    expect(age.querySelector(".filter-select-value")).toHaveTextContent("2 months+");
    expect(age.querySelector(".ui-select-value > svg")).toBeNull();
    expect(type.querySelector("svg.ui-select-chevron")).toHaveAttribute("width", "16");

    const tabs = within(screen.getByRole("tablist", { name: "Decision" }));
    expect(screen.getByRole("tablist")).toHaveClass("filter-tabs");
    expect(
      tabs.getAllByRole("tab").map((tab) => [tab.textContent, tab.className, tab.getAttribute("aria-selected")]),
    ).toEqual([
      ["All", "filter-tab", "false"],
      ["Remove", "filter-tab is-active", "true"],
      ["Review", "filter-tab", "false"],
      ["Keep", "filter-tab", "false"],
    ]);
  });

  it("a Decision tab sets the verdict", async () => {
    render(<FilterBar />);
    await userEvent.click(screen.getByRole("tab", { name: "Keep" }));
    expect(ui().verdict).toBe("Keep");
    expect(screen.getByRole("tab", { name: "Keep" })).toHaveClass("is-active");
    await userEvent.click(screen.getByRole("tab", { name: "All" }));
    expect(ui().verdict).toBe("all");
  });

  it("offers every Type in order with its icon and size hint, and sets the type", async () => {
    render(<FilterBar />);
    await userEvent.click(screen.getByRole("combobox", { name: "Type" }));
    const content = document.querySelector(".ui-select-content")!;
    expect(content).toHaveClass("ui-select-content-hints");
    const shown = options();
    expect(shown.map((o) => o.label)).toEqual([
      "All",
      "Dev cache",
      "Dev stores",
      "App Support",
      "Downloads",
      "Trash",
      "Dotfiles",
      "Unused apps",
      "Developer",
      "System cache",
      "Browser",
      "Backups",
      "Large files",
    ]);
    // No summary yet: every hint is a dash; an option's name holds all it shows, its hint too.
    expect(new Set(shown.map((o) => o.hint))).toEqual(new Set(["—"]));
    expect(screen.getByRole("option", { name: "Dev stores —" })).toBeInTheDocument();
    expect(shown.every((o) => o.icon)).toBe(true);
    expect(shown.map((o) => o.selected)).toEqual([true, ...Array(12).fill(false)]);
    const check = document.querySelector('[aria-selected="true"] .ui-select-item-indicator svg');
    expect(check).toHaveAttribute("stroke-width", "2.5");
    expect(check).toHaveAttribute("width", "14");

    await userEvent.click(screen.getByRole("option", { name: "Dev stores —" }));
    expect(ui().type).toBe("DevStores");
    expect(screen.getByRole("combobox", { name: "Type" }).querySelector(".filter-select-value")).toHaveTextContent(
      "Dev stores",
    );
  });

  it("hints follow the summary, with 0 B for categories it lacks", async () => {
    render(<FilterBar />);
    act(() =>
      useScanStore.getState().setSummary({
        totalItems: 1,
        totalBytes: 2_000_000_000,
        categories: [{ category: "Downloads", itemCount: 1, totalBytes: 2_000_000_000 }],
      }),
    );
    await userEvent.click(screen.getByRole("combobox", { name: "Type" }));
    const hints = Object.fromEntries(options().map((o) => [o.label, o.hint]));
    expect([hints.All, hints.Downloads, hints.Trash, hints["Dev cache"]]).toEqual(["2.00 GB", "2.00 GB", "0 B", "0 B"]);
  });

  it("offers the Last used options in order, without icons or hints, and sets the filter", async () => {
    render(<FilterBar />);
    await userEvent.click(screen.getByRole("combobox", { name: "Last used" }));
    expect(document.querySelector(".ui-select-content")).not.toHaveClass("ui-select-content-hints");
    expect(options()).toEqual(
      ["All", "2 weeks+", "4 weeks+", "2 months+", "6 months+"].map((label) => ({
        label,
        hint: undefined,
        icon: false,
        selected: label === "2 months+",
      })),
    );
    await userEvent.click(screen.getByRole("option", { name: "6 months+" }));
    expect(ui().ageFilter).toBe("6months");
  });
});
