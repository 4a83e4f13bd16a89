import type { ReactNode } from "react";

/**
 * The header of a column whose cells lie over the row rather than on the grid of its middle
 * columns (a row's checkbox, its buttons): named for assistive technology alone, it takes no
 * place among the visible titles. Every row has a cell under it, empty where the row has no such
 * control, so that each cell is read with its own column's header.
 */
export function OffGridColumnHeader({ name, children }: { name: string; children?: ReactNode }) {
  if (children === undefined) {
    return (
      <span role="columnheader" className="visually-hidden">
        {name}
      </span>
    );
  }
  return (
    <span role="columnheader" aria-label={name} className="item-col-over">
      {children}
    </span>
  );
}

/** The names of those columns: before the row's head, and after it. */
export const selectColumn = "Select";
export const actionsColumn = "Actions";
