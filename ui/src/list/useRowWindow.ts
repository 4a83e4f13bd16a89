import { useVirtualizer, type VirtualItem, type Virtualizer } from "@tanstack/react-virtual";

/** Rows drawn beyond each edge of the viewport, so short moves and scrolls find them drawn. */
const overscanRows = 4;

export type RowWindowOptions<E extends Element> = Omit<
  Parameters<typeof useVirtualizer<HTMLElement, E>>[0],
  "overscan"
>;

export interface RowWindow<E extends Element> {
  virtualizer: Virtualizer<HTMLElement, E>;
  /** The rows to draw, in order. */
  drawn: VirtualItem[];
  /**
   * The room the rows not drawn take above and below those drawn (as padding of the element the
   * rows are laid out in, or as blank space beside them), so that the region scrolls over every row.
   */
  before: number;
  after: number;
}

/**
 * The windowing of every long list of the page: only the rows near the region's viewport are
 * drawn, in the flow of the region, with room kept for the rest.
 */
export function useRowWindow<E extends Element>(options: RowWindowOptions<E>): RowWindow<E> {
  // eslint-disable-next-line react-hooks/incompatible-library -- the virtualizer is read, never memoised
  const virtualizer = useVirtualizer<HTMLElement, E>({ ...options, overscan: overscanRows });
  const drawn = virtualizer.getVirtualItems();
  const first = drawn[0];
  const last = drawn[drawn.length - 1];
  const margin = options.scrollMargin ?? 0;
  const total = virtualizer.getTotalSize();
  // With no row drawn (the region is hidden and has no height) the padding still spans every row:
  // a list that collapsed would lose the scroll position restored when the region shows again.
  return {
    virtualizer,
    drawn,
    before: first ? first.start - margin : 0,
    after: last ? Math.max(0, total - (last.end - margin)) : total,
  };
}
