// The loopback host (tests/e2e/host): the back end as start-up builds it, serving the embedded
// page and the commands and events on 127.0.0.1, in a world of makeWorld's.
import { spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { repoDir } from "./paths.mjs";

/** The host program: BRINDLE_E2E_HOST, else the sanitized build's. */
export const hostPath =
  process.env.BRINDLE_E2E_HOST ?? join(repoDir, "build", "asan", "tests", "e2e", "brindle-e2e-host");

/**
 * Starts the host in `world`; resolves once it serves, to
 * { base, token, call(cmd, args), test(route), stderr(), stop() }.
 */
export async function startHost(world, { env = {}, program = hostPath } = {}) {
  if (!existsSync(program)) throw new Error(`no loopback host at ${program}: build the tests first`);
  // The host never talks to a bus someone answers on, whatever bus the world's application gets.
  const child = spawn(program, [], {
    env: { ...world.env, DBUS_SESSION_BUS_ADDRESS: world.noBus, ...env },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr.setEncoding("utf8");
  child.stderr.on("data", (text) => (stderr += text));
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  const ready = await new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    const timer = setTimeout(() => reject(new Error(`the host did not start within 60 s: ${stderr}`)), 60_000);
    lines.once("line", (line) => {
      clearTimeout(timer);
      resolve(JSON.parse(line));
    });
    exited.then(({ code, signal }) => {
      clearTimeout(timer);
      reject(new Error(`the host ended (${code ?? signal}) before serving: ${stderr}`));
    });
  });
  const post = async (path, body = {}) => {
    const response = await fetch(`${ready.base}${path}`, {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Brindle-Token": ready.token },
      body: JSON.stringify(body),
    });
    const reply = await response.json();
    if ("err" in reply) throw new Error(reply.err);
    return reply.ok;
  };
  return {
    base: ready.base,
    token: ready.token,
    /** A command through the host, as the page sends it; rejects with its error text. */
    call: (cmd, args = {}) => post(`/ipc/${cmd}`, args),
    /** A test route: "window-shown", "calls", "emit" (with its body). */
    test: (route, body) => post(`/test/${route}`, body),
    stderr: () => stderr,
    exited,
    /** Chooses "Quit" and waits for the end; kills the host when it does not end in time. */
    async stop() {
      if (child.exitCode !== null || child.signalCode !== null) return exited;
      await post("/test/quit").catch(() => {});
      const timer = setTimeout(() => child.kill("SIGKILL"), 15_000);
      const end = await exited;
      clearTimeout(timer);
      return end;
    },
  };
}

/** How many drains the world's activity log records as completed. */
export function drainsCompleted(world) {
  const log = join(world.dataDir, "activity.jsonl");
  if (!existsSync(log)) return 0;
  return readFileSync(log, "utf8")
    .split("\n")
    .filter(Boolean)
    .map((line) => JSON.parse(line))
    .filter((entry) => entry.event === "scan_completed" && entry.scanType === "drain").length;
}

/** Waits until `check()` holds, checking every 100 ms; fails naming `what` after `timeout`. */
export async function until(check, what, timeout = 120_000) {
  const deadline = Date.now() + timeout;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error(`no ${what} within ${timeout} ms`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

/**
 * Stores results for the world's home as the application makes them: the window shown with no
 * results asks for a committed drain; the host stops once the drain is logged as completed.
 */
export async function drainOnce(world) {
  const host = await startHost(world);
  try {
    const before = drainsCompleted(world);
    await host.test("window-shown");
    await until(() => drainsCompleted(world) > before, "committed drain", 300_000);
  } finally {
    await host.stop();
  }
}
