import type { ReactNode } from "react";
import { cx } from "../widgets/classes";
import { UiSelect, UiSelectContent, UiSelectItem, UiSelectTrigger } from "./UiSelect";

export interface FilterOption<V extends string = string> {
  value: V;
  label: string;
  hint?: string;
  icon?: ReactNode;
}

export interface FilterSelectProps<V extends string> {
  value: V;
  onValueChange: (value: V) => void;
  options: readonly FilterOption<V>[];
  "aria-label": string;
  className?: string;
}

/** A filter's drop-down: the trigger shows the chosen option's icon and label. */
export function FilterSelect<V extends string>({
  value,
  onValueChange,
  options,
  className,
  ...rest
}: FilterSelectProps<V>) {
  const selected = options.find((option) => option.value === value);
  const hasHints = options.some((option) => option.hint !== undefined);
  return (
    <UiSelect value={value} onValueChange={(next) => onValueChange(next as V)}>
      <UiSelectTrigger className={cx("filter-select", className)} aria-label={rest["aria-label"]}>
        {selected?.icon}
        <span className="filter-select-value">{selected?.label}</span>
      </UiSelectTrigger>
      <UiSelectContent className={hasHints ? "ui-select-content-hints" : undefined}>
        {options.map((option) => (
          <UiSelectItem
            key={option.value}
            value={option.value}
            label={option.label}
            icon={option.icon}
            hint={option.hint}
          />
        ))}
      </UiSelectContent>
    </UiSelect>
  );
}
