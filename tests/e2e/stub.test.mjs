// The built page in Chromium against a stub back end on the same loopback transport: what the
// real back end cannot be made to do on cue (a failed deletion, replies held back until the user
// has moved on, the self-updater's cycle).
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchBrowser, openApp, rowNames } from "./support/page.mjs";
import { cachedScan, finding } from "./support/findings.mjs";
import { startStub } from "./support/stub.mjs";

const timeout = 120_000;
let browser;

before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const item = finding;
const cached = cachedScan;

// A promise and the function that settles it.
function gate() {
  let open;
  const promise = new Promise((resolve) => (open = resolve));
  return { promise, open };
}

async function session(t, handlers, options) {
  const stub = await startStub(handlers);
  t.after(() => stub.close());
  const page = await openApp(browser, stub, options);
  t.after(() => page.close());
  return { stub, page };
}

test(
  "a rejected delete lists every queued item with the back end's text, keeps them queued and shows them again",
  { timeout },
  async (t) => {
    const items = [item(1), item(2), item(3)];
    const { stub, page } = await session(t, {
      get_cached_scan: () => cached(items),
      move_to_trash: () => {
        throw new Error("join trash task: task panicked: disk on fire");
      },
    });
    const rows = page.locator(".item-list .item-row");
    await rows.first().waitFor();
    await rows.nth(0).locator(".item-row-head").click();
    await rows.nth(1).locator(".item-row-head").click();
    await page.getByRole("button", { name: "Confirm" }).click();
    await page.getByRole("checkbox", { name: "Move to trash" }).click();
    await page.getByRole("button", { name: "Move to Trash" }).click();

    const dialog = page.getByRole("alertdialog", { name: "Couldn't delete 2 items" });
    await dialog.waitFor();
    assert.deepEqual(await dialog.locator(".failed-delete-list .muted").allTextContents(), [
      "join trash task: task panicked: disk on fire",
      "join trash task: task panicked: disk on fire",
    ]);
    const sent = stub.calls.filter((call) => call.cmd === "move_to_trash");
    assert.deepEqual(
      sent.map((call) => call.args),
      [{ paths: [items[0].path, items[1].path], dryRun: false }],
    );
    assert.deepEqual(
      stub.calls.filter((call) => call.cmd.startsWith("prune_")),
      [],
    );

    await dialog.getByRole("button", { name: "Skip for later" }).click();
    await page.locator(".pending-row", { hasText: "2 selected · " }).waitFor();
    assert.deepEqual(
      await rowNames(page),
      items.map((i) => i.name),
    );
    assert.equal(await page.locator(".item-row.is-queued").count(), 2);
  },
);

test(
  "the progress panel follows delete_progress while the command runs; its reply prunes the list",
  { timeout },
  async (t) => {
    const items = [item(1), item(2), item(3)];
    const reply = gate();
    const { stub, page } = await session(t, {
      get_cached_scan: () => cached(items),
      delete_permanently: async ({ paths }) => {
        await reply.promise;
        return { succeeded: paths, failed: [], bytesFreed: 0 };
      },
      prune_scan_items: () => cached([items[2]]).summary,
      prune_store_entries: () => ({ remaining: [], parent: null, summary: cached([items[2]]).summary }),
    });
    const rows = page.locator(".item-list .item-row");
    await rows.first().waitFor();
    await rows.nth(0).locator(".item-row-head").click();
    await rows.nth(1).locator(".item-row-head").click();
    await page.getByRole("button", { name: "Confirm" }).click();
    await page.getByRole("button", { name: "Permanently delete" }).click();
    await stub.waitForCall("delete_permanently");
    const panel = page.locator(".pending-progress");
    const total = items[0].sizeBytes + items[1].sizeBytes;
    const progress = (completed, currentPath, bytesDeleted) =>
      stub.emit("delete_progress", { currentPath, completed, total: 2, bytesDeleted, totalBytes: total });

    progress(0, items[0].path, 0);
    await panel.getByText(`Permanently deleting ${items[0].name}`).waitFor();
    await panel.getByText("· 1/2").waitFor();
    progress(1, items[1].path, items[0].sizeBytes);
    await panel.getByText(`Permanently deleting ${items[1].name}`).waitFor();
    await panel.getByText("· 2/2").waitFor();
    await panel.getByText("90.0 MB deleted · 170.0 MB total").waitFor();
    // The queued rows are hidden while the command runs.
    assert.deepEqual(await rowNames(page), [items[2].name]);

    progress(2, "", total);
    reply.open();
    await panel.waitFor({ state: "detached" });
    assert.deepEqual(await rowNames(page), [items[2].name]);
    const prune = await stub.waitForCall("prune_scan_items");
    assert.deepEqual(prune.args, { paths: [items[0].path, items[1].path], ids: [items[0].id, items[1].id] });
    await stub.waitForCall("prune_store_entries");
  },
);

test(
  "a listing's failure that arrives after the user has gone to another folder is dropped",
  { timeout },
  async (t) => {
    const [a, b] = [item(1), item(2)];
    const slow = gate();
    const listing = (path) => ({
      folders: [{ name: `${path.split("/").at(-2)}-sub`, path: `${path}/sub`, sizeBytes: 5000 }],
      files: null,
    });
    const { stub, page } = await session(t, {
      get_cached_scan: () => cached([a, b]),
      list_subfolders: async ({ path }) => {
        if (path !== a.path) return listing(path);
        await slow.promise;
        throw new Error("Permission denied (os error 13)");
      },
    });
    const open = async (finding) => {
      const row = page.locator(".item-list .item-row", { hasText: finding.name });
      await row.hover();
      await row.locator(".item-open").click();
    };
    const folders = page.locator(".browse-physical .item-row .item-name-text");
    await page.locator(".item-list .item-row").first().waitFor();
    await open(a);
    await stub.waitForCall("list_subfolders");
    await page.locator(".browse-back").click();
    await open(b);
    await folders.getByText("proj2-sub").waitFor();

    slow.open();
    await stub.waitForCall("list_subfolders", 2);
    // The late failure had its chance to land: B's view shows B's folder and no error.
    await page.waitForTimeout(500);
    assert.deepEqual(await folders.allTextContents(), ["proj2-sub"]);
    assert.equal(await page.locator(".item-error").count(), 0);
    assert.equal(await page.locator(".browse-path").textContent(), b.path);
  },
);

test("a page of files that arrives after a deletion reloaded the list is dropped", { timeout }, async (t) => {
  const folder = item(1, { hasChildren: true });
  let files = Array.from({ length: 45 }, (_, n) => ({
    name: `file-${String(n).padStart(2, "0")}.bin`,
    path: `${folder.path}/file-${String(n).padStart(2, "0")}.bin`,
    sizeBytes: 100_000 - n,
  }));
  const held = [];
  const { stub, page } = await session(t, {
    get_cached_scan: () => cached([folder]),
    list_subfolders: () => ({ folders: [], files: { count: files.length, sizeBytes: 4_000_000 } }),
    list_folder_files: async ({ offset, limit }) => {
      const answer = {
        entries: files.slice(offset, offset + limit),
        totalCount: files.length,
        totalBytes: 4_000_000,
        hasMore: offset + limit < files.length,
      };
      if (offset > 0) {
        const wait = gate();
        held.push(wait);
        await wait.promise;
      }
      return answer;
    },
    delete_permanently: ({ paths }) => {
      files = files.filter((file) => !paths.includes(file.path));
      return { succeeded: paths, failed: [], bytesFreed: 0 };
    },
    prune_scan_items: () => cached([folder]).summary,
    prune_store_entries: () => ({ remaining: [], parent: null, summary: cached([folder]).summary }),
  });
  const row = page.locator(".item-list .item-row").first();
  await row.hover();
  await row.locator(".item-open").click();
  const loose = page.locator(".item-row", { hasText: "45 files" });
  await loose.hover();
  await loose.locator(".item-open").click();
  const shown = page.locator(".browse-physical .item-row .item-name-text");
  await page.getByRole("button", { name: "Load more" }).click();
  await page.getByRole("button", { name: "Loading…" }).waitFor();
  assert.equal(await shown.count(), 20);

  // While the second page is on its way, a file of the first is deleted: the view reloads.
  await page.locator(".browse-physical .item-row", { hasText: "file-00.bin" }).locator(".item-row-head").click();
  await page.getByRole("button", { name: "Confirm" }).click();
  await page.getByRole("button", { name: "Permanently delete" }).click();
  await stub.waitForCall("list_folder_files", 3);
  await shown.getByText("file-20.bin").waitFor();
  assert.equal(await shown.first().textContent(), "file-01.bin");
  held[0].open();
  await page.waitForTimeout(500);
  assert.equal(await shown.count(), 20);

  await page.getByRole("button", { name: "Load more" }).click();
  await stub.waitForCall("list_folder_files", 4);
  held[1].open();
  await shown.getByText("file-40.bin").waitFor();
  assert.equal(await shown.count(), 40);
});

test(
  "the update cycle: a check after start, the download with its progress, then the restart",
  { timeout },
  async (t) => {
    const installed = gate();
    const { stub, page } = await session(
      t,
      {
        "platform.updater.check": () => ({
          version: "0.1.6",
          currentVersion: "0.1.5",
          body: "# Brindle 0.1.6\n\n- Faster scans\n- Fewer wake-ups",
          date: "2024-05-02T09:30:00Z",
        }),
        "platform.updater.downloadAndInstall": async () => {
          await installed.promise;
          return null;
        },
        "platform.process.restart": () => null,
      },
      { clock: true },
    );
    await page.locator(".status-header").waitFor();
    await stub.eventsOpen();
    const checks = () => stub.calls.filter((call) => call.cmd === "platform.updater.check");
    assert.equal(checks().length, 0);
    await page.clock.fastForward(8000);
    assert.deepEqual((await stub.waitForCall("platform.updater.check")).args, { timeout: 60000 });
    await stub.waitForCall("platform.updater.downloadAndInstall");

    const label = page.locator(".status-update-progress");
    await label.getByText("Downloading v0.1.6 — Faster scans", { exact: true }).waitFor();
    const progress = (event, data) => stub.emit("platform.updater.progress", { event, data });
    progress("Started", { contentLength: 1000 });
    for (const [chunk, shown] of [
      [333, "33%"],
      [333, "67%"],
      [334, "100%"],
    ]) {
      progress("Progress", { chunkLength: chunk });
      await label.getByText(`Downloading v0.1.6… ${shown}`, { exact: true }).waitFor();
    }
    progress("Finished", {});
    installed.open();

    await page.getByRole("button", { name: "Restart to update v0.1.6" }).click();
    await stub.waitForCall("platform.process.restart");
    // Once an update is ready no check runs again, not even the daily one.
    await page.clock.fastForward(86_400_000);
    await page.waitForTimeout(300);
    assert.equal(checks().length, 1);
  },
);
