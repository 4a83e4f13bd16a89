import { describe, expect, it, vi } from "vitest";
import { createNativeTransport, hasNativeHost, type IpcShim, type NativeHost } from "./native";
import { ListenerRegistry } from "./transport";

// A stand-in for the native side's document-start script: a listener registry that the native
// side's emit calls with the payload's JSON text.
function fakeHost(postMessage: (m: unknown) => Promise<unknown>) {
  const registry = new ListenerRegistry();
  const ipc: IpcShim = {
    invoke: () => Promise.reject(new Error("not used by the page")),
    emit: (name, payloadJson) => registry.emit(name, JSON.parse(payloadJson)),
    listen: async (name, handler) => registry.add(name, handler),
    label: "main",
    inApp: true,
  };
  const host: NativeHost = {
    __ipc: ipc,
    webkit: { messageHandlers: { brindle: { postMessage: vi.fn(postMessage) } } },
  };
  return { host, ipc };
}

describe("native transport", () => {
  it("names the window of the page's shim", () => {
    const { host, ipc } = fakeHost(async () => "null");
    expect(createNativeTransport(host).windowLabel!()).toBe("main");
    ipc.label = "settings";
    expect(createNativeTransport(host).windowLabel!()).toBe("settings");
  });

  it("posts {cmd, args} and parses the JSON text of the reply", async () => {
    const { host } = fakeHost(async () => '{"totalBytes":5,"pressure":"ok"}');
    const t = createNativeTransport(host);
    expect(await t.invoke("get_disk_info", {})).toEqual({ totalBytes: 5, pressure: "ok" });
    expect(host.webkit!.messageHandlers!.brindle!.postMessage).toHaveBeenCalledWith({ cmd: "get_disk_info", args: {} });
  });

  it("answers null for a command that returns nothing", async () => {
    const { host } = fakeHost(async () => "null");
    expect(await createNativeTransport(host).invoke("open_privacy_settings", {})).toBeNull();
  });

  it("rejects with an Error whose message is the reply's error text", async () => {
    for (const rejection of [new Error("command nope not found"), "command nope not found"]) {
      const { host } = fakeHost(() => Promise.reject(rejection));
      const e = await createNativeTransport(host)
        .invoke("nope", {})
        .catch((x: unknown) => x);
      expect(e).toBeInstanceOf(Error);
      expect((e as Error).message).toBe("command nope not found");
    }
  });

  it("delivers events that the native side emits as JSON text, to listeners in order", async () => {
    const { host, ipc } = fakeHost(async () => "null");
    const t = createNativeTransport(host);
    const seen: unknown[] = [];
    const off = await t.listen("scan_item_found", (p) => seen.push(["a", p]));
    await t.listen("scan_item_found", (p) => seen.push(["b", p]));
    ipc.emit("scan_item_found", '{"id":"x"}');
    off();
    off();
    ipc.emit("scan_item_found", '{"id":"y"}');
    expect(seen).toEqual([
      ["a", { id: "x" }],
      ["b", { id: "x" }],
      ["b", { id: "y" }],
    ]);
  });

  it("is chosen only inside the application's web view", () => {
    expect(hasNativeHost(fakeHost(async () => "null").host)).toBe(true);
    expect(hasNativeHost({})).toBe(false);
    expect(hasNativeHost({ __ipc: { inApp: true } as IpcShim })).toBe(false);
  });
});
