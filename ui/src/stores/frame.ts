// Scan events arrive in bursts of thousands. Each is applied to the stores at once and in order,
// but the views hear of the result once per animation frame, not once per event.
import type { StateCreator, StoreApi } from "zustand";

type Notify = () => void;

const pending = new Set<Notify>();
let batching = 0;
let scheduled = false;

function schedule(): void {
  if (scheduled) return;
  scheduled = true;
  if (typeof globalThis.requestAnimationFrame === "function") {
    globalThis.requestAnimationFrame(() => flushFrame());
  } else {
    setTimeout(flushFrame, 16);
  }
}

/**
 * Runs `apply` now; the views of every store it changes are told at the next animation frame,
 * once, with the state as it is then.
 */
export function applyInFrame(apply: () => void): void {
  batching++;
  try {
    apply();
  } finally {
    batching--;
  }
}

/** Whether the code running now is inside `applyInFrame`. */
export function inFrame(): boolean {
  return batching > 0;
}

/** Tells the views now of every change that waits for the frame. */
export function flushFrame(): void {
  scheduled = false;
  const notifies = [...pending];
  pending.clear();
  for (const notify of notifies) notify();
}

/**
 * A zustand middleware: a change made inside `applyInFrame` reaches the store's subscribers at
 * the next frame; any other change reaches them at once, as without it. `beforeFrame` runs just
 * before the subscribers of a frame are told, and may change the state once more.
 */
export function frameBatched<T>(create: StateCreator<T, [], []>, beforeFrame?: () => void): StateCreator<T, [], []> {
  return (set, get, api: StoreApi<T>) => {
    const listeners = new Set<(state: T, previous: T) => void>();
    let told: T;
    let sealing = false;
    const notify = () => {
      const state = api.getState();
      const previous = told;
      if (Object.is(state, previous)) return;
      told = state;
      for (const listener of [...listeners]) listener(state, previous);
    };
    const notifyFrame = () => {
      sealing = true;
      try {
        beforeFrame?.();
      } finally {
        sealing = false;
      }
      notify();
    };
    api.subscribe(() => {
      if (sealing) return;
      if (batching > 0) {
        pending.add(notifyFrame);
        schedule();
      } else {
        notify();
      }
    });
    api.subscribe = (listener) => {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    };
    const initial = create(set, get, api);
    told = initial;
    return initial;
  };
}
