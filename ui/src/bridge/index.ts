// The page's one way to the native side. Every command and event goes through the transport
// chosen here: the application's web view, the end-to-end harness's loopback server, or, in a
// plain browser and in unit tests, the memory fake.
import { createLoopbackTransport, loopbackConfig, type LoopbackHost } from "./loopback";
import { createMemoryTransport } from "./memory";
import { createNativeTransport, hasNativeHost, type NativeHost } from "./native";
import type { EventHandler, Transport, Unsubscribe } from "./transport";

export { errorText } from "./errors";
export { RequestGeneration, useRequestGeneration } from "./stale";
export { createMemoryTransport, type MemoryTransport, type RecordedCall } from "./memory";
export { createNativeTransport, type IpcShim, type NativeHost } from "./native";
export { createLoopbackTransport, loopbackConfig, type LoopbackConfig } from "./loopback";
export type { EventHandler, Transport, Unsubscribe } from "./transport";

declare global {
  interface Window extends NativeHost, LoopbackHost {}
}

/** The transport for this page: native inside the application, loopback when a harness asks. */
export function chooseTransport(host: NativeHost & LoopbackHost): Transport {
  if (hasNativeHost(host)) return createNativeTransport(host);
  const loopback = loopbackConfig(host);
  if (loopback) return createLoopbackTransport(loopback);
  return createMemoryTransport();
}

let current: Transport | null = null;

export function transport(): Transport {
  current ??= chooseTransport(window);
  return current;
}

/** Replaces the transport (tests install a memory fake); null chooses again on the next use. */
export function setTransport(next: Transport | null): void {
  current = next;
}

/** Invokes a command with its argument object; rejects with an Error carrying the error text. */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return transport().invoke<T>(cmd, args);
}

/** The label of the application window showing the page, or null outside the application. */
export function windowLabel(): string | null {
  return transport().windowLabel?.() ?? null;
}

/** Subscribes to an event; resolves to an unsubscribe function that may be called at any time. */
export function listen<T = unknown>(name: string, handler: EventHandler<T>): Promise<Unsubscribe> {
  return transport().listen<T>(name, handler);
}
