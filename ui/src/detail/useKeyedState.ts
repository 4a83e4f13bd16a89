import { useState } from "react";

/**
 * State that belongs to one value of `key` and starts from `initial` again whenever the key
 * changes (the tab and "Show more" of a folder view go back to their start on a new path).
 */
export function useKeyedState<T>(key: string, initial: T): [T, (value: T) => void] {
  const [held, setHeld] = useState({ key, value: initial });
  const value = held.key === key ? held.value : initial;
  return [value, (next: T) => setHeld({ key, value: next })];
}
