import { ListenerRegistry, once, type EventHandler, type Transport, type Unsubscribe } from "./transport";

/**
 * What the end-to-end harness injects before the page loads, as `window.__BRINDLE_LOOPBACK__`:
 * the address of its server on this machine, the token of the run and, when the harness stands
 * for one of the application's windows, that window's label.
 */
export interface LoopbackConfig {
  base: string;
  token: string;
  label: string | null;
}

export interface LoopbackHost {
  __BRINDLE_LOOPBACK__?: unknown;
}

const loopbackHosts = new Set(["127.0.0.1", "localhost", "[::1]"]);

/** The injected configuration, when there is one that names an HTTP server on this machine. */
export function loopbackConfig(host: LoopbackHost): LoopbackConfig | null {
  const raw = host.__BRINDLE_LOOPBACK__ as Partial<LoopbackConfig> | undefined;
  if (!raw || typeof raw.base !== "string" || typeof raw.token !== "string" || raw.token === "") {
    return null;
  }
  if (raw.label !== undefined && raw.label !== null && typeof raw.label !== "string") return null;
  let url: URL;
  try {
    url = new URL(raw.base);
  } catch {
    return null;
  }
  if (url.protocol !== "http:" || !loopbackHosts.has(url.hostname)) return null;
  return { base: url.origin, token: raw.token, label: raw.label ?? null };
}

/** The header that carries the run's token on every command. */
export const tokenHeader = "X-Brindle-Token";

type EventSourceFactory = (url: string) => Pick<EventSource, "addEventListener">;

/**
 * The end-to-end transport: a command is `POST /ipc/<cmd>` with the arguments as its JSON body,
 * answered `{"ok": value}` or `{"err": text}`; events come from one server-sent stream
 * `GET /events?token=…`, each named after its event with the payload's JSON as its data.
 */
export function createLoopbackTransport(
  config: LoopbackConfig,
  fetchImpl: typeof fetch = (...a) => fetch(...a),
  openEvents: EventSourceFactory = (url) => new EventSource(url),
): Transport {
  const registry = new ListenerRegistry();
  const streamed = new Set<string>();
  let source: Pick<EventSource, "addEventListener"> | null = null;
  let opened: Promise<void> = Promise.resolve();

  return {
    async invoke<T>(cmd: string, args: Record<string, unknown>): Promise<T> {
      const response = await fetchImpl(`${config.base}/ipc/${encodeURIComponent(cmd)}`, {
        method: "POST",
        headers: { "Content-Type": "application/json", [tokenHeader]: config.token },
        body: JSON.stringify(args),
      });
      let body: unknown;
      try {
        body = await response.json();
      } catch {
        throw new Error(`${cmd}: HTTP ${response.status}`);
      }
      if (body !== null && typeof body === "object") {
        if ("err" in body) throw new Error(String((body as { err: unknown }).err));
        if ("ok" in body) return (body as { ok: T }).ok;
      }
      throw new Error(`${cmd}: malformed reply`);
    },
    async listen<T>(name: string, handler: EventHandler<T>): Promise<Unsubscribe> {
      if (source === null) {
        const stream = openEvents(`${config.base}/events?token=${encodeURIComponent(config.token)}`);
        source = stream;
        opened = new Promise((resolve) => stream.addEventListener("open", () => resolve(), { once: true }));
      }
      if (!streamed.has(name)) {
        streamed.add(name);
        source.addEventListener(name, (ev) => {
          registry.emit(name, JSON.parse((ev as MessageEvent<string>).data));
        });
      }
      const unsubscribe = once(registry.add(name, handler as EventHandler));
      // The server streams what is emitted once the stream is open, so a listener is in place
      // only from then: a command sent after `listen` resolves misses no event that follows it.
      await opened;
      return unsubscribe;
    },
    windowLabel() {
      return config.label;
    },
  };
}
