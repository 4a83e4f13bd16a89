import * as Checkbox from "@radix-ui/react-checkbox";
import { Check } from "lucide-react";
import type { MouseEventHandler, ReactNode } from "react";
import { cx } from "./classes";

export type CheckedState = boolean | "indeterminate";

export interface UiCheckboxProps {
  id?: string;
  checked: CheckedState;
  onCheckedChange?: (checked: CheckedState) => void;
  disabled?: boolean;
  "aria-label"?: string;
  className?: string;
  tabIndex?: number;
}

/**
 * The accessible checkbox: a button with the checkbox role, announced as mixed while
 * indeterminate; a click on an indeterminate box checks it.
 */
export function UiCheckbox({ id, checked, onCheckedChange, disabled, className, tabIndex, ...rest }: UiCheckboxProps) {
  return (
    <Checkbox.Root
      id={id}
      checked={checked}
      onCheckedChange={onCheckedChange}
      disabled={disabled}
      aria-label={rest["aria-label"]}
      tabIndex={tabIndex}
      className={cx("ui-checkbox", className)}
    >
      <Checkbox.Indicator className="ui-checkbox-indicator">
        <Check className="ui-checkbox-check" strokeWidth={3} aria-hidden="true" />
      </Checkbox.Indicator>
    </Checkbox.Root>
  );
}

export interface LabeledCheckboxProps {
  id: string;
  checked: CheckedState;
  /** Called with true only when the new state is exactly checked. */
  onCheckedChange: (checked: boolean) => void;
  label: ReactNode;
  className?: string;
  onClick?: MouseEventHandler<HTMLLabelElement>;
  tabIndex?: number;
}

/** A checkbox with its text, both inside one label bound to the box. */
export function LabeledCheckbox({
  id,
  checked,
  onCheckedChange,
  label,
  className,
  onClick,
  tabIndex,
}: LabeledCheckboxProps) {
  return (
    <label htmlFor={id} className={cx("ui-labeled-checkbox", className)} onClick={onClick}>
      <UiCheckbox
        id={id}
        checked={checked}
        tabIndex={tabIndex}
        onCheckedChange={(next) => onCheckedChange(next === true)}
      />
      <span>{label}</span>
    </label>
  );
}
