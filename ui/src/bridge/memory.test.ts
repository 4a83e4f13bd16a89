import { describe, expect, it, vi } from "vitest";
import { createMemoryTransport } from "./memory";
import { errorText } from "./errors";

describe("memory transport", () => {
  it("answers scripted replies and logs every call with its arguments", async () => {
    const t = createMemoryTransport();
    t.reply("get_disk_info", { totalBytes: 10 });
    t.reply("list_subfolders", (args: Record<string, unknown>) => ({ folders: [], files: null, asked: args.path }));
    t.replyOnce("get_disk_info", { totalBytes: 1 });

    expect(await t.invoke("get_disk_info", {})).toEqual({ totalBytes: 1 });
    expect(await t.invoke("get_disk_info", {})).toEqual({ totalBytes: 10 });
    expect(await t.invoke("list_subfolders", { path: "/a" })).toEqual({ folders: [], files: null, asked: "/a" });
    expect(t.calls).toEqual([
      { cmd: "get_disk_info", args: {} },
      { cmd: "get_disk_info", args: {} },
      { cmd: "list_subfolders", args: { path: "/a" } },
    ]);
    expect(t.callsOf("list_subfolders")).toHaveLength(1);
  });

  it("shares no object with the caller, as a real transport would not", async () => {
    const t = createMemoryTransport();
    const reply = { items: [1] };
    t.reply("get_cached_scan", reply);
    const got = await t.invoke<{ items: number[] }>("get_cached_scan", {});
    got.items.push(2);
    expect(reply.items).toEqual([1]);
    const args = { paths: ["/a"] };
    await t.invoke("get_cached_scan", args).catch(() => {});
    args.paths.push("/b");
    expect(t.calls[1].args).toEqual({ paths: ["/a"] });
    expect(await t.invoke("open_privacy_settings", {}).catch(errorText)).toBe(
      "command open_privacy_settings not found",
    );
  });

  it("rejects with the scripted error text, which errorText reads back", async () => {
    const t = createMemoryTransport();
    t.fail("move_to_trash", "Trash unavailable");
    t.replyOnce("get_app_config", () => Promise.reject("plain text"));
    const rejected = await t.invoke("move_to_trash", { paths: [] }).catch((e: unknown) => e);
    expect(rejected).toBeInstanceOf(Error);
    expect(errorText(rejected)).toBe("Trash unavailable");
    expect(errorText(await t.invoke("get_app_config", {}).catch((e: unknown) => e))).toBe("plain text");
  });

  it("calls listeners in the order they were added, and unsubscribing twice is harmless", async () => {
    const t = createMemoryTransport();
    const seen: string[] = [];
    const first = await t.listen<{ n: number }>("scan_progress", (p) => seen.push(`a${p.n}`));
    const second = await t.listen<{ n: number }>("scan_progress", (p) => seen.push(`b${p.n}`));
    await t.listen("scan_complete", () => seen.push("other"));
    t.emit("scan_progress", { n: 1 });
    first();
    first();
    t.emit("scan_progress", { n: 2 });
    second();
    second();
    t.emit("scan_progress", { n: 3 });
    expect(seen).toEqual(["a1", "b1", "b2"]);
    expect(t.listenerCount("scan_progress")).toBe(0);
    expect(t.listenerCount("scan_complete")).toBe(1);
  });

  it("keeps delivering to later listeners when one throws or unsubscribes another", async () => {
    const t = createMemoryTransport();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const seen: string[] = [];
    let third = () => {};
    await t.listen("scan_failed", () => {
      seen.push("first");
      throw new Error("boom");
    });
    await t.listen("scan_failed", () => {
      seen.push("second");
      third();
    });
    third = await t.listen("scan_failed", () => seen.push("third"));
    t.emit("scan_failed");
    expect(seen).toEqual(["first", "second"]);
    expect(error).toHaveBeenCalledOnce();
    error.mockRestore();
  });
});

describe("errorText", () => {
  it.each([
    [new Error("disk gone"), "disk gone"],
    [{ message: "from an object" }, "from an object"],
    ["plain", "plain"],
    [42, "42"],
    [null, "null"],
  ])("reads %o as %s", (e, text) => {
    expect(errorText(e)).toBe(text);
  });
});
