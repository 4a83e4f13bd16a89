// The real application: `brindle` on the display and session bus the test command gives it
// (xvfb-run, dbus-run-session), with a compositor, driven through its status item by the tests'
// status-item host (brindle_gtk_tests --status-host) acting as the desktop's watcher and panel,
// and its page probed through WebKit's own remote inspector (WEBKIT_INSPECTOR_HTTP_SERVER):
// nothing in the application is built for the probes.
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, truncateSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { after, before, describe, test } from "node:test";
import { developerHome } from "./support/homes.mjs";
import { drainOnce, drainsCompleted, until } from "./support/host.mjs";
import { connectPage, pageSocket } from "./support/inspector.mjs";
import { repoDir } from "./support/paths.mjs";
import { visibleNames } from "./support/results.mjs";
import { age, makeWorld, writeFile } from "./support/world.mjs";

const build = process.env.BRINDLE_E2E_BUILD ?? join(repoDir, "build", "asan");
const appPath = join(build, "src", "brindle");
const statusHostPath = join(build, "tests", "brindle_gtk_tests");
const timeout = 300_000;

// A port nothing listens on now.
function freePort() {
  return new Promise((resolve) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// A child whose standard output is read line by line; `expect` waits for a line with a prefix.
function child(program, args, env) {
  const proc = spawn(program, args, { env, stdio: ["pipe", "pipe", "pipe"] });
  const lines = [];
  let stderr = "";
  let wake = () => {};
  createInterface({ input: proc.stdout }).on("line", (line) => {
    lines.push(line);
    wake();
  });
  proc.stderr.setEncoding("utf8");
  proc.stderr.on("data", (text) => (stderr += text));
  const exited = new Promise((resolve) => proc.once("exit", (code, signal) => resolve({ code, signal })));
  return {
    proc,
    exited,
    stderr: () => stderr,
    async expect(prefix, ms = 60_000) {
      const deadline = Date.now() + ms;
      for (;;) {
        const index = lines.findIndex((line) => line.startsWith(prefix));
        if (index >= 0) return lines.splice(0, index + 1).at(-1);
        if (Date.now() > deadline) throw new Error(`${program} said no "${prefix}" within ${ms} ms: ${stderr}`);
        await new Promise((resolve) => {
          wake = resolve;
          setTimeout(resolve, 200);
        });
      }
    },
    send(line) {
      proc.stdin.write(`${line}\n`);
    },
  };
}

// The processes whose parent is `pid` (the web view's helpers of the application).
function childrenOf(pid) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      if (Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]) === pid) found.push(Number(entry));
    } catch {
      // Gone meanwhile.
    }
  }
  return found;
}

// Whether the process still runs (one that has ended but not been reaped yet does not).
function alive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3) !== "Z";
  } catch {
    return false;
  }
}

// The mapped windows titled "Brindle" and their geometry: { id, x, y, width, height }.
function visibleWindows() {
  let ids = "";
  try {
    ids = execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Brindle$"], { encoding: "utf8" });
  } catch {
    return [];
  }
  return ids
    .split("\n")
    .filter(Boolean)
    .map((id) => {
      const shell = execFileSync("xdotool", ["getwindowgeometry", "--shell", id], { encoding: "utf8" });
      const value = (key) => Number(new RegExp(`^${key}=(-?\\d+)$`, "m").exec(shell)[1]);
      return { id, x: value("X"), y: value("Y"), width: value("WIDTH"), height: value("HEIGHT") };
    });
}

/**
 * Starts the application as a desktop does, in a world whose home `fill` makes (returning the
 * paths the tests look at), with results stored by a first drain (none with `stored: false`), a
 * compositor and the tests' status-item host; resolves to
 * { world, paths, compositor, statusHost, app, inspectorAddress }.
 */
async function launch(fill, { stored = true } = {}) {
  for (const name of ["DISPLAY", "DBUS_SESSION_BUS_ADDRESS"]) {
    if (!process.env[name]) throw new Error(`${name} is not set: run this suite under xvfb-run and dbus-run-session`);
  }
  for (const program of [appPath, statusHostPath]) {
    if (!existsSync(program)) throw new Error(`no ${program}: build the application and its tests first`);
  }
  const world = makeWorld({ sessionBus: process.env.DBUS_SESSION_BUS_ADDRESS });
  const paths = fill(world);
  // The stored results the window starts with, made by the back end's own committed drain.
  if (stored) await drainOnce(world);

  const display = { ...process.env, GDK_BACKEND: "x11", NO_AT_BRIDGE: "1" };
  const compositor = spawn("xcompmgr", [], { env: display, stdio: "ignore" });
  const statusHost = child(statusHostPath, ["--status-host"], display);
  await statusHost.expect("ready");
  const inspectorAddress = `127.0.0.1:${await freePort()}`;
  const appEnv = {
    ...world.env,
    DISPLAY: process.env.DISPLAY,
    ...(process.env.XAUTHORITY ? { XAUTHORITY: process.env.XAUTHORITY } : {}),
    GDK_BACKEND: "x11",
    NO_AT_BRIDGE: "1",
    WEBKIT_INSPECTOR_HTTP_SERVER: inspectorAddress,
    // GTK and WebKit keep allocations for the life of the process.
    ASAN_OPTIONS: "detect_leaks=0:abort_on_error=1",
    UBSAN_OPTIONS: `print_stacktrace=1:halt_on_error=1:suppressions=${join(repoDir, "tests", "gtk", "ubsan.supp")}`,
  };
  const app = child(appPath, [], appEnv);
  return { world, paths, compositor, statusHost, app, appEnv, inspectorAddress };
}

/** Launches `brindle` again, as a desktop does, beside the running one; resolves to its { code, signal, stderr }. */
async function launchAgain({ appEnv }) {
  const again = child(appPath, [], appEnv);
  const end = await again.exited;
  return { ...end, stderr: again.stderr() };
}

/** Ends what `launch` started; `helpers`: the application's helper processes, if taken before it ended. */
async function shutdown({ world, compositor, statusHost, app }, page, helpers = []) {
  page?.close();
  if (app && app.proc.exitCode === null) {
    helpers = childrenOf(app.proc.pid);
    app.proc.kill("SIGKILL");
  }
  // They write into the world's cache folder until they end.
  await until(() => !helpers.some(alive), "the end of the web view's helpers", 30_000).catch(() => {
    for (const pid of helpers.filter(alive)) process.kill(pid, "SIGKILL");
  });
  statusHost?.proc.stdin.end();
  compositor?.kill();
  world?.remove();
}

/** Clicks the status item and waits for the window; resolves to its page, connected for probes. */
async function openWindow({ statusHost, inspectorAddress }) {
  statusHost.send("activate");
  await statusHost.expect("done");
  await until(() => visibleWindows().length === 1, "visible window", 30_000);
  // The view's page is there to be inspected once the window has been shown.
  return connectPage(await pageSocket(inspectorAddress, "brindle://"));
}

/** Waits in the page until `expression` is truthy; its value. */
async function untilInPage(page, expression, what, ms = 60_000) {
  let value;
  await until(async () => (value = await page.evaluate(expression)), what, ms);
  return value;
}

describe("the application's own window", () => {
  let world;
  let paths;
  let statusHost;
  let app;
  let page;
  let inspectorAddress;
  let launched = {};
  // The application's helper processes, which end once it has gone.
  let helpers = [];

  before(async () => {
    launched = await launch(developerHome);
    ({ world, paths, statusHost, app, inspectorAddress } = launched);
  });

  after(async () => {
    await shutdown(launched, page, helpers);
  });

  const pageUntil = (expression, what, ms) => untilInPage(page, expression, what, ms);

  test(
    "the status item registers with the desktop's free-space tooltip, and a click opens the window under it",
    { timeout },
    async () => {
      const registered = await statusHost.expect("registered ");
      assert.match(registered.split(" ").slice(3).join(" "), /^Brindle — .* free\)?$/);
      assert.deepEqual(visibleWindows(), []);
      // The host clicks the item at (640, 12), giving only that point: the window goes centred
      // on it, 6 points from the work area's nearest edge (the top: this screen has no panel).
      page = await openWindow(launched);
      const [window] = visibleWindows();
      assert.deepEqual([window.width, window.height], [510, 920]);
      assert.deepEqual([window.x, window.y], [640 - 255, 0 + 6]);
    },
  );

  test("the list shows the stored results at once", { timeout }, async () => {
    const stored = JSON.parse(readFileSync(join(world.dataDir, "scan-results.json"), "utf8"));
    await pageUntil("document.querySelector('.item-list .item-row') !== null", "rows");
    await page.evaluate(
      "[...document.querySelectorAll('.filter-tab')].find((tab) => tab.textContent === 'All').click()",
    );
    const names = await pageUntil(
      `(() => { const names = [...document.querySelectorAll('.item-list .item-row .item-name-text')].map((el) => el.textContent); return names.length === ${visibleNames(stored.items, { verdict: "all" }).length} && names; })()`,
      "the whole list",
    );
    assert.deepEqual(names, visibleNames(stored.items, { verdict: "all" }));
    assert.notEqual(await page.evaluate("document.querySelector('.status-meta').textContent"), "Updating…");
    if (process.env.BRINDLE_E2E_SHOTS) await shot(page, process.env.BRINDLE_E2E_SHOTS, "window-list");
  });

  test(
    "keys in the window belong to the focused control; the highlight is the focus, also across views",
    { timeout },
    async () => {
      // Real key presses, through the X server to the window that has the input focus; the pointer
      // rests on the header, where it highlights no row.
      const [window] = visibleWindows();
      execFileSync("xdotool", ["mousemove", String(window.x + 255), String(window.y + 30)]);
      const press = (...keys) => execFileSync("xdotool", ["key", "--delay", "40", ...keys]);
      const focusAndHighlight =
        "[document.activeElement?.getAttribute('data-focus-key') ?? null, document.querySelector('.item-row.is-focused')?.getAttribute('data-focus-key') ?? null]";
      const rowKeys = await page.evaluate(
        "[...document.querySelectorAll('.item-list .item-row')].map((row) => row.getAttribute('data-focus-key'))",
      );
      assert.ok(rowKeys.length >= 3);
      await page.evaluate("document.querySelector('.item-list .item-row .item-row-head').click()");
      const queue = "document.querySelector('.pending-summary')?.textContent";
      const queued = await pageUntil(queue, "the queue");
      assert.match(queued, /^1 selected · /);

      // From the body the arrows move the highlight, and the keyboard focus goes with it.
      await page.evaluate("document.activeElement?.blur()");
      press("Down");
      await pageUntil(
        `${focusAndHighlight}.join() === ${JSON.stringify([rowKeys[1], rowKeys[1]].join())}`,
        "focus on row 2",
      );
      press("Down");
      await pageUntil(
        `${focusAndHighlight}.join() === ${JSON.stringify([rowKeys[2], rowKeys[2]].join())}`,
        "focus on row 3",
      );

      // Space on Confirm opens the confirmation and queues nothing; Escape gives Confirm the focus back.
      await page.evaluate(
        "[...document.querySelectorAll('.pending-actions button')].find((b) => b.textContent === 'Confirm').focus()",
      );
      press("space");
      await pageUntil("document.querySelector('#confirm-move-to-trash') !== null", "the confirmation");
      assert.equal(await page.evaluate(queue), queued);
      press("Escape");
      await pageUntil(
        "document.querySelector('[role=alertdialog]') === null && document.activeElement?.textContent === 'Confirm'",
        "the focus back on Confirm",
      );

      // ArrowDown on a drop-down's trigger opens it and leaves the highlight alone.
      await page.evaluate("document.querySelector('.filter-age-select').focus()");
      press("Down");
      await pageUntil("document.querySelector('[role=listbox]') !== null", "the open drop-down");
      assert.deepEqual(await page.evaluate(focusAndHighlight), [null, rowKeys[2]]);
      press("Escape");
      await pageUntil("document.querySelector('[role=listbox]') === null", "the drop-down closed");

      // ArrowRight opens the row's detail view on its Back button; Return on Back brings the focus back.
      await page.evaluate(
        `[...document.querySelectorAll('[data-focus-key]')].find((row) => row.getAttribute('data-focus-key') === ${JSON.stringify(rowKeys[2])}).focus()`,
      );
      press("Right");
      await pageUntil("document.activeElement?.classList.contains('browse-back')", "the focus on Back");
      press("Return");
      await pageUntil(
        `document.querySelector('.browse-host') === null && ${focusAndHighlight}[0] === ${JSON.stringify(rowKeys[2])}`,
        "the focus back on the row",
      );
      assert.equal(await page.evaluate(queue), queued);
      await page.evaluate(
        "[...document.querySelectorAll('.pending-actions button')].find((b) => b.textContent === 'Clear').click()",
      );
      await pageUntil("document.querySelector('.pending-bar') === null", "the queue cleared");
    },
  );

  test("Move to Trash in the window lands the folder in the freedesktop Trash", { timeout }, async () => {
    const stored = JSON.parse(readFileSync(join(world.dataDir, "scan-results.json"), "utf8"));
    const name = stored.items.find((item) => item.path === paths.webModules).name;
    const click = (selector, text) =>
      page.evaluate(
        `(() => { const el = [...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.textContent.trim() === ${JSON.stringify(text)}); el?.click(); return el !== undefined; })()`,
      );
    assert.ok(
      await page.evaluate(
        `(() => { const row = [...document.querySelectorAll('.item-list .item-row')].find((r) => r.querySelector('.item-name-text')?.textContent === ${JSON.stringify(name)}); row?.querySelector('.item-row-head').click(); return row !== undefined; })()`,
      ),
    );
    await pageUntil("document.querySelector('.pending-row')?.textContent.includes('1 selected · ')", "the queue");
    assert.ok(await click("button", "Confirm"));
    await pageUntil("document.querySelector('#confirm-move-to-trash') !== null", "the confirmation");
    await page.evaluate("document.querySelector('#confirm-move-to-trash').click()");
    await pageUntil(
      "[...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Move to Trash')",
      "the trash button",
    );
    if (process.env.BRINDLE_E2E_SHOTS) await shot(page, process.env.BRINDLE_E2E_SHOTS, "window-confirm");
    assert.ok(await click("button", "Move to Trash"));
    await pageUntil("document.querySelector('.pending-bar') === null", "the end of the deletion");
    // The deletion took the focused controls with it: the focus goes to the list, not the body.
    await pageUntil("document.activeElement?.closest('.popover-list') != null", "the focus on the list");
    assert.equal(existsSync(paths.webModules), false);
    assert.ok(existsSync(join(world.trash, "files", "node_modules", "react", "index.js")));
    assert.ok(existsSync(join(world.trash, "info", "node_modules.trashinfo")));
    const names = await page.evaluate(
      "[...document.querySelectorAll('.item-list .item-row .item-name-text')].map((el) => el.textContent)",
    );
    assert.ok(!names.includes(name));
  });

  test("Quit in the status item's menu ends the application with status 0", { timeout }, async () => {
    helpers = childrenOf(app.proc.pid);
    statusHost.send("menu Quit");
    const end = await app.exited;
    assert.deepEqual(end, { code: 0, signal: null }, app.stderr());
  });
});

/** A home of 200 Rust projects, each with an old build folder over 1 MiB: 200 Remove findings. */
function manyProjects(world) {
  for (let i = 0; i < 200; i++) {
    const project = join(world.home, "code", `crate-${String(i).padStart(3, "0")}`);
    writeFile(join(project, "Cargo.toml"), 100);
    // Sparse: the findings count a file's length.
    const build = join(project, "target", "debug", "build.bin");
    writeFile(build);
    truncateSync(build, 1_200_000 + i * 4096);
  }
  age(world.home, 200);
  return {};
}

describe("a long list in the application's window", () => {
  let launched = {};
  let page;
  before(async () => {
    launched = await launch(manyProjects);
    await launched.statusHost.expect("registered ");
    page = await openWindow(launched);
  });
  after(async () => {
    await shutdown(launched, page);
  });

  test(
    "under a resting pointer real ArrowDowns move one row each, and PageDown keeps the focus on a drawn row",
    { timeout },
    async () => {
      const pageUntil = (expression, what, ms) => untilInPage(page, expression, what, ms);
      const press = (...keys) => execFileSync("xdotool", ["key", "--delay", "40", ...keys]);
      // The focused element's place in the table when it is the highlighted row, else null.
      const focusedPlace =
        "(() => { const a = document.activeElement; return a?.classList.contains('is-focused') ? Number(a.getAttribute('aria-rowindex')) : null; })()";
      const rows = await pageUntil("document.querySelector('.item-list')?.getAttribute('aria-rowcount')", "the list");
      assert.ok(Number(rows) > 150, `${rows} rows`);
      // Counts the frames at which the page's body holds the focus, once a row has it.
      await page.evaluate(
        "(() => { window.bodyFrames = 0; (function tick() { if (document.activeElement === document.body) window.bodyFrames++; requestAnimationFrame(tick); })(); })()",
      );

      // A real pointer moves over the header, then onto the sixth row (the table's seventh), and
      // rests there.
      const [window] = visibleWindows();
      const box = await page.evaluate(
        "(() => { const r = document.querySelectorAll('.item-list .item-row')[5].getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()",
      );
      const [x, y] = [Math.round(window.x + box[0]), Math.round(window.y + box[1])];
      execFileSync("xdotool", ["mousemove", String(x), String(window.y + 20)]);
      execFileSync("xdotool", ["mousemove", String(x), String(y)]);
      const start = 7;
      await pageUntil(
        `document.querySelector('.item-row.is-focused')?.getAttribute('aria-rowindex') === '${start}'`,
        "the hovered row",
      );

      // 30 real ArrowDowns: the list scrolls under the still pointer, and each moves one row on.
      await page.evaluate("document.querySelector('.item-row.is-focused').focus()");
      await page.evaluate("(window.bodyFrames = 0)");
      for (let i = 1; i <= 30; i++) {
        press("Down");
        await pageUntil(`${focusedPlace} === ${start + i}`, `the focus on row ${start + i - 1}`);
      }
      assert.ok(Number(await page.evaluate("document.querySelector('.popover-list').scrollTop")) > 300);

      // PageDown three times: by the rows in view less one; the focus stays on a drawn row.
      const shownRows =
        "(() => { const v = document.querySelector('.popover-list').getBoundingClientRect(); return [...document.querySelectorAll('.item-list .item-row')].filter((e) => { const r = e.getBoundingClientRect(); return r.top >= v.top - 0.5 && r.bottom <= v.bottom + 0.5; }).length; })()";
      let at = start + 30;
      for (let i = 0; i < 3; i++) {
        const shown = await page.evaluate(shownRows);
        assert.ok(shown > 10, `${shown} rows in view`);
        press("Next");
        at += shown - 1;
        await pageUntil(`${focusedPlace} === ${at}`, `the focus on row ${at - 1} after PageDown`);
      }
      assert.equal(await page.evaluate("window.bodyFrames"), 0);

      // End after the walk: the last row has the focus, wholly in view with the region at its foot;
      // Home: the first, the region at its head.
      const atFoot =
        "(() => { const r = document.querySelector('.popover-list'); const v = r.getBoundingClientRect(); const b = document.activeElement.getBoundingClientRect(); return b.top >= v.top - 0.5 && b.bottom <= v.bottom + 0.5 && r.scrollHeight - r.clientHeight - r.scrollTop < 1; })()";
      press("End");
      await pageUntil(`${focusedPlace} === ${rows} && ${atFoot}`, "the last row at the list's foot");
      press("Home");
      await pageUntil(
        `${focusedPlace} === 2 && document.querySelector('.popover-list').scrollTop === 0`,
        "the first row",
      );
      if (process.env.BRINDLE_E2E_SHOTS) await shot(page, process.env.BRINDLE_E2E_SHOTS, "window-long-list");
    },
  );
});

describe("the first open of the application's window", () => {
  let launched = {};
  let page;
  before(async () => {
    launched = await launch(developerHome, { stored: false });
    await launched.statusHost.expect("registered ");
  });
  after(async () => {
    await shutdown(launched, page);
  });

  test(
    "the first show's drain fills the list with what the back end stored, and a page loaded after the drain, which heard none of its events, shows the same",
    { timeout },
    async () => {
      const { world, inspectorAddress } = launched;
      page = await openWindow(launched);
      await until(() => drainsCompleted(world) === 1, "the first drain", 240_000);
      const stored = JSON.parse(readFileSync(join(world.dataDir, "scan-results.json"), "utf8"));
      const expected = visibleNames(stored.items);
      assert.ok(expected.length >= 2, JSON.stringify(stored.items.map((item) => item.name)));
      const names =
        "[...document.querySelectorAll('.item-list .item-row .item-name-text')].map((el) => el.textContent)";
      const whole = `${names}.join('\\n') === ${JSON.stringify(expected.join("\n"))}`;
      await untilInPage(page, whole, "the whole list");

      // The page loaded again: its listeners come after every event of the drain.
      // Later than the probe's answer, which a page already unloading would never give.
      await page.evaluate("(window.loadedBefore = true, setTimeout(() => location.reload(), 500), true)");
      page.close();
      await until(
        async () => {
          try {
            page = await connectPage(await pageSocket(inspectorAddress, "brindle://"));
            if (await page.evaluate("window.loadedBefore !== true && document.readyState === 'complete'")) return true;
          } catch {
            // The page between two documents.
          }
          page?.close();
          return false;
        },
        "the page loaded again",
        60_000,
      );
      await untilInPage(page, whole, "the whole list after the load");
      assert.equal(await page.evaluate("document.body.textContent.includes('No reclaimable items.')"), false);
      assert.notEqual(await page.evaluate("document.querySelector('.status-meta').textContent"), "Updating…");
    },
  );
});

describe("a second launch of the application", () => {
  let launched = {};
  let page;
  before(async () => {
    launched = await launch(developerHome);
    await launched.statusHost.expect("registered ");
  });
  after(async () => {
    await shutdown(launched, page);
  });

  test(
    "with the item registered and never clicked, it opens the window where the item's place is not known; once clicked, under the item",
    { timeout },
    async () => {
      // The desktop's watcher holds the item, but nothing has said where it shows it: as where a
      // panel started while its monitor was off keeps the watcher and hides.
      assert.deepEqual(visibleWindows(), []);
      assert.deepEqual(await launchAgain(launched), { code: 0, signal: null, stderr: "" });
      // The screen's top-right corner (1280 × 1024, no panel): fitted 510 × 920, 6 points below
      // the top and 8 from the right.
      const corner = { x: 762, y: 6, width: 510, height: 920 };
      await until(
        () => JSON.stringify(visibleWindows().map(({ id, ...at }) => at)) === JSON.stringify([corner]),
        "the window in the corner",
        60_000,
      );
      page = await connectPage(await pageSocket(launched.inspectorAddress, "brindle://"));
      await untilInPage(page, "document.querySelector('.item-list .item-row') !== null", "rows");
      if (process.env.BRINDLE_E2E_SHOTS) await shot(page, process.env.BRINDLE_E2E_SHOTS, "window-second-launch");

      // A click on the item at (640, 12) hides the open window; a launch then opens it under
      // that point.
      launched.statusHost.send("activate");
      await launched.statusHost.expect("done");
      await until(() => visibleWindows().length === 0, "the window hidden", 30_000);
      assert.deepEqual(await launchAgain(launched), { code: 0, signal: null, stderr: "" });
      await until(
        () =>
          JSON.stringify(visibleWindows().map(({ id, ...at }) => at)) ===
          JSON.stringify([{ x: 640 - 255, y: 6, width: 510, height: 920 }]),
        "the window under the item",
        60_000,
      );
    },
  );
});

// Writes what the page shows, as the window's view draws it, to DIR/NAME.png.
async function shot(page, dir, name) {
  const url = await page.snapshot();
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, `${name}.png`), Buffer.from(url.slice(url.indexOf(",") + 1), "base64"));
}
