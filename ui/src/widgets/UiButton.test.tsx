// @vitest-environment jsdom
import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { UiButton } from "./UiButton";

describe("UiButton", () => {
  it.each([
    [{}, "ui-btn ui-btn-default"],
    [{ variant: "outline" as const }, "ui-btn ui-btn-outline"],
    [{ variant: "ghost" as const, size: "sm" as const }, "ui-btn ui-btn-ghost ui-btn-sm"],
    [{ variant: "destructive" as const, className: "confirm-go" }, "ui-btn ui-btn-destructive confirm-go"],
  ])("%o has the classes %s", (props, classes) => {
    render(<UiButton {...props}>Go</UiButton>);
    expect(screen.getByRole("button", { name: "Go" }).className).toBe(classes);
  });

  it("passes every other property to the button; disabled and busy forms take no clicks", async () => {
    const onClick = vi.fn();
    const { rerender } = render(
      <UiButton type="submit" title="Empty" aria-busy="true" disabled onClick={onClick}>
        Emptying…
      </UiButton>,
    );
    const button = screen.getByRole("button", { name: "Emptying…" });
    expect(button).toBeDisabled();
    expect(button).toHaveAttribute("type", "submit");
    expect(button).toHaveAttribute("title", "Empty");
    expect(button).toHaveAttribute("aria-busy", "true");
    await userEvent.click(button);
    expect(onClick).not.toHaveBeenCalled();

    rerender(<UiButton onClick={onClick}>Empty Trash</UiButton>);
    await userEvent.click(screen.getByRole("button", { name: "Empty Trash" }));
    expect(onClick).toHaveBeenCalledOnce();
  });
});
