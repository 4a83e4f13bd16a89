import { useEffect, useRef } from "react";
import { listen } from "./index";
import { errorText } from "./errors";

/**
 * Follows one back-end event while the component is mounted: subscribed at mount, removed at
 * unmount, also when the component goes before the subscription is in place. The latest
 * `handler` of the component is called.
 */
export function useEvent<T>(name: string, handler: (payload: T) => void): void {
  const latest = useRef(handler);
  useEffect(() => {
    latest.current = handler;
  });
  useEffect(() => {
    let active = true;
    let unsubscribe: (() => void) | null = null;
    listen<T>(name, (payload) => {
      if (active) latest.current(payload);
    }).then(
      (u) => {
        if (active) unsubscribe = u;
        else u();
      },
      (e) => console.error(`subscribing to ${name} failed: ${errorText(e)}`),
    );
    return () => {
      active = false;
      unsubscribe?.();
    };
  }, [name]);
}
