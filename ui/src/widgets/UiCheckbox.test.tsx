// @vitest-environment jsdom
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { LabeledCheckbox, UiCheckbox, type CheckedState } from "./UiCheckbox";

function Controlled({ initial, onChange }: { initial: CheckedState; onChange?: (v: CheckedState) => void }) {
  const [checked, setChecked] = useState<CheckedState>(initial);
  return (
    <UiCheckbox
      checked={checked}
      aria-label="Select all"
      className="item-queue-check"
      onCheckedChange={(v) => {
        onChange?.(v);
        setChecked(v);
      }}
    />
  );
}

describe("UiCheckbox", () => {
  it.each([
    [false, "false", false],
    [true, "true", true],
    ["indeterminate" as const, "mixed", true],
  ])("state %s is announced as %s, indicator shown: %s", (state, aria, indicator) => {
    const { container } = render(<UiCheckbox checked={state} aria-label="Row" className="item-queue-check" />);
    const box = screen.getByRole("checkbox", { name: "Row" });
    expect(box).toHaveAttribute("aria-checked", aria);
    expect(box).toHaveClass("ui-checkbox", "item-queue-check");
    expect(box.tagName).toBe("BUTTON");
    const shown = container.querySelector(".ui-checkbox-indicator");
    expect(shown !== null).toBe(indicator);
    if (shown) expect(shown.querySelector("svg.ui-checkbox-check")).toHaveAttribute("stroke-width", "3");
  });

  it("a click on an indeterminate box checks it, the next unchecks it", async () => {
    const onChange = vi.fn();
    render(<Controlled initial="indeterminate" onChange={onChange} />);
    const box = screen.getByRole("checkbox");
    await userEvent.click(box);
    expect(box).toHaveAttribute("aria-checked", "true");
    await userEvent.click(box);
    expect(box).toHaveAttribute("aria-checked", "false");
    expect(onChange.mock.calls).toEqual([[true], [false]]);
  });

  it("toggles with Space from the keyboard, not with Enter", async () => {
    render(<Controlled initial={false} />);
    const box = screen.getByRole("checkbox");
    await userEvent.tab();
    expect(box).toHaveFocus();
    await userEvent.keyboard(" ");
    expect(box).toHaveAttribute("aria-checked", "true");
    await userEvent.keyboard("{Enter}");
    expect(box).toHaveAttribute("aria-checked", "true");
    await userEvent.keyboard(" ");
    expect(box).toHaveAttribute("aria-checked", "false");
  });

  it("disabled takes no clicks", async () => {
    const onChange = vi.fn();
    render(<UiCheckbox checked={false} disabled aria-label="Row" onCheckedChange={onChange} />);
    await userEvent.click(screen.getByRole("checkbox"));
    expect(onChange).not.toHaveBeenCalled();
    expect(screen.getByRole("checkbox")).toBeDisabled();
  });
});

describe("LabeledCheckbox", () => {
  function Labeled({ initial, onChange }: { initial: CheckedState; onChange: (v: boolean) => void }) {
    const [checked, setChecked] = useState<CheckedState>(initial);
    return (
      <LabeledCheckbox
        id="confirm-permanent"
        checked={checked}
        label="Delete permanently"
        className="confirm-option"
        onCheckedChange={(v) => {
          onChange(v);
          setChecked(v);
        }}
      />
    );
  }

  it("reports true only when the box becomes exactly checked, from the box or its text", async () => {
    const onChange = vi.fn();
    const { container } = render(<Labeled initial="indeterminate" onChange={onChange} />);
    const box = screen.getByRole("checkbox", { name: "Delete permanently" });
    expect(container.querySelector("label")).toHaveClass("confirm-option");
    await userEvent.click(box);
    expect(box).toHaveAttribute("aria-checked", "true");
    await userEvent.click(screen.getByText("Delete permanently"));
    expect(box).toHaveAttribute("aria-checked", "false");
    expect(onChange.mock.calls).toEqual([[true], [false]]);
  });
});
