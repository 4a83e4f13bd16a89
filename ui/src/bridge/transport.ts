/** Removes one listener; safe to call at any time, more than once. */
export type Unsubscribe = () => void;

export type EventHandler<T = unknown> = (payload: T) => void;

/** What the page needs of the native side: commands with a reply, and named events. */
export interface Transport {
  /** Resolves with the command's reply value, or rejects with an Error carrying its error text. */
  invoke<T = unknown>(cmd: string, args: Record<string, unknown>): Promise<T>;
  /**
   * Adds a listener for one event name; events sent before it exists are not seen. Resolves once
   * it is in place: every event the native side sends after that reaches the handler.
   */
  listen<T = unknown>(name: string, handler: EventHandler<T>): Promise<Unsubscribe>;
  /** The label of the application window showing the page; null (or absent) outside the application. */
  windowLabel?(): string | null;
}

/**
 * The listeners of each event name, called in the order they were added. Removing one while an
 * event is being delivered does not disturb that delivery.
 */
export class ListenerRegistry {
  private readonly byName = new Map<string, Set<{ handler: EventHandler }>>();

  add(name: string, handler: EventHandler): Unsubscribe {
    let set = this.byName.get(name);
    if (!set) {
      set = new Set();
      this.byName.set(name, set);
    }
    const entry = { handler };
    set.add(entry);
    return () => {
      set.delete(entry);
    };
  }

  count(name: string): number {
    return this.byName.get(name)?.size ?? 0;
  }

  emit(name: string, payload: unknown): void {
    const set = this.byName.get(name);
    if (!set) return;
    for (const entry of [...set]) {
      if (!set.has(entry)) continue;
      // One failing listener must not keep the event from the others.
      try {
        entry.handler(payload);
      } catch (e) {
        console.error(`listener of ${name} failed:`, e);
      }
    }
  }
}

/** Makes an unsubscribe function idempotent. */
export function once(unsubscribe: Unsubscribe): Unsubscribe {
  let done = false;
  return () => {
    if (done) return;
    done = true;
    unsubscribe();
  };
}
