import { afterEach, describe, expect, it } from "vitest";
import { chooseTransport, createMemoryTransport, invoke, listen, setTransport } from "./index";

afterEach(() => setTransport(null));

describe("bridge", () => {
  it("sends through the installed transport, with {} when no arguments are given", async () => {
    const t = createMemoryTransport();
    t.reply("get_disk_info", { pressure: "ok" });
    setTransport(t);
    expect(await invoke("get_disk_info")).toEqual({ pressure: "ok" });
    const seen: unknown[] = [];
    await listen("disk-updated", (p) => seen.push(p));
    t.emit("disk-updated", { pressure: "warn" });
    expect(t.calls).toEqual([{ cmd: "get_disk_info", args: {} }]);
    expect(seen).toEqual([{ pressure: "warn" }]);
  });

  it("falls back to an empty memory fake outside the application and any harness", async () => {
    const t = chooseTransport({});
    await expect(t.invoke("get_disk_info", {})).rejects.toThrow("command get_disk_info not found");
  });
});
