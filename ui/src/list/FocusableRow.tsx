import type { ReactNode } from "react";
import { cx } from "../widgets/classes";
import { selectionController, useSelection } from "./SelectionController";

export interface FocusableRowProps {
  rowKey: string;
  className?: string;
  children?: ReactNode;
}

/** The wrapper of every row: marked while focused, and focused when the mouse or the keyboard focus enters it. */
export function FocusableRow({ rowKey, className, children }: FocusableRowProps) {
  const focused = useSelection((state) => state.focusKey === rowKey);
  return (
    <div
      className={cx(className, focused && "is-focused")}
      data-focus-key={rowKey}
      onMouseEnter={() => selectionController.hover(rowKey)}
      // Where Tab reaches a row's controls, the row they sit in is the one the keys act on.
      onFocus={() => selectionController.hover(rowKey)}
    >
      {children}
    </div>
  );
}
