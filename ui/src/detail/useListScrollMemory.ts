import { useEffect, useLayoutEffect, useRef, type RefObject } from "react";
import { useUiStore } from "../stores";

/**
 * Keeps the result list's scroll position across detail views; returns the ref for the list's
 * scroll region. Every scroll of the region is saved while no detail view is open, and each time
 * the browse stack empties again the region goes back to the saved position (hidden, it lost its
 * own).
 */
export function useListScrollMemory<T extends HTMLElement>(): RefObject<T | null> {
  const region = useRef<T>(null);
  const browsing = useUiStore((state) => state.browseStack.length > 0);
  const wasBrowsing = useRef(browsing);

  useEffect(() => {
    const element = region.current;
    if (!element) return;
    const save = () => {
      const ui = useUiStore.getState();
      if (ui.browseStack.length === 0) ui.setListScrollTop(element.scrollTop);
    };
    element.addEventListener("scroll", save, { passive: true });
    return () => element.removeEventListener("scroll", save);
  }, []);

  // Before the screen is painted, so the list never shows at the top first.
  useLayoutEffect(() => {
    if (wasBrowsing.current && !browsing && region.current) {
      region.current.scrollTop = useUiStore.getState().listScrollTop;
    }
    wasBrowsing.current = browsing;
  }, [browsing]);

  return region;
}
