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

  it("refuses a message the native side would refuse, with its text, without posting it", async () => {
    const post = answering("null");
    const win = loadShim(post);
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    const cases: [unknown, unknown, string][] = [
      [42, {}, "the command name is not a string without NUL"],
      ["echo\u0000x", {}, "the command name is not a string without NUL"],
      ["echo", { n: BigInt(1) }, "the arguments of echo cannot be serialised as JSON"],
      ["echo", cyclic, "the arguments of echo cannot be serialised as JSON"],
      ["echo", () => 1, "the arguments of echo cannot be serialised as JSON"],
      ["echo", { t: "x".repeat(16 * 1024 * 1024) }, "the message is over 16 MiB"],
    ];
    for (const [cmd, args, text] of cases) {
      const error = await win.__ipc.invoke(cmd as string, args as Record<string, unknown>).catch((e: unknown) => e);
      expect((error as Error).message).toBe(text);
    }
    expect(post).not.toHaveBeenCalled();
    // Just under the limit it goes.
    await win.__ipc.invoke("echo", { t: "x".repeat(16 * 1024 * 1024 - 20) });
    expect(post).toHaveBeenCalledTimes(1);
  });

  it("neither drags nor maximises on a script's synthetic presses", () => {
    const post = answering("null");
    const win = loadShim(post);
    const region = win.document.createElement("header");
    region.setAttribute("data-drag-region", "true");
    win.document.body.appendChild(region);
    region.dispatchEvent(new win.MouseEvent("mousedown", { bubbles: true, button: 0, detail: 1 }));
    region.dispatchEvent(new win.MouseEvent("dblclick", { bubbles: true, button: 0, detail: 2 }));
    expect(post).not.toHaveBeenCalled();
  });
});
