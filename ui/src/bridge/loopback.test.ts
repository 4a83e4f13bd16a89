import { describe, expect, it, vi } from "vitest";
import { createLoopbackTransport, loopbackConfig, tokenHeader } from "./loopback";

const config = { base: "http://127.0.0.1:4555", token: "t0k", label: null };

function respond(status: number, body: string) {
  return vi.fn(async () => new Response(body, { status }));
}

describe("loopback transport", () => {
  it("posts the arguments to /ipc/<cmd> with the run's token and reads ok and err", async () => {
    const fetchOk = respond(200, '{"ok":{"folders":[],"files":null}}');
    const t = createLoopbackTransport(config, fetchOk);
    expect(await t.invoke("list_subfolders", { path: "/a" })).toEqual({ folders: [], files: null });
    const [url, init] = fetchOk.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe("http://127.0.0.1:4555/ipc/list_subfolders");
    expect(init.method).toBe("POST");
    expect((init.headers as Record<string, string>)[tokenHeader]).toBe("t0k");
    expect(JSON.parse(init.body as string)).toEqual({ path: "/a" });

    expect(
      await createLoopbackTransport(config, respond(200, '{"ok":null}')).invoke("open_privacy_settings", {}),
    ).toBeNull();
    const failed = createLoopbackTransport(config, respond(500, '{"err":"command x not found"}'));
    await expect(failed.invoke("x", {})).rejects.toThrow(new Error("command x not found"));
    await expect(createLoopbackTransport(config, respond(502, "gateway")).invoke("x", {})).rejects.toThrow(
      "x: HTTP 502",
    );
  });

  it("reads events from one stream, named after the event, in order, once the stream is open", async () => {
    const streams: { url: string; listeners: Map<string, (ev: MessageEvent) => void> }[] = [];
    const open = (url: string) => {
      const stream = { url, listeners: new Map<string, (ev: MessageEvent) => void>() };
      streams.push(stream);
      return {
        addEventListener: (name: string, fn: (ev: MessageEvent) => void) => stream.listeners.set(name, fn),
      } as unknown as EventSource;
    };
    const t = createLoopbackTransport(config, respond(200, "{}"), open);
    const seen: unknown[] = [];
    // The server streams only what is emitted once the stream is open: no listener is in place before.
    let inPlace = false;
    const first = t
      .listen("scan_progress", (p) => seen.push(["a", p]))
      .then((off) => {
        inPlace = true;
        return off;
      });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(inPlace).toBe(false);
    streams[0].listeners.get("open")!(new MessageEvent("open"));
    const off = await first;
    await t.listen("scan_progress", (p) => seen.push(["b", p]));
    await t.listen("scan_complete", (p) => seen.push(["c", p]));
    expect(streams).toHaveLength(1);
    expect(streams[0].url).toBe("http://127.0.0.1:4555/events?token=t0k");
    streams[0].listeners.get("scan_progress")!(new MessageEvent("scan_progress", { data: '{"n":1}' }));
    off();
    off();
    streams[0].listeners.get("scan_progress")!(new MessageEvent("scan_progress", { data: '{"n":2}' }));
    streams[0].listeners.get("scan_complete")!(new MessageEvent("scan_complete", { data: "null" }));
    expect(seen).toEqual([
      ["a", { n: 1 }],
      ["b", { n: 1 }],
      ["b", { n: 2 }],
      ["c", null],
    ]);
  });

  it("is enabled only by a configuration naming a server on this machine, with a token", () => {
    expect(loopbackConfig({ __BRINDLE_LOOPBACK__: { base: "http://127.0.0.1:4555/", token: "a" } })).toEqual({
      base: "http://127.0.0.1:4555",
      token: "a",
      label: null,
    });
    // A harness that stands for the window "main" says so; the page then behaves as in it.
    const main = loopbackConfig({ __BRINDLE_LOOPBACK__: { base: "http://127.0.0.1:1", token: "a", label: "main" } });
    expect(main?.label).toBe("main");
    expect(createLoopbackTransport(main!, respond(200, "{}")).windowLabel?.()).toBe("main");
    expect(createLoopbackTransport(config, respond(200, "{}")).windowLabel?.()).toBeNull();
    expect(loopbackConfig({ __BRINDLE_LOOPBACK__: { base: "http://localhost:1", token: "a" } })).not.toBeNull();
    for (const raw of [
      undefined,
      { base: "http://127.0.0.1:1", token: "" },
      { base: "http://example.com:1", token: "a" },
      { base: "https://127.0.0.1:1", token: "a" },
      { base: "not a url", token: "a" },
      { base: "http://127.0.0.1:1" },
      { base: "http://127.0.0.1:1", token: "a", label: 1 },
    ]) {
      expect(loopbackConfig({ __BRINDLE_LOOPBACK__: raw })).toBeNull();
    }
  });
});
