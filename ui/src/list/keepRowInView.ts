import { selectionController } from "./SelectionController";

/**
 * Watches a list region (in a layout effect; returns the watch's end): when it gets shorter (the
 * delete bar comes up under it, the window shrinks), the highlighted row that it hid by that stays
 * in view.
 */
export function keepRowInView(region: HTMLElement | null): (() => void) | undefined {
  if (region === null) return undefined;
  let height = region.clientHeight;
  const observer = new ResizeObserver(() => {
    const next = region.clientHeight;
    // Hidden, the region has no height; shown again, it grew.
    if (next > 0 && next < height) selectionController.regionShrank(region, height - next);
    height = next;
  });
  observer.observe(region);
  return () => observer.disconnect();
}
