import type { KeyboardEvent } from "react";

/**
 * The keys of a tab list: ArrowLeft and ArrowRight choose the tab before or after the current
 * one (wrapping round), Home and End the first and last; the chosen tab takes the focus. Tabs are
 * found as the list's children with the tab role, in order.
 */
export function onTabListKeyDown<V>(
  event: KeyboardEvent<HTMLElement>,
  values: readonly V[],
  current: V,
  choose: (value: V) => void,
): void {
  const at = values.indexOf(current);
  let next: number;
  switch (event.key) {
    case "ArrowLeft":
      next = (at - 1 + values.length) % values.length;
      break;
    case "ArrowRight":
      next = (at + 1) % values.length;
      break;
    case "Home":
      next = 0;
      break;
    case "End":
      next = values.length - 1;
      break;
    default:
      return;
  }
  event.preventDefault();
  choose(values[next]);
  event.currentTarget.querySelectorAll<HTMLElement>('[role="tab"]')[next]?.focus();
}
