// The interface's page in Chromium, for measuring and looking at it: builds the page as it ships,
// serves it from this machine, and opens it in Debian's chromium (driven by playwright-core from
// ui/node_modules; never a downloaded browser) behind a fake native side. The fake is the desktop
// layer's own page script over a scripted message handler, so the page takes the same transport
// as in the application: commands answered with JSON text, events emitted as JSON text.
//
//   const page = await openPage({ replies: { get_cached_scan: cached } });
//   await page.hold("get_cached_scan"); ...; await page.close();
import { execFileSync } from "node:child_process";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, extname, join, normalize } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
export const uiDir = join(here, "..", "ui");
const require = createRequire(join(uiDir, "package.json"));

// Debian's chromium as the shell finds it; BRINDLE_CHROMIUM names another.
export const chromiumPath = process.env.BRINDLE_CHROMIUM ?? whichChromium();

function whichChromium() {
  try {
    return execFileSync("which", ["chromium"], { encoding: "utf8" }).trim();
  } catch {
    return "/usr/bin/chromium";
  }
}
const chromiumFlags = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--no-first-run",
  "--disable-sync",
];

/** The window's content size. */
export const windowSize = { width: 510, height: 920 };

/**
 * Builds the page with the interface's own Vite configuration into a fresh folder; returns it.
 * `minify: false` keeps the names readable in a profile.
 */
export async function buildPage({ minify = true } = {}) {
  const { build } = await import(pathToFileURL(require.resolve("vite")).href);
  const outDir = mkdtempSync(join(tmpdir(), "brindle-page-"));
  await build({
    root: uiDir,
    logLevel: "silent",
    build: { outDir, emptyOutDir: true, minify },
  });
  return outDir;
}

const types = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".png": "image/png",
};

/** Serves the folder on 127.0.0.1; resolves to { url, close }. */
export function servePage(dir) {
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
    const file = join(dir, path === "/" ? "index.html" : path);
    if (!file.startsWith(dir) || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      "content-type": types[extname(file)] ?? "application/octet-stream",
    });
    response.end(readFileSync(file));
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      resolve({
        url: `http://127.0.0.1:${port}/`,
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}

/**
 * Starts chromium headless with a fresh profile; resolves to { context, close }. The browser gets
 * a home and XDG folders of its own beside the profile (it keeps its crash reports' settings under
 * the configuration folder and its certificate store under the home), removed with it.
 */
export async function launchBrowser({ viewport = windowSize } = {}) {
  const { chromium } = require("playwright-core");
  const root = mkdtempSync(join(tmpdir(), "brindle-chromium-"));
  const env = { ...process.env };
  for (const [name, folder] of [
    ["HOME", "home"],
    ["XDG_CONFIG_HOME", "config"],
    ["XDG_CACHE_HOME", "cache"],
    ["XDG_DATA_HOME", "data"],
    ["XDG_STATE_HOME", "state"],
    ["XDG_RUNTIME_DIR", "runtime"],
  ]) {
    env[name] = join(root, folder);
    mkdirSync(env[name], { mode: 0o700 });
  }
  const context = await chromium.launchPersistentContext(join(root, "profile"), {
    executablePath: chromiumPath,
    headless: true,
    args: chromiumFlags,
    viewport,
    env,
  });
  return {
    context,
    close: async () => {
      await context.close();
      // Its crash handler may still be ending for a moment.
      rmSync(root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
    },
  };
}

// Runs in the page before its own scripts: the message handler the desktop layer would provide.
// A command answers with its scripted reply; a held command waits until the harness lets it go.
function fakeNativeSide(replies) {
  const held = new Map();
  const waiting = new Map();
  window.__brindleFake = {
    replies,
    calls: [],
    hold(cmd) {
      held.set(cmd, true);
    },
    waiting(cmd) {
      return waiting.has(cmd);
    },
    release(cmd) {
      const go = waiting.get(cmd);
      waiting.delete(cmd);
      held.delete(cmd);
      go?.();
    },
  };
  const answer = (cmd) => {
    if (!Object.hasOwn(replies, cmd)) return Promise.reject(`command ${cmd} not found`);
    return Promise.resolve(replies[cmd]);
  };
  window.webkit = {
    messageHandlers: {
      brindle: {
        postMessage({ cmd, args }) {
          window.__brindleFake.calls.push({ cmd, args });
          if (!held.has(cmd)) return answer(cmd);
          return new Promise((resolve) => waiting.set(cmd, resolve)).then(() => answer(cmd));
        },
      },
    },
  };
}

/**
 * Opens the page in the browser. `replies` maps each command to its reply value (sent as JSON
 * text); `hold` lists commands whose reply waits for `release`. `colorScheme` is "dark" or "light".
 */
export async function openPage(browser, server, { replies = {}, hold = [], colorScheme = "dark" } = {}) {
  const page = await browser.context.newPage();
  await page.emulateMedia({ colorScheme });
  const texts = Object.fromEntries(Object.entries(replies).map(([cmd, value]) => [cmd, JSON.stringify(value)]));
  await page.addInitScript(
    ({ source, texts, hold }) => {
      new Function("replies", source)(texts);
      for (const cmd of hold) window.__brindleFake.hold(cmd);
    },
    { source: `(${fakeNativeSide.toString()})(replies);`, texts, hold },
  );
  await page.addInitScript({
    content: readFileSync(join(uiDir, "..", "src", "gtk", "ipc_shim.js"), "utf8"),
  });
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(message.text());
  });
  await page.goto(server.url);
  page.errors = errors;
  return page;
}

// Scan items as a developer's home gives them: mostly dependency folders and caches, sizes from
// kilobytes to gigabytes, most untouched for months.
const categories = [
  "DevCache",
  "DevStores",
  "AppSupport",
  "Downloads",
  "Dotfiles",
  "DeveloperTools",
  "SystemCache",
  "Browser",
  "LargeFiles",
];
const verdicts = ["Remove", "Remove", "Remove", "Review", "Review", "Keep"];
const day = 86400;

/** `count` scan items with fixed contents (the same on every run); `now` in Unix seconds. */
export function makeItems(count, now = Math.floor(Date.now() / 1000)) {
  const items = [];
  let seed = 42;
  const random = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  for (let i = 0; i < count; i++) {
    const category = categories[i % categories.length];
    const project = `project-${String(i).padStart(4, "0")}`;
    items.push({
      id: `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`,
      category,
      name: category === "DevCache" ? `${project}/node_modules` : `${category.toLowerCase()}-${project}`,
      path: `/home/dev/Projects/${project}/${category === "DevCache" ? "node_modules" : category.toLowerCase()}`,
      sizeBytes: Math.floor(Math.exp(random() * 16.5) * 1000),
      lastModified: now - Math.floor((10 + random() * 700) * day),
      lastAccessed: random() < 0.8 ? now - Math.floor((5 + random() * 500) * day) : null,
      verdict: verdicts[i % verdicts.length],
      description: "Installed packages; the package manager puts them back.",
      relatedApp: null,
      isDeletable: true,
      storeKind: null,
      hasChildren: false,
      cacheKind: category === "DevCache" ? (i % 2 ? "node_modules" : "target") : null,
      browserKind: null,
    });
  }
  return items;
}

/** The summary of the items, as the back end sends it. */
export function summaryOf(items) {
  const byCategory = new Map();
  for (const item of items) {
    const row = byCategory.get(item.category) ?? {
      category: item.category,
      itemCount: 0,
      totalBytes: 0,
    };
    row.itemCount++;
    row.totalBytes += item.sizeBytes;
    byCategory.set(item.category, row);
  }
  const rows = [...byCategory.values()];
  return {
    totalItems: items.length,
    totalBytes: rows.reduce((sum, row) => sum + row.totalBytes, 0),
    categories: rows,
  };
}

/** Replies for a page that starts with nothing cached, automatic scanning on and a disk 79 % full. */
export function baseReplies() {
  return {
    get_cached_scan: null,
    get_app_config: {
      version: 1,
      scan: {
        enabledCategories: [],
        searchPaths: ["~"],
        excludePaths: [],
        appUnusedThresholdDays: 180,
        largeFileThresholdBytes: 524288000,
      },
      autoScanEnabled: true,
      autoScanIdleSeconds: 300,
      autoScanIntervalSeconds: 3600,
    },
    save_app_config: null,
    get_disk_info: {
      totalBytes: 994_662_584_320,
      availableBytes: 211_406_405_632,
      usedBytes: 783_256_178_688,
      pressure: "ok",
    },
    check_full_disk_access: true,
  };
}

/**
 * Runs `during` with the page traced. Resolves to `span(startMark, endMark)`, which lists the
 * page's main-thread tasks overlapping the span between two of the page's performance marks:
 * each task's wall time (`wallMs`) and its thread's CPU time (`cpuMs`). On a busy machine the CPU
 * time is what the work costs; the wall time also holds the waits for a free core.
 */
export async function traceTasks(page, during) {
  const cdp = await page.context().newCDPSession(page);
  const events = [];
  cdp.on("Tracing.dataCollected", ({ value }) => events.push(...value));
  const done = new Promise((resolve) => cdp.once("Tracing.tracingComplete", resolve));
  await cdp.send("Tracing.start", {
    traceConfig: {
      includedCategories: ["toplevel", "blink.user_timing", "__metadata"],
    },
    transferMode: "ReportEvents",
  });
  try {
    await during();
  } finally {
    await cdp.send("Tracing.end");
    await done;
    await cdp.detach();
  }
  const marks = new Map();
  for (const e of events) if (e.cat.includes("blink.user_timing") && !marks.has(e.name)) marks.set(e.name, e);
  const pid = [...marks.values()][0]?.pid;
  const main = events.find((e) => e.name === "thread_name" && e.args?.name === "CrRendererMain" && e.pid === pid);
  // Only the outermost task events: the ones inside them are part of their time.
  const tasks = events.filter(
    (e) => e.ph === "X" && e.pid === pid && e.tid === main?.tid && e.name === "ThreadControllerImpl::RunTask",
  );
  return (startMark, endMark) => {
    const start = marks.get(startMark);
    const end = marks.get(endMark);
    if (!start || !end) throw new Error(`the trace lacks the mark ${start ? endMark : startMark}`);
    return tasks
      .filter((e) => e.ts + e.dur >= start.ts && e.ts <= end.ts)
      .map((e) => ({
        startMs: (e.ts - start.ts) / 1000,
        wallMs: e.dur / 1000,
        cpuMs: (e.tdur ?? e.dur) / 1000,
      }));
  };
}

/** The CPU milliseconds of a list of tasks. */
export const cpuOf = (tasks) => tasks.reduce((sum, task) => sum + task.cpuMs, 0);

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
/** Milliseconds to one decimal. */
export const round = (ms) => Math.round(ms * 10) / 10;
const figures = (list) => ({
  median: round(median(list)),
  max: round(Math.max(...list)),
});

/**
 * Runs in the page: `__timeFrame(id, act, frames)` runs `act` at the start of a frame and
 * resolves with the wall milliseconds until that frame is painted (a message posted in the frame
 * arrives after its paint). It sets the marks "start-<id>" and, after `frames` painted frames (1
 * unless told), "end-<id>", for the trace.
 */
export const frameTimer = () => {
  const afterPaint = (then) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = then;
    channel.port2.postMessage(0);
  };
  window.__timeFrame = (id, act, frames = 1) =>
    new Promise((resolve) =>
      requestAnimationFrame(() => {
        performance.mark(`start-${id}`);
        const start = performance.now();
        act();
        afterPaint(() => {
          const wall = performance.now() - start;
          let left = frames - 1;
          const next = () => {
            if (left-- > 0) requestAnimationFrame(() => afterPaint(next));
            else {
              performance.mark(`end-${id}`);
              resolve(wall);
            }
          };
          next();
        });
      }),
    );
};

/** Times `act` (run in the page with { id, frames }) over `frames` frames: { wall, cpu } each, in milliseconds. */
export async function timed(page, ids, act, frames = 1) {
  const walls = [];
  const span = await traceTasks(page, async () => {
    for (const id of ids) walls.push(await page.evaluate(act, { id, frames }));
  });
  return ids.map((id, i) => ({
    wall: walls[i],
    cpu: cpuOf(span(`start-${id}`, `end-${id}`)),
  }));
}

/** The median and the largest of a list of { wall, cpu } runs. */
export const split = (runs) => ({
  wall: figures(runs.map((r) => r.wall)),
  cpu: figures(runs.map((r) => r.cpu)),
});
