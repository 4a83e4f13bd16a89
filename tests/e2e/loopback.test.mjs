// The built page in Chromium against the real back end: the loopback host (the application's
// start-up, dispatcher, event sink and background work behind 127.0.0.1) on a home built here.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, readdirSync, renameSync, rmSync, symlinkSync } from "node:fs";
import { request } from "node:http";
import { dirname, join } from "node:path";
import { spawn } from "node:child_process";
import { after, before, describe, test } from "node:test";
import { developerHome, storeLooseFiles } from "./support/homes.mjs";
import { drainOnce, drainsCompleted, hostPath, startHost, until } from "./support/host.mjs";
import { launchBrowser, openApp, rowNames } from "./support/page.mjs";
import { gigabytes, visibleNames } from "./support/results.mjs";
import { age, makeWorld, namesIn, writeFile } from "./support/world.mjs";

const timeout = 300_000;
let browser;

before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// The host and the page for one case; both go when the case ends.
async function session(world, t) {
  const host = await startHost(world);
  t.after(() => host.stop());
  const page = await openApp(browser, host);
  t.after(() => page.close());
  return { host, page };
}

// A request with exactly these headers (fetch would set Host and Origin itself).
function raw(base, { method = "GET", path = "/", headers = {}, body } = {}) {
  const url = new URL(base);
  return new Promise((resolve, reject) => {
    const req = request({ host: url.hostname, port: url.port, method, path, headers, setHost: false }, (res) => {
      let text = "";
      res.setEncoding("utf8");
      res.on("data", (chunk) => (text += chunk));
      res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, text }));
    });
    req.on("error", reject);
    req.end(body);
  });
}

test(
  "the host serves only this machine, only the run's token, and starts only in a world the harness made",
  { timeout },
  async (t) => {
    const world = makeWorld();
    t.after(() => world.remove());
    const host = await startHost(world);
    t.after(() => host.stop());
    const { port } = new URL(host.base);
    const own = { Host: `127.0.0.1:${port}` };
    const command = { method: "POST", path: "/ipc/get_app_config", body: "{}" };
    const cases = [
      { what: "the page", req: { headers: own }, status: 200 },
      {
        what: "a command with the token",
        req: { ...command, headers: { ...own, "X-Brindle-Token": host.token } },
        status: 200,
      },
      { what: "a command without the token", req: { ...command, headers: own }, status: 403 },
      {
        what: "a command with another token",
        req: { ...command, headers: { ...own, "X-Brindle-Token": "0".repeat(32) } },
        status: 403,
      },
      {
        what: "another name for the server",
        req: { ...command, headers: { Host: `localhost:${port}`, "X-Brindle-Token": host.token } },
        status: 421,
      },
      {
        what: "another origin",
        req: { ...command, headers: { ...own, Origin: "http://example.com", "X-Brindle-Token": host.token } },
        status: 403,
      },
      {
        what: "a preflight",
        req: {
          method: "OPTIONS",
          path: "/ipc/move_to_trash",
          headers: { ...own, Origin: `http://127.0.0.1:${port}`, "Access-Control-Request-Method": "POST" },
        },
        status: 403,
      },
      { what: "the events without the token", req: { path: "/events", headers: own }, status: 403 },
      {
        what: "a test route without the token",
        req: { method: "POST", path: "/test/quit", headers: own },
        status: 403,
      },
      { what: "a file outside the page", req: { path: "/../../etc/passwd", headers: own }, status: 404 },
    ];
    for (const { what, req, status } of cases) {
      const answer = await raw(host.base, req);
      assert.equal(answer.status, status, what);
      assert.deepEqual(
        Object.keys(answer.headers).filter((name) => name.startsWith("access-control-")),
        [],
        what,
      );
    }
    // Listening on the loopback address alone (127.0.0.1 in /proc/net/tcp's byte order).
    const listening = readFileSync("/proc/net/tcp", "utf8")
      .split("\n")
      .map((line) => line.trim().split(/\s+/))
      .filter((fields) => fields[3] === "0A" && Number.parseInt(fields[1].split(":")[1], 16) === Number(port));
    assert.deepEqual(
      listening.map((fields) => fields[1].split(":")[0]),
      ["0100007F"],
    );

    // Outside such a world it refuses to start, before touching anything.
    const refusals = [
      { what: "a home elsewhere", env: { HOME: "/root" } },
      { what: "a world without the marker", prepare: () => rmSync(join(world.root, ".brindle-e2e-root")) },
      { what: "the system's tools first on PATH", env: { PATH: "/usr/bin:/bin" } },
      { what: "the user's session bus", env: { DBUS_SESSION_BUS_ADDRESS: "unix:path=/run/user/0/bus" } },
      { what: "the user's Trash", env: { XDG_DATA_HOME: "/root/.local/share" } },
    ];
    for (const { what, env = {}, prepare } of refusals) {
      prepare?.();
      const ended = await new Promise((resolve) => {
        const child = spawnHost({ ...world.env, DBUS_SESSION_BUS_ADDRESS: world.noBus, ...env });
        let stderr = "";
        child.stderr.on("data", (text) => (stderr += text));
        child.once("exit", (code) => resolve({ code, stderr }));
      });
      assert.equal(ended.code, 2, what);
      assert.match(ended.stderr, /^brindle-e2e-host: refusing to start: /, what);
    }
  },
);

function spawnHost(env) {
  return spawn(hostPath, [], { env, stdio: ["ignore", "ignore", "pipe"] });
}

// The window's calls that a show makes, without the queries the auto-scan loop keeps making.
const actions = (calls) => calls.filter((call) => !call.startsWith("is_"));

test(
  "a committed drain fills an empty list with the scan's events as the window's show asks for it, and drains a watched change at the next show",
  { timeout },
  async (t) => {
    const world = makeWorld();
    t.after(() => world.remove());
    const paths = developerHome(world);
    const { host, page } = await session(world, t);
    await page.getByText("Collecting data").waitFor();
    assert.equal(await host.call("get_cached_scan"), null);

    await host.test("window-shown");
    // Placed centred under the status item (x 1400, 24 wide; the window 510 wide), 6 points below it.
    const shown = actions((await host.test("calls")).window);
    assert.deepEqual(shown.slice(-4), ["set_position 1157 30", "show", "unminimize", "set_focus"]);
    await page.locator(".status-meta", { hasText: "just now" }).waitFor({ timeout: 240_000 });

    const stored = await host.call("get_cached_scan");
    const paths_ = stored.items.map((item) => item.path);
    for (const path of [paths.webModules, paths.apiTarget, paths.downloads, paths.pnpm, world.trash]) {
      assert.ok(paths_.includes(path), `no finding for ${path} in ${paths_.join(", ")}`);
    }
    // What the events built is what the back end stored.
    await until(async () => (await rowNames(page)).length === visibleNames(stored.items).length, "full list");
    assert.deepEqual(await rowNames(page), visibleNames(stored.items));
    assert.equal(drainsCompleted(world), 1);

    // A download while the application runs: the watch queues it (it watches Downloads; it
    // flushes at most every 2.5 s, so the show is repeated until it finds changes waiting), and
    // the show drains it; the row follows the scan's events.
    const downloadsRow = page.locator(".item-list .item-row", { has: page.getByText("Downloads", { exact: true }) });
    await page.getByRole("tab", { name: "All" }).click();
    assert.equal(await downloadsRow.locator(".item-size").textContent(), "3.0 MB");
    // An old archive copied in, so that the folder stays unused for the Last used filter.
    writeFile(join(paths.downloads, "archive.zip"), 2_000_000);
    age(paths.downloads, 200);
    await until(async () => {
      await host.test("window-shown");
      return drainsCompleted(world) === 2;
    }, "second drain");
    const again = await host.call("get_cached_scan");
    assert.equal(again.items.find((item) => item.path === paths.downloads).sizeBytes, 5_000_000);
    await downloadsRow.locator(".item-size", { hasText: "5.0 MB" }).waitFor();
    assert.deepEqual(await rowNames(page), visibleNames(again.items, { verdict: "all" }));
    assert.deepEqual(page.errors, []);
  },
);

// A promise and the function that settles it.
function latch() {
  let open;
  const promise = new Promise((resolve) => (open = resolve));
  return { promise, open };
}

test(
  "a first drain whose merges all come before the page listens still fills the list: the page asks for the results once its listeners are in place",
  { timeout },
  async (t) => {
    const world = makeWorld();
    t.after(() => world.remove());
    const paths = developerHome(world);
    // Downloads a link to a folder elsewhere in the home, as on the homes whose first open showed nothing.
    const elsewhere = join(world.home, "Files", "Downloads");
    mkdirSync(dirname(elsewhere), { recursive: true });
    renameSync(paths.downloads, elsewhere);
    symlinkSync(elsewhere, paths.downloads);
    age(world.home, 200);
    const host = await startHost(world);
    t.after(() => host.stop());
    // The page's event stream is held back until the drain has ended: all it sent went to no listener.
    const stream = latch();
    const streamAsked = latch();
    let streamLetThrough = false;
    const commands = [];
    const page = await openApp(browser, host, {
      beforeLoad: async (page) => {
        page.on("request", (request) => {
          const { pathname } = new URL(request.url());
          if (pathname.startsWith("/ipc/")) commands.push({ cmd: pathname.slice(5), streamLetThrough });
        });
        await page.route("**/events?*", async (route) => {
          streamAsked.open();
          await stream.promise;
          await route.continue();
        });
      },
    });
    t.after(() => page.close());
    await streamAsked.promise;
    await host.test("window-shown");
    await until(() => drainsCompleted(world) === 1, "first drain", 240_000);
    const stored = await host.call("get_cached_scan");
    assert.ok(stored.items.length >= 5, JSON.stringify(stored.items.map((item) => item.name)));
    const asked = () => commands.filter(({ cmd }) => cmd === "get_cached_scan");
    assert.deepEqual(asked(), []);

    streamLetThrough = true;
    stream.open();
    await page.locator(".status-meta", { hasText: "just now" }).waitFor();
    await until(async () => (await rowNames(page)).length === visibleNames(stored.items).length, "full list").catch(
      () => {},
    );
    assert.deepEqual(await rowNames(page), visibleNames(stored.items));
    assert.deepEqual(asked(), [{ cmd: "get_cached_scan", streamLetThrough: true }]);
    assert.deepEqual(page.errors, []);
  },
);

test(
  "a get_cached_scan reply taken before a drain's merges and applied after them leaves what the merges brought",
  { timeout },
  async (t) => {
    const world = makeWorld();
    t.after(() => world.remove());
    const paths = developerHome(world);
    await drainOnce(world);
    const host = await startHost(world);
    t.after(() => host.stop());
    // The page's first get_cached_scan is answered as the back end replied, but only once let go.
    const reply = latch();
    const replyTaken = latch();
    let asked = 0;
    const page = await openApp(browser, host, {
      beforeLoad: (page) =>
        page.route("**/ipc/get_cached_scan", async (route) => {
          if (asked++ > 0) return route.continue();
          const response = await route.fetch();
          replyTaken.open();
          await reply.promise;
          await route.fulfill({ response });
        }),
    });
    t.after(() => page.close());
    await replyTaken.promise;
    const downloadsSize = async () =>
      (await host.call("get_cached_scan")).items.find((item) => item.path === paths.downloads).sizeBytes;
    assert.equal(await downloadsSize(), 3_000_000);

    // While the reply is held an old archive is copied into Downloads, and a show drains it: the
    // page hears the merge.
    writeFile(join(paths.downloads, "archive.zip"), 2_000_000);
    age(paths.downloads, 200);
    await until(async () => {
      await host.test("window-shown");
      return drainsCompleted(world) === 2;
    }, "second drain");
    assert.equal(await downloadsSize(), 5_000_000);
    await page.getByRole("tab", { name: "All" }).click();
    const downloadsRow = page.locator(".item-list .item-row", { has: page.getByText("Downloads", { exact: true }) });
    await downloadsRow.locator(".item-size", { hasText: "5.0 MB" }).waitFor();

    // The older reply brings the other categories and leaves Downloads as the merge made it.
    reply.open();
    const stored = await host.call("get_cached_scan");
    const expected = visibleNames(stored.items, { verdict: "all" });
    await until(async () => (await rowNames(page)).length === expected.length, "full list").catch(() => {});
    assert.deepEqual(await rowNames(page), expected);
    assert.equal(await downloadsRow.locator(".item-size").textContent(), "5.0 MB");
    assert.deepEqual(page.errors, []);
  },
);

describe("on stored results", () => {
  let world;
  let paths;
  before(async () => {
    world = makeWorld();
    paths = developerHome(world);
    await drainOnce(world);
  });
  after(() => world?.remove());

  test("the stored results show at once on the next start, without a drain", { timeout }, async (t) => {
    const { host, page } = await session(world, t);
    const stored = await host.call("get_cached_scan");
    assert.ok(stored.items.length >= 5, JSON.stringify(stored.items.map((item) => item.name)));
    await page.locator(".item-list .item-row").first().waitFor();
    assert.deepEqual(await rowNames(page), visibleNames(stored.items));
    assert.notEqual(await page.locator(".status-meta").textContent(), "Updating…");
    assert.deepEqual(
      actions((await host.test("calls")).window).filter((c) => c === "show"),
      [],
    );
    assert.equal(drainsCompleted(world), 1);
    assert.deepEqual(page.errors, []);
  });

  test("the filters narrow the list as the back end's results say", { timeout }, async (t) => {
    const { host, page } = await session(world, t);
    const { items } = await host.call("get_cached_scan");
    await page.locator(".item-list .item-row").first().waitFor();
    const choose = async (filter, option) => {
      await page.getByRole("combobox", { name: filter }).click();
      await page.getByRole("option", { name: option, exact: false }).first().click();
    };
    const cases = [
      { act: () => page.getByRole("tab", { name: "All" }).click(), filters: { verdict: "all" } },
      { act: () => choose("Type", "Dev cache"), filters: { verdict: "all", type: "DevCache" } },
      { act: () => choose("Last used", "All"), filters: { verdict: "all", type: "DevCache", ageFilter: "all" } },
      { act: () => choose("Type", "All"), filters: { verdict: "all", ageFilter: "all" } },
      { act: () => page.getByRole("tab", { name: "Keep" }).click(), filters: { verdict: "Keep", ageFilter: "all" } },
    ];
    for (const { act, filters } of cases) {
      await act();
      const expected = visibleNames(items, filters);
      await until(
        async () => (await rowNames(page)).join("\n") === expected.join("\n"),
        `list for ${JSON.stringify(filters)}`,
        10_000,
      ).catch(() => {});
      if (expected.length === 0) {
        await page.getByText("No items match these filters.").waitFor();
      } else {
        assert.deepEqual(await rowNames(page), expected, JSON.stringify(filters));
      }
    }
  });

  test("the keyboard moves the focus and queues rows, Shift extends, Escape clears", { timeout }, async (t) => {
    const { page } = await session(world, t);
    await page.locator(".item-list .item-row").first().waitFor();
    await page.getByRole("tab", { name: "All" }).click();
    const rows = page.locator(".item-list .item-row");
    const focused = () => page.locator(".item-list .item-row.is-focused .item-name-text").allTextContents();
    const names = await rowNames(page);
    await page.mouse.move(0, 0);
    // The clicked tab keeps its own arrows: the list's keys come from the page's body or a row.
    await page.evaluate(() => document.activeElement?.blur());
    await page.keyboard.press("ArrowDown");
    assert.deepEqual(await focused(), [names[0]]);
    await page.keyboard.press("Space");
    await page.locator(".pending-row", { hasText: "1 selected · " }).waitFor();
    await page.keyboard.press("Shift+ArrowDown");
    assert.deepEqual(await focused(), [names[1]]);
    await page.locator(".pending-row", { hasText: "2 selected · " }).waitFor();
    assert.equal(await rows.nth(0).evaluate((el) => el.classList.contains("is-queued")), true);
    assert.equal(await rows.nth(1).evaluate((el) => el.classList.contains("is-queued")), true);
    await page.keyboard.press("End");
    assert.deepEqual(await focused(), [names.at(-1)]);
    await page.keyboard.press("Escape");
    await page.locator(".pending-bar").waitFor({ state: "detached" });
    assert.equal(await page.locator(".item-row.is-queued").count(), 0);
  });

  test("the header shows the disk's figures, the results' share and the last scan", { timeout }, async (t) => {
    const { host, page } = await session(world, t);
    const disk = await host.call("get_disk_info");
    const header = page.locator(".status-header");
    await header.locator(".status-metric .status-value").first().filter({ hasNotText: "—" }).waitFor();
    // The volume is shared with the machine: space may come and go between the two reads.
    const shown = async (selector) => Number.parseFloat(await header.locator(selector).first().textContent());
    assert.ok(Math.abs((await shown(".status-metric .status-value")) - disk.usedBytes / 1e9) < 0.5);
    assert.ok(Math.abs((await shown(".status-metric-remaining .status-value")) - disk.availableBytes / 1e9) < 0.5);
    assert.equal(await header.locator(".status-of").textContent(), `of ${gigabytes(disk.totalBytes)}`);
    // The stored results' time comes with get_cached_scan's reply, which may follow the disk's.
    const meta = header.locator(".status-meta");
    const scanTime = /^(just now|\d+ minutes? ago)$/;
    await until(async () => scanTime.test(await meta.textContent()), "scan time in the header").catch(() => {});
    assert.match(await meta.textContent(), scanTime);
    const { summary } = await host.call("get_cached_scan");
    // The second segment with a tip is the results' share of the used space.
    await header.locator(".meter-hit.has-tip").nth(1).hover();
    assert.equal(
      await header.locator(".meter-tooltip").textContent(),
      `Reclaimable ${gigabytes(Math.min(summary.totalBytes, disk.usedBytes))}`,
    );
    // The status item's tooltip is the free-space text the disk monitor set at start.
    const { tooltip } = await host.test("calls");
    assert.match(tooltip, /^Brindle — .* free\)?$/);
  });

  test(
    "a store's detail runs its maintenance command in the user's shell, removes its unused entries and pages its files",
    { timeout },
    async (t) => {
      const { host, page } = await session(world, t);
      const storeSize = async () =>
        (await host.call("get_cached_scan")).items.find((i) => i.path === paths.pnpm).sizeBytes;
      const sizeBefore = await storeSize();
      // The store is a Review finding.
      await page.getByRole("tab", { name: "All" }).click();
      const row = page.locator(".item-list .item-row", { has: page.getByText("pnpm", { exact: true }) });
      await row.waitFor();
      await row.hover();
      await row.locator(".item-open").click();
      await page.getByRole("tab", { name: "Maintenance", selected: true }).waitFor();
      const command = page.locator(".maintenance-row", { hasText: "pnpm store prune" });
      await command.getByRole("button", { name: "Run" }).click();
      await command.locator(".maintenance-result summary", { hasText: /^Succeeded in \d+ms \(exit 0\)$/ }).waitFor();
      assert.equal(await command.locator(".maintenance-output").textContent(), "cleaned 3 packages\n");
      const runs = world.runs("shell");
      assert.equal(runs.length, 1);
      assert.deepEqual(runs[0], { cwd: paths.pnpm, args: ["-ilc", "'pnpm' 'store' 'prune'"] });

      await page.getByRole("tab", { name: "Manual" }).click();
      // The store's own verdicts: the older of two store versions is unused. Removing it prunes
      // the inventory and measures the store again.
      const inventory = page.locator(".browse-remove .item-row .item-name-text");
      assert.deepEqual(await inventory.allTextContents(), ["Unused store v10", "Active store v3"]);
      await page.getByRole("button", { name: "Remove unused (1)" }).click();
      await page.getByRole("button", { name: "Confirm" }).click();
      await page.getByRole("button", { name: "Permanently delete" }).click();
      await page.locator(".pending-bar").waitFor({ state: "detached" });
      await until(async () => (await inventory.allTextContents()).join() === "Active store v3", "pruned inventory");
      assert.equal(existsSync(join(paths.pnpm, "store", "v10")), false);
      assert.ok(existsSync(join(paths.pnpm, "store", "v3")));
      assert.equal(await storeSize(), sizeBefore - 500_000);

      const loose = page.locator(".item-row", { hasText: `${storeLooseFiles} files` });
      await loose.hover();
      await loose.locator(".item-open").click();
      const files = page.locator(".browse-physical .item-row .item-name-text");
      await page.getByRole("button", { name: "Load more" }).waitFor();
      assert.equal(await files.count(), 20);
      // Largest first: fetch-24.log is the largest of the loose files.
      assert.equal(await files.first().textContent(), "fetch-24.log");
      await page.getByRole("button", { name: "Load more" }).click();
      await page.getByRole("button", { name: "Load more" }).waitFor({ state: "detached" });
      // The rows of the last page may come a frame after the button goes.
      await until(async () => (await files.count()) === storeLooseFiles, "every loose file").catch(() => {});
      assert.equal(await files.count(), storeLooseFiles);

      await page.getByRole("button", { name: "Open in Finder" }).click();
      await until(() => world.runs("gio").length === 1, "gio run", 30_000);
      // No file manager answers on this bus: the folder holding the store is opened instead.
      assert.deepEqual(world.runs("gio")[0].args, ["open", `file://${dirname(paths.pnpm)}`]);
    },
  );

  test(
    "Move to Trash puts the folder in the freedesktop Trash, and a reload shows the pruned list",
    { timeout },
    async (t) => {
      const { host, page } = await session(world, t);
      const name = (await host.call("get_cached_scan")).items.find((item) => item.path === paths.webModules).name;
      // Installed packages are a Review finding.
      await page.getByRole("tab", { name: "All" }).click();
      const row = page.locator(".item-list .item-row", { has: page.getByText(name, { exact: true }) });
      await row.locator(".item-row-head").click();
      await page.locator(".pending-row", { hasText: "1 selected · " }).waitFor();
      await page.getByRole("button", { name: "Confirm" }).click();
      await page.getByRole("checkbox", { name: "Move to trash" }).click();
      await page.getByRole("button", { name: "Move to Trash" }).click();
      await page.locator(".pending-bar").waitFor({ state: "detached" });
      assert.ok(!(await rowNames(page)).includes(name));

      assert.equal(existsSync(paths.webModules), false);
      assert.ok(existsSync(join(world.trash, "files", "node_modules", "react", "index.js")));
      const info = readFileSync(join(world.trash, "info", "node_modules.trashinfo"), "utf8");
      assert.match(
        info,
        new RegExp(
          `^\\[Trash Info\\]\\nPath=${paths.webModules.replaceAll("/", "\\/")}\\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\n$`,
        ),
      );

      await page.reload();
      await page.locator(".item-list .item-row").first().waitFor();
      await page.getByRole("tab", { name: "All" }).click();
      assert.ok(!(await rowNames(page)).includes(name));
      const stored = await host.call("get_cached_scan");
      assert.ok(!stored.items.some((item) => item.path === paths.webModules));
      assert.deepEqual(await rowNames(page), visibleNames(stored.items, { verdict: "all" }));
    },
  );

  test("Permanently delete removes the folder for good, and a reload shows the pruned list", { timeout }, async (t) => {
    const { host, page } = await session(world, t);
    const name = (await host.call("get_cached_scan")).items.find((item) => item.path === paths.apiTarget).name;
    const trashBefore = namesIn(join(world.trash, "files"));
    const row = page.locator(".item-list .item-row", { has: page.getByText(name, { exact: true }) });
    await row.locator(".item-row-head").click();
    await page.getByRole("button", { name: "Confirm" }).click();
    await page.getByRole("alertdialog", { name: "Permanently delete 1 selected item?" }).waitFor();
    await page.getByRole("button", { name: "Permanently delete" }).click();
    await page.locator(".pending-bar").waitFor({ state: "detached" });

    assert.equal(existsSync(paths.apiTarget), false);
    assert.deepEqual(namesIn(join(world.trash, "files")), trashBefore);
    await page.reload();
    await page.locator(".item-list .item-row").first().waitFor();
    assert.ok(!(await rowNames(page)).includes(name));
    const log = readFileSync(join(world.home, ".kelvane", "delete_log.jsonl"), "utf8")
      .trim()
      .split("\n")
      .map((line) => JSON.parse(line));
    assert.ok(
      log.some((entry) => JSON.stringify(entry).includes(paths.apiTarget)),
      JSON.stringify(log),
    );
  });

  test("Empty Trash empties the freedesktop Trash and drops its row", { timeout }, async (t) => {
    const { page } = await session(world, t);
    assert.ok(namesIn(join(world.trash, "files")).length > 0);
    const trashRow = page.locator(".item-row-trash");
    await trashRow.getByRole("button", { name: "Empty Trash" }).click();
    const dialog = page.getByRole("alertdialog");
    await dialog.getByText(/ will be permanently deleted from Trash\.$/).waitFor();
    await dialog.getByRole("button", { name: "Empty Trash" }).click();
    await trashRow.waitFor({ state: "detached" });
    assert.deepEqual(namesIn(join(world.trash, "files")), []);
    assert.deepEqual(namesIn(join(world.trash, "info")), []);
  });
});

test(
  "a file and a subfolder whose names hold a backslash are deleted as themselves, never the folders beside them",
  { timeout },
  async (t) => {
    const world = makeWorld();
    t.after(() => world.remove());
    const paths = developerHome(world);
    // Names as archives made on Windows leave them: `photos\` beside the folder `photos`, and a
    // folder `a\b` beside the folder `a` holding `b`.
    const file = join(paths.downloads, "photos\\");
    const folder = join(paths.downloads, "a\\b");
    writeFile(file, 1000);
    writeFile(join(paths.downloads, "photos", "kept.jpg"), 4000);
    writeFile(join(folder, "x"), 2000);
    writeFile(join(paths.downloads, "a", "b", "kept.txt"), 8000);
    const logs = join(paths.downloads, "logs");
    writeFile(join(logs, "one.log"), 500);
    writeFile(join(logs, "two.log"), 600);
    writeFile(join(logs, "keep", "inner.log"), 700);
    age(paths.downloads, 200);
    await drainOnce(world);
    const { host, page } = await session(world, t);

    await page.getByRole("tab", { name: "All" }).click();
    const downloads = page.locator(".item-list .item-row", {
      has: page.getByText("Downloads", { exact: true }),
    });
    await downloads.hover();
    await downloads.locator(".item-open").click();
    // A click on a row's head queues it.
    const rowNamed = (name) =>
      page.locator(".browse-physical .item-row", { has: page.getByText(name, { exact: true }) });
    await rowNamed("a\\b").locator(".item-row-head").click();
    // A subfolder's loose files, beside its own subfolder.
    const logsRow = rowNamed("logs");
    await logsRow.hover();
    await logsRow.locator(".item-open").click();
    await rowNamed("2 files").locator(".item-row-head").click();
    await page.locator(".browse-back").click();
    const loose = page.locator(".browse-physical .item-row", {
      hasText: "2 files",
    });
    await loose.hover();
    await loose.locator(".item-open").click();
    await rowNamed("photos\\").locator(".item-row-head").click();
    await page.locator(".pending-row", { hasText: "3 selected · " }).waitFor();
    await page.getByRole("button", { name: "Confirm" }).click();
    await page.getByRole("button", { name: "Permanently delete" }).click();
    await page.locator(".pending-bar").waitFor({ state: "detached" });

    assert.equal(existsSync(file), false);
    assert.equal(existsSync(folder), false);
    assert.ok(existsSync(join(paths.downloads, "photos", "kept.jpg")), "the folder beside the file");
    assert.ok(existsSync(join(paths.downloads, "a", "b", "kept.txt")), "the folder the name's text would be");
    assert.ok(existsSync(join(paths.downloads, "installer-2023.dmg")));
    assert.deepEqual(namesIn(logs), ["keep"]);
    assert.ok(existsSync(join(logs, "keep", "inner.log")));
    const log = readFileSync(join(world.home, ".kelvane", "delete_log.jsonl"), "utf8")
      .trim()
      .split("\n");
    assert.deepEqual(
      JSON.parse(log.at(-1)).paths.sort(),
      [file, folder, join(logs, "one.log"), join(logs, "two.log")].sort(),
    );
    const { items } = await host.call("get_cached_scan");
    assert.ok(items.some((item) => item.path === paths.downloads));
    assert.deepEqual(page.errors, []);
  },
);

// Whether the process runs (one that has ended but not been reaped yet does not).
function running(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3) !== "Z";
  } catch {
    return false;
  }
}

test(
  "a maintenance command whose tool hangs shows as running whenever its view is shown, runs once, and ends with Quit",
  { timeout },
  async (t) => {
    // The tool never ends: the shell waits on a child, and says where both are.
    const world = makeWorld({ shell: 'sleep 100000 &\necho "$$ $!" > "$(dirname "$rec")/hung.$$"\nwait' });
    t.after(() => world.remove());
    developerHome(world);
    await drainOnce(world);
    const { host, page } = await session(world, t);
    const openStore = async () => {
      await page.getByRole("tab", { name: "All" }).click();
      const row = page.locator(".item-list .item-row", { has: page.getByText("pnpm", { exact: true }) });
      await row.hover();
      await row.locator(".item-open").click();
      await page.getByRole("tab", { name: "Maintenance", selected: true }).waitFor();
      return page.locator(".maintenance-row", { hasText: "pnpm store prune" }).getByRole("button");
    };
    let button = await openStore();
    await button.click();
    await page.locator(".maintenance-row button", { hasText: "Running…" }).waitFor();
    const records = join(world.root, "records");
    await until(() => readdirSync(records).some((name) => name.startsWith("hung.")), "the tool running");
    const [file] = readdirSync(records).filter((name) => name.startsWith("hung."));
    const pids = readFileSync(join(records, file), "utf8").trim().split(" ").map(Number);

    // Back, and into the store's view again: still running, and nothing to press.
    await page.locator(".browse-back").click();
    button = await openStore();
    assert.equal(await button.textContent(), "Running…");
    assert.equal(await button.isDisabled(), true);
    assert.equal(world.runs("shell").length, 1);
    assert.deepEqual(pids.filter(running), pids);

    // Quit ends the tool with all its group.
    assert.deepEqual(await host.stop(), { code: 0, signal: null }, host.stderr());
    await until(() => !pids.some(running), "the tool's end after Quit", 30_000);
    assert.equal(world.runs("shell").length, 1);
  },
);
