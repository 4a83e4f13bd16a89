// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { loadShim, shimSource, type PostMessage } from "../test/ipcShim";

const answering = (reply: unknown): PostMessage => vi.fn(() => Promise.resolve(reply));

describe("the native side's script", () => {
  it("defines a frozen window.__ipc once, labelled main and in the application", () => {
    const win = loadShim(answering("null"));
    const first = win.__ipc;
    expect(first.label).toBe("main");
    expect(first.inApp).toBe(true);
    expect(Object.isFrozen(first)).toBe(true);
    // A second injection into the same page leaves the first in place.
    win.eval(shimSource);
    expect(win.__ipc).toBe(first);
  });

  it("posts {cmd, args}, {} when there are none, and parses the reply's JSON text", async () => {
    const post = answering('{"a":[1,"x"]}');
    const win = loadShim(post);
    expect(await win.__ipc.invoke("echo", { a: 1 })).toEqual({ a: [1, "x"] });
    await win.__ipc.invoke("echo", undefined as unknown as Record<string, unknown>);
    expect(post).toHaveBeenNthCalledWith(1, { cmd: "echo", args: { a: 1 } });
    expect(post).toHaveBeenNthCalledWith(2, { cmd: "echo", args: {} });
  });

  it("rejects with an Error carrying the reply's plain error text", async () => {
    for (const rejection of [new Error("command nope not found"), "command nope not found"]) {
      const win = loadShim(() => Promise.reject(rejection));
      const error = await win.__ipc.invoke("nope", {}).catch((e: unknown) => e);
      expect(error).toBeInstanceOf(win.Error);
      expect((error as Error).message).toBe("command nope not found");
    }
  });

  it("calls every listener of an event in the order added, one failing listener aside", async () => {
    const win = loadShim(answering("null"));
    const seen: unknown[] = [];
    vi.spyOn(win.console, "error").mockImplementation(() => {});
    await win.__ipc.listen("tick", (p) => seen.push(["a", p]));
    await win.__ipc.listen("tick", () => {
      throw new Error("listener failed");
    });
    await win.__ipc.listen("tick", (p) => seen.push(["b", p]));
    win.__ipc.emit("tick", '{"n":1}');
    win.__ipc.emit("other", "not even JSON");
    expect(seen).toEqual([
      ["a", { n: 1 }],
      ["b", { n: 1 }],
    ]);
  });

  it("unsubscribes once however often it is called", async () => {
    const win = loadShim(answering("null"));
    const seen: string[] = [];
    const offA = await win.__ipc.listen("tick", () => seen.push("a"));
    await win.__ipc.listen("tick", () => seen.push("b"));
    await win.__ipc.listen("tick", () => seen.push("c"));
    offA();
    offA();
    win.__ipc.emit("tick", "{}");
    expect(seen).toEqual(["b", "c"]);
  });

  it("delivers to the listeners there were when the event came", async () => {
    const win = loadShim(answering("null"));
    const seen: string[] = [];
    let offB = () => {};
    await win.__ipc.listen("tick", () => {
      seen.push("a");
      offB();
      void win.__ipc.listen("tick", () => seen.push("late"));
    });
    offB = await win.__ipc.listen("tick", () => seen.push("b"));
    win.__ipc.emit("tick", "{}");
    expect(seen).toEqual(["a", "b"]);
  });
});
