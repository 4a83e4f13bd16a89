import type { ComponentProps } from "react";
import { cx } from "./classes";

export type UiButtonVariant = "default" | "outline" | "ghost" | "destructive";

export interface UiButtonProps extends ComponentProps<"button"> {
  variant?: UiButtonVariant;
  size?: "default" | "sm";
}

/** A button with the interface's looks; every other property goes to the button unchanged. */
export function UiButton({ variant = "default", size = "default", className, ...rest }: UiButtonProps) {
  return <button {...rest} className={cx("ui-btn", `ui-btn-${variant}`, size === "sm" && "ui-btn-sm", className)} />;
}
