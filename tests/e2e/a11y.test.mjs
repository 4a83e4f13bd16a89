// The built page in Chromium by keyboard and through an accessibility checker, against the stub
// back end (the states it can hold on cue: a failed deletion, the updater's phases): keys go to
// the focused control, the list's highlight is the keyboard focus, focus moves with the views,
// and axe-core finds nothing serious in any state but the colour contrast the palette sets.
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { launchBrowser, openApp } from "./support/page.mjs";
import { repoDir } from "./support/paths.mjs";
import { cachedScan, finding } from "./support/findings.mjs";
import { startStub } from "./support/stub.mjs";

const { AxeBuilder } = createRequire(join(repoDir, "ui", "package.json"))("@axe-core/playwright");

const timeout = 180_000;
let browser;

before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Rows with a Detail button, so that the views can be walked into.
const item = (n, fields = {}) => finding(n, { hasChildren: true, ...fields });

const trash = item(9, {
  id: "trash",
  category: "Trash",
  name: "Trash",
  path: "/home/dev/.local/share/Trash",
  sizeBytes: 3_870_000_000,
  isDeletable: false,
  hasChildren: false,
  cacheKind: "Trash",
  lastModified: null,
});
const items = [trash, item(1), item(2), item(3)];

const cached = () => cachedScan(items);

const listing = ({ path }) => ({
  folders: [{ name: "react", path: `${path}/react`, sizeBytes: 5_000_000 }],
  files: { count: 3, sizeBytes: 2_000 },
});

async function session(t, handlers = {}, options = {}) {
  const stub = await startStub({
    get_cached_scan: cached,
    list_subfolders: listing,
    ...handlers,
  });
  t.after(() => stub.close());
  const page = await openApp(browser, stub, options);
  t.after(() => page.close());
  await page.locator(".item-list .item-row").first().waitFor();
  return { stub, page };
}

const row = (page, name) => page.locator(".item-list .item-row", { hasText: name });
/** The row keys of the element holding the keyboard focus and of the highlighted row. */
const focusAndHighlight = (page) =>
  page.evaluate(() => [
    document.activeElement?.getAttribute("data-focus-key") ?? document.activeElement?.tagName,
    document.querySelector(".item-row.is-focused")?.getAttribute("data-focus-key") ?? null,
  ]);
const summaryText = (page) => page.locator(".pending-summary").textContent();

test(
  "keys belong to the focused control; the highlight is the focus and comes back after Back",
  { timeout },
  async (t) => {
    const { page } = await session(t);
    // The polite region that says the count and size is there before the first pick.
    const said = page.getByRole("status").and(page.locator(":not(.pending-progress)"));
    assert.equal(await said.textContent(), "");
    await row(page, "proj1").locator(".item-row-head").click();
    assert.equal(await summaryText(page), "1 selected · 90.0 MB");
    assert.equal(await said.textContent(), "1 selected · 90.0 MB");
    // From here on the picks stay as they are: the region must not change, or it is said again.
    await said.evaluate((region) => {
      window.saidAgain = 0;
      new MutationObserver((records) => (window.saidAgain += records.length)).observe(region, {
        childList: true,
        characterData: true,
        subtree: true,
      });
    });

    // From the body the arrows move the highlight, and the focus goes with it.
    await page.evaluate(() => document.activeElement?.blur());
    await page.keyboard.press("ArrowDown");
    let [focus, highlight] = await focusAndHighlight(page);
    assert.equal(focus, highlight);
    assert.equal(highlight, `DevCache:${items[2].id}`);
    await page.keyboard.press("ArrowDown");
    [focus, highlight] = await focusAndHighlight(page);
    assert.deepEqual([focus, highlight], [`DevCache:${items[3].id}`, `DevCache:${items[3].id}`]);
    // Hovering another row while a row holds the focus takes the focus along.
    await row(page, "proj2").hover();
    assert.deepEqual(await focusAndHighlight(page), [`DevCache:${items[2].id}`, `DevCache:${items[2].id}`]);

    // Space on Confirm is Confirm's: the confirmation opens and the queue stays as it was.
    await page.getByRole("button", { name: "Confirm" }).focus();
    await page.keyboard.press("Space");
    const dialog = page.getByRole("alertdialog");
    await dialog.waitFor();
    assert.equal(await summaryText(page), "1 selected · 90.0 MB");
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    // The dialog hands the focus back a task after it has gone.
    await page.waitForFunction(() => document.activeElement?.textContent === "Confirm");

    // The arrows on a drop-down's trigger open it, and leave the list's highlight alone.
    for (const name of ["Type", "Last used"]) {
      await page.getByRole("combobox", { name }).focus();
      await page.keyboard.press("ArrowDown");
      await page.getByRole("listbox").waitFor();
      assert.equal((await focusAndHighlight(page))[1], `DevCache:${items[2].id}`);
      await page.keyboard.press("Escape");
      await page.getByRole("listbox").waitFor({ state: "detached" });
    }
    assert.equal(await summaryText(page), "1 selected · 90.0 MB");

    // ArrowRight opens the highlighted row's detail view on its Back button; Back returns the focus.
    await row(page, "proj2").focus();
    await page.keyboard.press("ArrowRight");
    await page.locator(".browse-title", { hasText: "proj2" }).waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.classList.contains("browse-back")), true);
    await page.keyboard.press("Enter");
    await page.locator(".browse-host").waitFor({ state: "detached" });
    // The focus comes back once the list has drawn again, a frame or more after the view went.
    await page.waitForFunction(
      (key) => document.activeElement?.getAttribute("data-focus-key") === key,
      `DevCache:${items[2].id}`,
    );
    assert.deepEqual(await focusAndHighlight(page), [`DevCache:${items[2].id}`, `DevCache:${items[2].id}`]);
    assert.equal(await summaryText(page), "1 selected · 90.0 MB");

    // Tab leaves the list in one step past the row's own controls, to the delete bar.
    const stops = [];
    for (let i = 0; i < 4; i++) {
      await page.keyboard.press("Tab");
      stops.push(
        await page.evaluate(() => {
          const active = document.activeElement;
          return active?.getAttribute("aria-label") ?? active?.labels?.[0]?.textContent ?? active?.textContent;
        }),
      );
    }
    assert.deepEqual(stops, [
      `Select ${items[2].name} for delete`,
      `80.0 MB Detail of ${items[2].name}`,
      "Clear",
      "Confirm",
    ]);
    assert.equal(await page.evaluate(() => window.saidAgain), 0);
    assert.deepEqual(page.errors, []);
  },
);

// axe-core over the page as it stands; colour contrast is the palette's and is listed, not failed.
const contrast = new Map();
async function audit(page, state) {
  const { violations } = await new AxeBuilder({ page }).analyze();
  const serious = violations.filter((v) => v.impact === "serious" || v.impact === "critical");
  for (const v of serious.filter((v) => v.id === "color-contrast")) {
    for (const node of v.nodes) {
      const data = node.any[0]?.data ?? {};
      const text = node.target.join(" ");
      const key = `${data.fgColor} on ${data.bgColor}`;
      if (!contrast.has(key))
        contrast.set(key, {
          ratio: data.contrastRatio,
          needs: data.expectedContrastRatio,
          states: new Set(),
          example: text,
        });
      contrast.get(key).states.add(state);
    }
  }
  const faults = serious
    .filter((v) => v.id !== "color-contrast")
    .map((v) => `${state}: ${v.id} (${v.impact}) at ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
  return [...faults, ...(await unpairedCells(page)).map((fault) => `${state}: ${fault}`)];
}

// The rows of each table whose cells do not match its column headers one for one, so that a
// screen reader would read some cell with another column's header (or none).
function unpairedCells(page) {
  return page.evaluate(() => {
    const tables = "[role=grid], [role=table], [role=treegrid]";
    const cellRoles = ["columnheader", "rowheader", "gridcell", "cell"];
    const faults = [];
    for (const table of document.querySelectorAll(tables)) {
      const rows = [...table.querySelectorAll("[role=row]")].filter((row) => row.closest(tables) === table);
      const cellsOf = (row) =>
        [...row.querySelectorAll("[role]")].filter(
          (cell) => cellRoles.includes(cell.getAttribute("role")) && cell.closest("[role=row]") === row,
        );
      const headers = rows.map(cellsOf).find((cells) => cells.some((c) => c.getAttribute("role") === "columnheader"));
      const label = table.getAttribute("aria-label") ?? table.className;
      if (!headers) {
        if (rows.length > 0) faults.push(`${label}: no column headers`);
        continue;
      }
      for (const row of rows) {
        const count = cellsOf(row).length;
        if (count !== headers.length) {
          faults.push(`${label}: ${count} cells under ${headers.length} headers in "${row.textContent}"`);
        }
      }
    }
    return faults;
  });
}

test("axe-core finds no serious or critical fault in any state but the palette's contrast", { timeout }, async (t) => {
  let releaseCheck;
  const checkHeld = new Promise((resolve) => (releaseCheck = resolve));
  let releaseInstall;
  const installHeld = new Promise((resolve) => (releaseInstall = resolve));
  const { stub, page } = await session(
    t,
    {
      move_to_trash: () => {
        throw new Error("Operation not permitted (os error 1)");
      },
      "platform.updater.check": async () => {
        await checkHeld;
        return {
          version: "0.1.6",
          currentVersion: "0.1.5",
          body: "- Faster scans",
          date: "2024-05-02T09:30:00Z",
        };
      },
      "platform.updater.downloadAndInstall": async () => {
        await installHeld;
        return null;
      },
      "platform.process.restart": () => null,
    },
    { clock: true },
  );
  // What the window shows behind the page's transparent header: the desktop layer's material.
  await page.addStyleTag({
    content: `@media (prefers-color-scheme: dark) { html { background: rgb(38, 38, 41) !important; } }
      @media (prefers-color-scheme: light) { html { background: rgb(232, 232, 235) !important; } }`,
  });
  // The polite region, also while a dialog hides the rest of the page from the tree.
  const said = page.locator("[role=status]:not(.pending-progress)");
  const found = [];
  for (const scheme of ["dark", "light"]) {
    await page.emulateMedia({ colorScheme: scheme });
    await page.getByRole("tab", { name: "All" }).click();
    await row(page, "proj1").locator(".item-row-head").click();
    await row(page, "proj2").hover();
    found.push(...(await audit(page, `the list (${scheme})`)));
    // The select-all box is a header cell of its own, read apart from the names' header.
    assert.equal(
      await page.getByRole("grid", { name: "Results" }).locator(".item-table-head").ariaSnapshot(),
      [
        '- row "Select Name Type Verdict Used Size Actions":',
        '  - columnheader "Select":',
        '    - checkbox "Select all visible items for delete" [checked=mixed]',
        ...["Name", "Type", "Verdict", "Used", "Size", "Actions"].map((name) => `  - columnheader "${name}"`),
      ].join("\n"),
    );

    await page.getByRole("combobox", { name: "Type" }).click();
    await page.getByRole("listbox").waitFor();
    found.push(...(await audit(page, `the Type drop-down (${scheme})`)));
    await page.keyboard.press("Escape");
    await page.getByRole("listbox").waitFor({ state: "detached" });

    await page.getByRole("button", { name: "Confirm" }).click();
    await page.getByRole("alertdialog").waitFor();
    found.push(...(await audit(page, `the confirmation (${scheme})`)));
    await page.getByRole("checkbox", { name: "Move to trash" }).click();
    await page.getByRole("button", { name: "Move to Trash" }).click();
    await page.getByRole("alertdialog", { name: "Couldn't delete 1 item" }).waitFor();
    // The polite region says how the deletion ended, and that the picks went when they go.
    assert.equal(await said.textContent(), "Couldn't delete 1 item");
    found.push(...(await audit(page, `the failure list (${scheme})`)));
    await page.getByRole("button", { name: "Skip for later" }).click();
    await page.getByRole("alertdialog").waitFor({ state: "detached" });

    await page.getByRole("button", { name: "Empty Trash" }).click();
    await page.getByRole("alertdialog", { name: "Empty Trash?" }).waitFor();
    found.push(...(await audit(page, `the Trash dialog (${scheme})`)));
    await page.getByRole("button", { name: "Cancel" }).click();
    await page.getByRole("alertdialog").waitFor({ state: "detached" });
    // A dialog gives the focus back to what opened it.
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Empty Trash");

    await row(page, "proj2").hover();
    await row(page, "proj2").locator(".item-open").click();
    await page.locator(".browse-physical .item-row").first().waitFor();
    found.push(...(await audit(page, `a detail view (${scheme})`)));
    await page.getByRole("button", { name: "Back" }).click();
    await page.locator(".browse-host").waitFor({ state: "detached" });
    await page.getByRole("button", { name: "Clear" }).click();
    await page.locator(".pending-bar").waitFor({ state: "detached" });
    assert.equal(await said.textContent(), "Selection cleared");
  }

  // The header through the updater's phases: checking, downloading, ready.
  await stub.eventsOpen();
  await page.clock.fastForward(8000);
  await stub.waitForCall("platform.updater.check");
  found.push(...(await audit(page, "the header, checking")));
  releaseCheck();
  await stub.waitForCall("platform.updater.downloadAndInstall");
  stub.emit("platform.updater.progress", {
    event: "Started",
    data: { contentLength: 1000 },
  });
  stub.emit("platform.updater.progress", {
    event: "Progress",
    data: { chunkLength: 420 },
  });
  await page.getByText("Downloading v0.1.6… 42%").waitFor();
  found.push(...(await audit(page, "the header, downloading")));
  releaseInstall();
  await page.getByRole("button", { name: "Restart to update v0.1.6" }).waitFor();
  found.push(...(await audit(page, "the header, ready")));

  for (const [colours, { ratio, needs, states, example }] of contrast) {
    console.error(
      `colour contrast ${ratio}:1 (needs ${needs}): ${colours}, e.g. ${example}; in ${[...states].join(", ")}`,
    );
  }
  assert.deepEqual(found, []);
  assert.deepEqual(page.errors, []);
});

test(
  "a deletion that went in part and kept 30: the failure dialog says both, its list is one Tab stop that the keys scroll, axe finds nothing serious",
  { timeout },
  async (t) => {
    const queued = Array.from({ length: 31 }, (_, i) => item(10 + i, { sizeBytes: 500_000_000 - i * 1_000_000 }));
    const [went, ...stayed] = queued;
    // Some reasons run over several lines, as a kept folder's list of what came since does.
    const reason = (i) =>
      i % 4 === 0
        ? `kept ${["a", "b", "c"].map((name) => `${stayed[i].path}/${name}-new.bin`).join(", ")}: new or changed since the scan`
        : "Operation not permitted (os error 1)";
    const { page } = await session(t, {
      get_cached_scan: () => cachedScan(queued),
      delete_permanently: () => ({
        succeeded: [went.path],
        failed: stayed.map((finding, i) => [finding.path, reason(i)]),
        bytesFreed: went.sizeBytes + 6_000_000,
      }),
      prune_scan_items: () => cachedScan(stayed).summary,
      prune_store_entries: () => ({ remaining: [], parent: null, summary: cachedScan(stayed).summary }),
    });
    await page.locator("#select-all-visible").click();
    await page.getByRole("button", { name: "Confirm" }).click();
    await page.getByRole("alertdialog").getByRole("button", { name: "Permanently delete" }).click();
    const outcome = "Permanently deleted 1 item (506.0 MB); kept 30 items";
    const dialog = page.getByRole("alertdialog", { name: outcome });
    await dialog.waitFor();
    await dialog.getByRole("button", { name: "Move to trash" }).and(page.locator(":enabled")).waitFor();

    // What the tree holds with the dialog open: the title says how the deletion ended; the polite
    // region, which says the same, is hidden with the page behind.
    const said = page.locator("[role=status]:not(.pending-progress)");
    assert.equal(await said.textContent(), outcome);
    assert.equal(await said.evaluate((region) => region.closest("[aria-hidden=true]") !== null), true);
    assert.match(await page.locator("body").ariaSnapshot(), new RegExp(`alertdialog "${outcome.replace(/[()]/g, "\\$&")}"`));

    // Round the panel from "Skip for later": "Move to trash", then the list, named by the title.
    const list = dialog.getByRole("list", { name: outcome });
    const isFocused = (locator) => locator.evaluate((element) => element === document.activeElement);
    assert.equal(await isFocused(dialog.getByRole("button", { name: "Skip for later" })), true);
    await page.keyboard.press("Tab");
    await page.keyboard.press("Tab");
    assert.equal(await isFocused(list), true);
    assert.equal(await list.locator("[tabindex]").count(), 0, "the lines are no Tab stops of their own");
    const found = await audit(page, "the failure list of 30");

    // The keys scroll it, each as far as it goes: End to the last line, Home back to the first.
    const place = () =>
      list.evaluate((element) => {
        const view = element.getBoundingClientRect();
        const shown = [...element.querySelectorAll("[aria-posinset]")].filter((line) => {
          const box = line.getBoundingClientRect();
          return box.top >= view.top - 0.5 && box.bottom <= view.bottom + 0.5;
        });
        return {
          top: element.scrollTop,
          end: element.scrollHeight - element.clientHeight,
          shown: shown.map((line) => Number(line.getAttribute("aria-posinset"))),
        };
      });
    /** Presses the key and waits until the list has come to rest (three frames alike) where it should. */
    const scrolled = async (key, until, what) => {
      const from = await place();
      await page.keyboard.press(key);
      try {
        await page.waitForFunction(
          ([until, from]) => {
            const element = document.querySelector(".failed-delete-list");
            const top = element.scrollTop;
            const end = element.scrollHeight - element.clientHeight;
            const there =
              until === "end" ? end - top < 1 : until === "start" ? top === 0 : until === "down" ? top > from : top < from;
            const seen = (window.restingAt ??= []);
            seen.push(there ? `${top}/${end}` : null);
            return there && seen.length >= 3 && seen.slice(-3).every((place) => place === seen.at(-1));
          },
          [until, from.top],
          { timeout: 20_000, polling: "raf" },
        );
      } catch {
        assert.fail(`${what}: ${JSON.stringify({ from, now: await place() })}`);
      }
      await page.evaluate(() => delete window.restingAt);
      return place();
    };
    const start = await place();
    assert.ok(start.end > 0 && start.shown[0] === 1 && !start.shown.includes(30), JSON.stringify(start));
    await scrolled("ArrowDown", "down", "ArrowDown");
    await scrolled("PageDown", "down", "PageDown");
    const atEnd = await scrolled("End", "end", "End");
    assert.equal(atEnd.shown.at(-1), 30, JSON.stringify(atEnd));
    await scrolled("ArrowUp", "up", "ArrowUp");
    await scrolled("PageUp", "up", "PageUp");
    const atStart = await scrolled("Home", "start", "Home");
    assert.equal(atStart.shown[0], 1, JSON.stringify(atStart));

    // Closed, the region is back, holding only what the title said.
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    assert.equal(await said.evaluate((region) => region.closest("[aria-hidden=true]") !== null), false);
    assert.equal(await said.textContent(), outcome);
    assert.deepEqual(found, []);
    assert.deepEqual(page.errors, []);
  },
);

test(
  "a long list by keys: a resting pointer takes no row, the Tab stop survives a filter, PageDown keeps the focus, Back by ArrowLeft, a row's name",
  { timeout },
  async (t) => {
    // 200 Remove rows, and 40 larger Review rows that only the All tab shows.
    const remove = Array.from({ length: 200 }, (_, i) => item(10 + i, { sizeBytes: 500_000_000 - i * 1_000_000 }));
    const review = Array.from({ length: 40 }, (_, i) =>
      item(300 + i, {
        verdict: "Review",
        sizeBytes: 900_000_000 - i * 1_000_000,
      }),
    );
    // The page runs ten times slower until the first row has been read, as on a loaded machine:
    // whatever a row gets only after it is drawn is found missing.
    let cdp;
    const { page } = await session(
      t,
      { get_cached_scan: () => cachedScan([...review, ...remove]) },
      {
        beforeLoad: async (page) => {
          cdp = await page.context().newCDPSession(page);
          await cdp.send("Emulation.setCPUThrottlingRate", { rate: 10 });
        },
      },
    );
    const keyOf = (finding) => `DevCache:${finding.id}`;
    const index = (key) => remove.findIndex((finding) => keyOf(finding) === key);
    /** Waits until the focused element is the highlighted row, drawn; its key. */
    const settledFocus = async () => {
      const handle = await page.waitForFunction(() => {
        const active = document.activeElement;
        const key = active?.getAttribute("data-focus-key");
        return key && active.classList.contains("is-focused") && active.isConnected ? key : null;
      });
      return handle.jsonValue();
    };
    // Counts the frames at which the page's body holds the focus (checked once a row has it).
    await page.evaluate(() => {
      window.bodyFrames = 0;
      const tick = () => {
        if (document.activeElement === document.body) window.bodyFrames++;
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });

    // The row's accessible name, as the engine computes it, as soon as it is drawn: the name once;
    // the rest are cells.
    const { root } = await cdp.send("DOM.getDocument");
    const { nodeId } = await cdp.send("DOM.querySelector", {
      nodeId: root.nodeId,
      selector: `[data-focus-key="${keyOf(remove[0])}"]`,
    });
    const [axRow] = (
      await cdp.send("Accessibility.getPartialAXTree", {
        nodeId,
        fetchRelatives: false,
      })
    ).nodes;
    assert.deepEqual([axRow.role.value, axRow.name.value], ["row", remove[0].name]);
    const cells = await cdp.send("Accessibility.queryAXTree", {
      nodeId,
      role: "gridcell",
    });
    const size = await row(page, remove[0].name).locator(".item-size").textContent();
    // Its controls are cells of their own: the checkbox, then the five, then the Detail button.
    assert.deepEqual(
      cells.nodes.map((cell) => cell.name?.value ?? ""),
      [
        `Select ${remove[0].name} for delete`,
        remove[0].name,
        "node_modules",
        "Remove",
        "6mo",
        size,
        `${size} Detail of ${remove[0].name}`,
      ],
    );
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });

    // The pointer moves onto the list's sixth row and rests there; 30 ArrowDowns scroll rows under it.
    const box = await page.locator(".item-list .item-row").nth(5).boundingBox();
    await page.mouse.move(box.x + 100, box.y - 40);
    await page.mouse.move(box.x + 100, box.y + box.height / 2);
    assert.equal((await focusAndHighlight(page))[1], keyOf(remove[5]));
    await page.keyboard.press("ArrowDown");
    const walked = [index(await settledFocus())];
    // From here on a row holds the focus, and it never falls to the body.
    await page.evaluate(() => (window.bodyFrames = 0));
    for (let i = 1; i < 30; i++) {
      await page.keyboard.press("ArrowDown");
      const key = await settledFocus();
      walked.push(index(key));
    }
    assert.deepEqual(
      walked,
      Array.from({ length: 30 }, (_, i) => 6 + i),
    );
    const scrolled = await page.evaluate(() => document.querySelector(".popover-list").scrollTop);
    assert.ok(scrolled > 300, `the list scrolled under the pointer (${scrolled} px)`);
    // Space queues the row walked to.
    await page.keyboard.press("Space");
    assert.equal(
      await summaryText(page),
      `1 selected · ${await row(page, remove[35].name).locator(".item-size").textContent()}`,
    );
    await page.keyboard.press("Escape");

    // PageDown three times: each moves by the rows in view less one, and the focus stays on a drawn row.
    const shownRows = () =>
      page.evaluate(() => {
        const view = document.querySelector(".popover-list").getBoundingClientRect();
        return [...document.querySelectorAll(".item-list .item-row")].filter((element) => {
          const rect = element.getBoundingClientRect();
          return rect.top >= view.top - 0.5 && rect.bottom <= view.bottom + 0.5;
        }).length;
      });
    let at = 35;
    for (let i = 0; i < 3; i++) {
      const shown = await shownRows();
      assert.ok(shown > 10, `${shown} rows in view`);
      await page.keyboard.press("PageDown");
      at += shown - 1;
      assert.equal(index(await settledFocus()), at);
    }
    await page.keyboard.press("PageUp");
    assert.ok(index(await settledFocus()) < at);
    assert.equal(await page.evaluate(() => window.bodyFrames), 0);

    // Back to the top and ten rows down; the All tab then puts 40 larger rows above the highlight.
    await page.keyboard.press("Home");
    for (let i = 0; i < 10; i++) await page.keyboard.press("ArrowDown");
    assert.equal(index(await settledFocus()), 10);
    await page.getByRole("tab", { name: "All" }).click();
    await page.locator(".item-list .item-row", { hasText: review[0].name }).waitFor();
    const stops = await page.evaluate(() =>
      [...document.querySelectorAll('.item-list [tabindex="0"], .item-list[tabindex="0"]')].map(
        (element) =>
          element.closest("[data-focus-key]")?.getAttribute("data-focus-key") ?? element.getAttribute("role"),
      ),
    );
    assert.ok(stops.length > 0, "the list has a Tab stop");
    assert.ok(!stops.includes(keyOf(remove[10])), "the highlighted row is not drawn");
    // Tab from the tabs: Last used, Select all, then the list, which brings the highlighted row.
    for (let i = 0; i < 3; i++) await page.keyboard.press("Tab");
    assert.equal(index(await settledFocus()), 10);
    assert.ok(
      await page.evaluate(() => {
        const view = document.querySelector(".popover-list").getBoundingClientRect();
        const rect = document.activeElement.getBoundingClientRect();
        return rect.top >= view.top && rect.bottom <= view.bottom;
      }),
      "the highlighted row is in view",
    );

    // ArrowRight opens the detail view on Back; ArrowDown reaches its first row; ArrowLeft on a row
    // and on Back goes back, the focus returning to the row.
    await page.keyboard.press("ArrowRight");
    await page.locator(".browse-physical .item-row").first().waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.classList.contains("browse-back")), true);
    // Every column header of the view is named, those of the columns it leaves empty unseen.
    const columns = ["Select", "Name", "Type", "Verdict", "Used", "Size", "Actions"];
    assert.equal(
      await page.getByRole("grid", { name: "Folders" }).locator(".item-table-head").ariaSnapshot(),
      [`- row "${columns.join(" ")}":`, ...columns.map((name) => `  - columnheader "${name}"`)].join("\n"),
    );
    await page.keyboard.press("ArrowDown");
    assert.equal(
      await page.evaluate(() => document.activeElement?.getAttribute("data-focus-key")),
      `${remove[10].path}/react`,
    );
    await page.keyboard.press("ArrowLeft");
    await page.locator(".browse-host").waitFor({ state: "detached" });
    assert.equal(index(await settledFocus()), 10);
    await page.keyboard.press("ArrowRight");
    await page.locator(".browse-back").waitFor();
    await page.waitForFunction(() => document.activeElement?.classList.contains("browse-back"));
    await page.keyboard.press("ArrowLeft");
    await page.locator(".browse-host").waitFor({ state: "detached" });
    assert.equal(index(await settledFocus()), 10);
    assert.deepEqual(page.errors, []);
  },
);

test(
  "End and Home on 20,000 rows, whatever keys came before: the last row highlighted, focused and shown at the list's foot, the first at its head; Space picks only a row in view",
  { timeout },
  async (t) => {
    const many = Array.from({ length: 20_000 }, (_, i) => item(10 + i, { sizeBytes: 10_000_000_000 - i * 100_000 }));
    const { page } = await session(t, {
      get_cached_scan: () => cachedScan(many),
    });
    const keyOf = (finding) => `DevCache:${finding.id}`;
    const [first, last] = [keyOf(many[0]), keyOf(many.at(-1))];
    /** Where the region is scrolled to against its range, and the focus, the highlight and the row's place. */
    const place = () =>
      page.evaluate(() => {
        const region = document.querySelector(".popover-list");
        const view = region.getBoundingClientRect();
        const active = document.activeElement;
        const box = active?.getBoundingClientRect();
        return {
          scrollTop: region.scrollTop,
          max: region.scrollHeight - region.clientHeight,
          focus: active?.getAttribute("data-focus-key") ?? active?.className,
          highlight: document.querySelector(".item-row.is-focused")?.getAttribute("data-focus-key") ?? null,
          inView: box !== undefined && box.top >= view.top - 0.5 && box.bottom <= view.bottom + 0.5,
        };
      });
    /** Waits until the row with the key has the focus and the highlight, wholly in view, the region at `edge`. */
    const landed = async (key, edge, what) => {
      try {
        await page.waitForFunction(
          ([key, edge]) => {
            const region = document.querySelector(".popover-list");
            const active = document.activeElement;
            if (active?.getAttribute("data-focus-key") !== key || !active.classList.contains("is-focused"))
              return false;
            const view = region.getBoundingClientRect();
            const box = active.getBoundingClientRect();
            if (box.top < view.top - 0.5 || box.bottom > view.bottom + 0.5) return false;
            const max = region.scrollHeight - region.clientHeight;
            return edge === "head" ? region.scrollTop === 0 : edge === "foot" ? max - region.scrollTop < 1 : true;
          },
          [key, edge],
          { timeout: 20_000 },
        );
      } catch {
        assert.fail(`${what}: ${JSON.stringify(await place())}`);
      }
    };

    await row(page, many[0].name).focus();
    const walks = [
      ["nothing", []],
      ["25 ArrowDowns", Array(25).fill("ArrowDown")],
      ["PageDown ×3 and PageUp", ["PageDown", "PageDown", "PageDown", "PageUp"]],
      ["End and 30 ArrowUps", ["End", ...Array(30).fill("ArrowUp")]],
    ];
    for (const [name, keys] of walks) {
      for (const key of keys) await page.keyboard.press(key);
      await page.keyboard.press("End");
      await landed(last, "foot", `End after ${name}`);
      await page.keyboard.press("Home");
      await landed(first, "head", `Home after End after ${name}`);
    }

    // Space on the last row picks it; the delete bar comes up under the list and the row stays in view.
    await page.keyboard.press("End");
    await landed(last, "foot", "End");
    await page.keyboard.press("Space");
    await page.locator(".pending-summary").waitFor();
    assert.equal(await summaryText(page), "1 selected · 8.00 GB");
    await landed(last, null, "the picked row with the bar up");
    await page.keyboard.press("Space");
    await page.locator(".pending-summary").waitFor({ state: "detached" });

    // Scrolled away as by the scroll bar, the highlighted row is not picked by Space but brought back.
    await page.evaluate(() => (document.querySelector(".popover-list").scrollTop -= 40 * 36));
    try {
      await page.waitForFunction(() => !document.querySelector(".item-row.is-focused"), null, { timeout: 20_000 });
    } catch {
      assert.fail(`scrolled away: ${JSON.stringify(await place())}`);
    }
    await page.keyboard.press("Space");
    await landed(last, "foot", "Space on a row out of view");
    assert.equal(await page.locator(".pending-summary").count(), 0);
    await page.keyboard.press("Space");
    assert.equal(await summaryText(page), "1 selected · 8.00 GB");
    assert.deepEqual(page.errors, []);
  },
);
