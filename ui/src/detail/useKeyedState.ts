import { useState } from "react";

/**
 * State that starts from `initial` again whenever `key` changes, even back to an earlier key
 * (the tab and "Show more" of a folder view go back to their start on every new path).
 */
export function useKeyedState<T>(key: string, initial: T): [T, (value: T) => void] {
  const [held, setHeld] = useState({ key, value: initial });
  let value = held.value;
  if (held.key !== key) {
    value = initial;
    setHeld({ key, value: initial });
  }
  return [value, (next: T) => setHeld({ key, value: next })];
}
