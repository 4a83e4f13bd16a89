// Waits for a slow back end's replies in tests that render.
import { act } from "@testing-library/react";

/** Lets every reply that is ready arrive, and the views take it in. */
export function settle(): Promise<void> {
  return act(() => new Promise<void>((done) => setTimeout(done, 0)));
}
