import { useEffect, useState } from "react";

/**
 * A request generation: take a number when a request starts and check it when the reply
 * arrives; a reply whose number is no longer current is late (the user moved on, the data were
 * invalidated or the view went away) and is dropped.
 */
export class RequestGeneration {
  private current = 0;

  /** Starts a request, making every earlier one stale. */
  begin(): number {
    return ++this.current;
  }

  /** Makes every request started so far stale. */
  invalidate(): void {
    this.current++;
  }

  isCurrent(generation: number): boolean {
    return generation === this.current;
  }
}

/** A generation that lives as long as the component and turns every request stale on unmount. */
export function useRequestGeneration(): RequestGeneration {
  const [generation] = useState(() => new RequestGeneration());
  useEffect(() => () => generation.invalidate(), [generation]);
  return generation;
}
