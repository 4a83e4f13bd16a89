import { LabeledCheckbox } from "../widgets/UiCheckbox";
import { cx } from "../widgets/classes";

/** The checkbox id of a row: "queue-" and the key, with anything but [A-Za-z0-9_-] as "_". */
export function rowCheckboxId(rowKey: string): string {
  return `queue-${rowKey.replace(/[^A-Za-z0-9_-]/g, "_")}`;
}

export interface RowCheckboxProps {
  rowKey: string;
  name: string;
  checked: boolean;
  onCheckedChange: (checked: boolean) => void;
  tabIndex?: number;
}

/** A row's queue checkbox; its label is for assistive technology, and its clicks stay off the row. */
export function RowCheckbox({ rowKey, name, checked, onCheckedChange, tabIndex }: RowCheckboxProps) {
  return (
    <LabeledCheckbox
      id={rowCheckboxId(rowKey)}
      checked={checked}
      onCheckedChange={onCheckedChange}
      label={`Select ${name} for delete`}
      className={cx("item-queue-check", checked && "is-checked")}
      tabIndex={tabIndex}
      onClick={(event) => event.stopPropagation()}
    />
  );
}
