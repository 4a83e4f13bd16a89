import { useEffect, useLayoutEffect, useRef } from "react";
import { selectionController } from "../list";
import { useUiStore } from "../stores";
import { focusIsLost, focusList } from "../widgets/focusFallback";

/**
 * Moves the keyboard focus with the views: onto a detail view's Back button when it opens, back
 * onto the row whose Detail opened it when it closes, and onto the list when a deletion ends with
 * the focus nowhere (its controls went with it). Call after the list's scroll memory, so the list
 * has its place back when its row is focused.
 */
export function useViewFocus(): void {
  const depth = useUiStore((state) => state.browseStack.length);
  // The focused row at each push, taken before the new view hands its rows to the selection.
  const openers = useRef<(string | null)[]>([]);
  const shownDepth = useRef(depth);
  const frame = useRef(0);

  useEffect(() => {
    let last = useUiStore.getState().browseStack.length;
    return useUiStore.subscribe((state) => {
      const next = state.browseStack.length;
      while (last < next) {
        openers.current[last] = selectionController.openedFrom ?? selectionController.focusKey;
        selectionController.openedFrom = null;
        last++;
      }
      last = next;
    });
  }, []);

  useLayoutEffect(() => {
    const before = shownDepth.current;
    shownDepth.current = depth;
    if (depth > before) {
      document.querySelector<HTMLElement>(".browse-back")?.focus({ preventScroll: true });
    } else if (depth < before) {
      const key = openers.current[depth] ?? null;
      openers.current.length = depth;
      if (key !== null && selectionController.items.some((row) => row.key === key)) {
        selectionController.pin(key);
        // The list region shown again gets its scroll position back and draws its rows in the
        // frames that follow; the row takes the focus once they are drawn, or when it is, so
        // that nothing scrolls the list meanwhile.
        let frames = 2;
        const later = () => {
          if (--frames > 0) return void (frame.current = requestAnimationFrame(later));
          if (useUiStore.getState().browseStack.length === depth) selectionController.focusRow(key);
        };
        frame.current = requestAnimationFrame(later);
      } else {
        focusList();
      }
    }
  }, [depth]);
  useEffect(() => () => cancelAnimationFrame(frame.current), []);

  const deleting = useUiStore((state) => state.deleteJob !== null);
  const wasDeleting = useRef(deleting);
  useEffect(() => {
    if (wasDeleting.current && !deleting && focusIsLost()) focusList();
    wasDeleting.current = deleting;
  }, [deleting]);
}
