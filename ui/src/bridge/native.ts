import { once, type EventHandler, type Transport, type Unsubscribe } from "./transport";

/** The members of `window.__ipc` that the native side's document-start script defines. */
export interface IpcShim {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  emit(name: string, payloadJson: string): void;
  listen(name: string, handler: EventHandler): Promise<Unsubscribe>;
  label: string;
  inApp: boolean;
}

export interface ScriptMessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

export interface NativeHost {
  __ipc?: IpcShim;
  webkit?: { messageHandlers?: Record<string, ScriptMessageHandler | undefined> };
}

function handlerOf(host: NativeHost): ScriptMessageHandler | undefined {
  return host.webkit?.messageHandlers?.brindle;
}

/** Whether the page runs inside the application's web view. */
export function hasNativeHost(host: NativeHost): boolean {
  return host.__ipc?.inApp === true && handlerOf(host) !== undefined;
}

/**
 * The transport inside the application: a wrapper of `window.__ipc`, whose `invoke` posts to the
 * `brindle` script message handler, parses the reply's JSON text and rejects with the plain
 * error text; events arrive through its listeners, which the native side calls.
 */
export function createNativeTransport(host: NativeHost): Transport {
  return {
    async invoke<T>(cmd: string, args: Record<string, unknown>): Promise<T> {
      const ipc = host.__ipc;
      if (!ipc) throw new Error("native bridge unavailable");
      return (await ipc.invoke(cmd, args)) as T;
    },
    async listen<T>(name: string, handler: EventHandler<T>): Promise<Unsubscribe> {
      const ipc = host.__ipc;
      if (!ipc) throw new Error("native bridge unavailable");
      return once(await ipc.listen(name, handler as EventHandler));
    },
    windowLabel() {
      return host.__ipc?.label ?? null;
    },
  };
}
