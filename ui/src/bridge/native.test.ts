// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { loadShim, type PostMessage } from "../test/ipcShim";
import { createNativeTransport, hasNativeHost, type IpcShim } from "./native";

// The transport over the native side's own script, as in the application's web view: the one
// path a command takes.
function nativeHost(postMessage: PostMessage) {
  const post = vi.fn(postMessage);
  const win = loadShim(post);
  return { win, post, transport: createNativeTransport(win) };
}

describe("native transport", () => {
  it("names the window of the page's shim", () => {
    expect(nativeHost(async () => "null").transport.windowLabel!()).toBe("main");
  });

  it("posts {cmd, args} through the shim and parses the JSON text of the reply", async () => {
    const { post, transport } = nativeHost(async () => '{"totalBytes":5,"pressure":"ok"}');
    expect(await transport.invoke("get_disk_info", {})).toEqual({ totalBytes: 5, pressure: "ok" });
    expect(post).toHaveBeenCalledWith({ cmd: "get_disk_info", args: {} });
    expect(await nativeHost(async () => "null").transport.invoke("open_privacy_settings", {})).toBeNull();
  });

  it("leaves the message handler to window.__ipc, whose answer it returns as it is", async () => {
    const post = vi.fn(async () => "null");
    const invoke = vi.fn(async () => ({ from: "shim" }));
    const host = {
      __ipc: { invoke, emit: () => {}, listen: async () => () => {}, label: "main", inApp: true },
      webkit: { messageHandlers: { brindle: { postMessage: post } } },
    };
    expect(await createNativeTransport(host).invoke("get_disk_info", { a: 1 })).toEqual({ from: "shim" });
    expect(invoke).toHaveBeenCalledWith("get_disk_info", { a: 1 });
    expect(post).not.toHaveBeenCalled();
  });

  it("rejects with an Error whose message is the reply's error text", async () => {
    for (const rejection of [new Error("command nope not found"), "command nope not found"]) {
      const { win, transport } = nativeHost(() => Promise.reject(rejection));
      const e = await transport.invoke("nope", {}).catch((x: unknown) => x);
      // The page's own Error: the shim runs in the page's realm (here the frame's).
      expect(e).toBeInstanceOf(win.Error);
      expect((e as Error).message).toBe("command nope not found");
    }
  });

  it("delivers events that the native side emits as JSON text, to listeners in order", async () => {
    const { win, transport } = nativeHost(async () => "null");
    const seen: unknown[] = [];
    const off = await transport.listen("scan_item_found", (p) => seen.push(["a", p]));
    await transport.listen("scan_item_found", (p) => seen.push(["b", p]));
    win.__ipc.emit("scan_item_found", '{"id":"x"}');
    off();
    off();
    win.__ipc.emit("scan_item_found", '{"id":"y"}');
    expect(seen).toEqual([
      ["a", { id: "x" }],
      ["b", { id: "x" }],
      ["b", { id: "y" }],
    ]);
  });

  it("is chosen only inside the application's web view", () => {
    expect(hasNativeHost(nativeHost(async () => "null").win)).toBe(true);
    expect(hasNativeHost({})).toBe(false);
    expect(hasNativeHost({ __ipc: { inApp: true } as IpcShim })).toBe(false);
  });
});
