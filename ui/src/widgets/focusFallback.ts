/**
 * Where the keyboard focus goes when what held it has gone (a deleted row, a dialog whose opener
 * left with it): the shown list's stop in the Tab order, else the list's region itself, so that
 * the focus never falls back to the page's body.
 */
export function listFocusTarget(): HTMLElement | null {
  const region = listRegion();
  if (!region) return null;
  return region.querySelector<HTMLElement>('[data-focus-key][tabindex="0"]') ?? region;
}

/** The shown list's scroll region, which takes the focus without scrolling. */
export function listRegion(): HTMLElement | null {
  return [...document.querySelectorAll<HTMLElement>(".popover-list")].find((element) => !element.hidden) ?? null;
}

/** Puts the focus on the shown list; see `listFocusTarget`. */
export function focusList(): void {
  listFocusTarget()?.focus({ preventScroll: true });
}

/** Whether nothing on the page holds the keyboard focus. */
export function focusIsLost(): boolean {
  const active = document.activeElement;
  return active === null || active === document.body || !active.isConnected;
}
