// A stub back end on the loopback transport, for what the real one cannot be made to do on
// cue: failures, replies held back until the test lets them go, the self-updater's cycle. It
// serves the built page as the host does, answers POST /ipc/<cmd> from scripted handlers and
// sends events on GET /events?token=..., with the host's token and Host rules.
import { randomBytes } from "node:crypto";
import { createServer } from "node:http";
import { existsSync, readFileSync, statSync } from "node:fs";
import { extname, join, normalize } from "node:path";
import { baseReplies } from "../../../bench/ui_page.mjs";
import { distDir } from "./paths.mjs";

const types = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".png": "image/png",
};

/** What a page starting against nothing needs: the benches' start replies, as handlers. */
export function startReplies() {
  const replies = Object.entries(baseReplies()).map(([cmd, value]) => [cmd, () => structuredClone(value)]);
  return {
    ...Object.fromEntries(replies),
    save_app_config: ({ config }) => config,
    "platform.updater.check": () => null,
  };
}

/**
 * Starts the stub. `handlers` maps a command to a function of its arguments returning its
 * reply (or a promise of it); a thrown error is the command's error text. Resolves to
 * { base, token, calls, handle(cmd, fn), hold(cmd), release(cmd), waitForCall(cmd), emit(name, payload), close() }.
 */
export async function startStub(handlers = {}) {
  if (!existsSync(join(distDir, "index.html"))) throw new Error(`no built page in ${distDir}: run vite build in ui/`);
  const token = randomBytes(16).toString("hex");
  const table = { ...startReplies(), ...handlers };
  const calls = [];
  const streams = new Set();
  const held = new Map();
  const callWaiters = [];
  let host = "";

  const answer = async (cmd, args) => {
    if (held.has(cmd)) await held.get(cmd).promise;
    const handler = table[cmd];
    if (!handler) throw new Error(`command ${cmd} not found`);
    return handler(args);
  };

  const server = createServer(async (req, res) => {
    if (req.headers.host !== host) return res.writeHead(421).end();
    if (req.method === "OPTIONS") return res.writeHead(403).end();
    const url = new URL(req.url, `http://${host}`);
    if (req.method === "POST" && url.pathname.startsWith("/ipc/")) {
      if (req.headers["x-brindle-token"] !== token) return res.writeHead(403).end();
      let body = "";
      for await (const chunk of req) body += chunk;
      const cmd = decodeURIComponent(url.pathname.slice(5));
      const args = body ? JSON.parse(body) : {};
      calls.push({ cmd, args, at: Date.now() });
      for (const waiter of callWaiters.splice(0)) waiter();
      let reply;
      try {
        const value = await answer(cmd, args);
        reply = { ok: value === undefined ? null : value };
      } catch (error) {
        reply = { err: error instanceof Error ? error.message : String(error) };
      }
      res.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify(reply));
      return;
    }
    if (req.method === "GET" && url.pathname === "/events") {
      if (url.searchParams.get("token") !== token) return res.writeHead(403).end();
      res.writeHead(200, { "content-type": "text/event-stream", "cache-control": "no-store" });
      res.write(": open\n\n");
      streams.add(res);
      req.on("close", () => streams.delete(res));
      return;
    }
    if (req.method !== "GET") return res.writeHead(405).end();
    const path = normalize(url.pathname === "/" ? "/index.html" : url.pathname);
    const file = join(distDir, path);
    if (!file.startsWith(distDir) || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
      return res.writeHead(404).end();
    }
    res.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" });
    res.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  host = `127.0.0.1:${server.address().port}`;

  return {
    base: `http://${host}`,
    token,
    /** Every command the page sent, in order: { cmd, args, at }. */
    calls,
    /** Replaces the command's handler. */
    handle(cmd, fn) {
      table[cmd] = fn;
    },
    /** Holds the command's replies back until `release`. */
    hold(cmd) {
      let release;
      const promise = new Promise((resolve) => (release = resolve));
      held.set(cmd, { promise, release });
    },
    release(cmd) {
      held.get(cmd)?.release();
      held.delete(cmd);
    },
    /** Resolves once the page has sent `cmd` (`count` times in all). */
    async waitForCall(cmd, count = 1, timeout = 30_000) {
      const deadline = Date.now() + timeout;
      while (calls.filter((call) => call.cmd === cmd).length < count) {
        if (Date.now() > deadline) throw new Error(`the page did not send ${cmd} (${count}) within ${timeout} ms`);
        await new Promise((resolve) => {
          callWaiters.push(resolve);
          setTimeout(resolve, 100);
        });
      }
      return calls.filter((call) => call.cmd === cmd)[count - 1];
    },
    /** Sends an event to the page. */
    emit(name, payload) {
      const text = `event: ${name}\ndata: ${JSON.stringify(payload)}\n\n`;
      for (const stream of streams) stream.write(text);
    },
    /** Resolves once the page's event stream is open. */
    async eventsOpen(timeout = 30_000) {
      const deadline = Date.now() + timeout;
      while (streams.size === 0) {
        if (Date.now() > deadline) throw new Error("the page opened no event stream");
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
    },
    close() {
      for (const stream of streams) stream.end();
      for (const { release } of held.values()) release();
      const closed = new Promise((resolve) => server.close(resolve));
      server.closeAllConnections();
      return closed;
    },
  };
}
