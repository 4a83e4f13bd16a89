import { useLayoutEffect, useRef, type ReactNode } from "react";
import { cx } from "../widgets/classes";
import { selectionController, useSelection } from "./SelectionController";

export interface FocusableRowProps {
  rowKey: string;
  /** The row's accessible name: its name alone, the other cells being read as cells. */
  label: string;
  className?: string;
  /** Whether the row is queued, for assistive technology; left out for a row that cannot be. */
  selected?: boolean;
  /** The row's place in its table, counting the header as 1 (the list draws only some rows). */
  rowIndex?: number;
  children?: ReactNode;
}

/**
 * The wrapper of every row: a table row that is marked while focused, and focused when the mouse
 * moves into it (the page's pointer listener, `useGlobalKeys`) or the keyboard focus enters it.
 * The highlighted row is also the one the keyboard focus sits on, and the list's one stop in the
 * Tab order.
 */
export function FocusableRow({ rowKey, label, className, selected, rowIndex, children }: FocusableRowProps) {
  const focused = useSelection((state) => state.focusKey === rowKey);
  const tabStop = useSelection((state) => selectionController.tabStopKey(state) === rowKey);
  const ref = useRef<HTMLDivElement>(null);
  // A row drawn after the keys moved to it (a windowed list scrolls it in) takes the focus then.
  useLayoutEffect(() => {
    if (focused && ref.current) selectionController.claimFocus(rowKey, ref.current, true);
  }, [focused, rowKey]);
  // A row that goes while it holds the focus leaves it in the list, not on the page's body.
  useLayoutEffect(() => {
    const element = ref.current;
    return () => {
      if (element) selectionController.rowLeaving(rowKey, element);
    };
  }, [rowKey]);
  return (
    <div
      ref={ref}
      role="row"
      aria-label={label}
      tabIndex={tabStop ? 0 : -1}
      aria-selected={selected}
      aria-rowindex={rowIndex}
      className={cx(className, focused && "is-focused")}
      data-focus-key={rowKey}
      // Where Tab reaches a row or its controls, the row they sit in is the one the keys act on.
      onFocus={() => selectionController.rowFocused(rowKey)}
    >
      {children}
    </div>
  );
}

/** Whether the row's own controls are in the Tab order: only on the row that holds the list's stop. */
export function useRowTabStop(rowKey: string): boolean {
  return useSelection((state) => selectionController.tabStopKey(state) === rowKey);
}
