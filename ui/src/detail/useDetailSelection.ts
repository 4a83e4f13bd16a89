import { useLayoutEffect } from "react";
import { selectionController, type SelectionRow } from "../list";

/**
 * Hands a detail view's rows to the page's selection whenever they change, before the screen is
 * painted so that a key pressed right after sees them; takes them back when the view goes.
 */
export function useDetailSelection(rows: readonly SelectionRow[]): void {
  useLayoutEffect(() => selectionController.setItems(rows), [rows]);
  useLayoutEffect(() => () => selectionController.clearItems(), []);
}
