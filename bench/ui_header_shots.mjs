#!/usr/bin/env node
// node bench/ui_header_shots.mjs OUTDIR: builds the status header's scene page (bench/ui_header/)
// with the interface's own Vite, opens each scene in Debian's Chromium (through playwright-core,
// never a downloaded browser) in the dark and the light appearance, lets the update cycle's
// first check run on the page's clock, and saves one screenshot per scene and appearance in
// OUTDIR. Prints compact JSON: the files written, and the meter's geometry in the "thin" scene
// (segment widths against the bar, the tooltip's gap above its segment).
import { createRequire } from "node:module";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { launchBrowser, servePage } from "./ui_page.mjs";

const bench = dirname(fileURLToPath(import.meta.url));
const ui = join(bench, "..", "ui");
const outDir = process.argv[2];
if (!outDir) {
  console.error("usage: node bench/ui_header_shots.mjs OUTDIR");
  process.exit(1);
}
mkdirSync(outDir, { recursive: true });

const require = createRequire(join(ui, "package.json"));
const { build } = await import(pathToFileURL(require.resolve("vite")).href);
const react = (await import(pathToFileURL(require.resolve("@vitejs/plugin-react")).href)).default;

const site = mkdtempSync(join(tmpdir(), "brindle-header-site-"));
let server;
let browser;
try {
  await build({
    root: join(bench, "ui_header"),
    logLevel: "silent",
    configFile: false,
    plugins: [react()],
    publicDir: join(ui, "public"),
    // The scene files sit outside ui/: their bare imports resolve from there.
    resolve: {
      alias: [
        { find: /^(react|react-dom|zustand|lucide-react)(\/.*)?$/, replacement: `${join(ui, "node_modules")}/$1$2` },
      ],
    },
    build: { outDir: site, emptyOutDir: true },
  });

  server = await servePage(site);
  const base = server.url;
  browser = await launchBrowser({ viewport: { width: 510, height: 240 } });
  const { context } = browser;
  const page = context.pages()[0] ?? (await context.newPage());
  await page.clock.install();

  const scenes = ["empty", "idle", "scanning", "checking", "downloading", "progress", "ready", "thin"];
  const files = [];
  let geometry = null;
  for (const colorScheme of ["dark", "light"]) {
    await page.emulateMedia({ colorScheme });
    for (const scene of scenes) {
      await page.goto(`${base}?scene=${scene}`);
      await page.waitForSelector(".status-header");
      // Past the first check's delay, then let the replies settle.
      await page.clock.runFor(8_100);
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      if (scene === "thin") {
        await page.hover(".meter-hit.has-tip");
        if (colorScheme === "dark") geometry = await page.evaluate(measureMeter);
      }
      const file = join(outDir, `header-${scene}-${colorScheme}.png`);
      await page.screenshot({ path: file, fullPage: true });
      files.push(file);
    }
  }
  console.log(JSON.stringify({ files, thinMeter: geometry }));
} finally {
  await browser?.close();
  await server?.close();
  rmSync(site, { recursive: true, force: true });
}

// Runs in the page: where the bar's segments and the hovered tooltip are drawn.
function measureMeter() {
  const bar = document.querySelector(".status-meter .meter").getBoundingClientRect();
  const segs = [...document.querySelectorAll(".status-meter .meter-seg")].map((s) => s.getBoundingClientRect());
  const hits = [...document.querySelectorAll(".status-meter .meter-hit")].map((s) => s.getBoundingClientRect());
  const tip = document.querySelector(".meter-tooltip").getBoundingClientRect();
  const round = (n) => Math.round(n * 100) / 100;
  return {
    barWidth: round(bar.width),
    segmentWidths: segs.map((r) => round(r.width)),
    segmentsSum: round(segs.reduce((sum, r) => sum + r.width, 0)),
    lastSegmentRight: round(segs.at(-1).right - bar.left),
    hitWidths: hits.map((r) => round(r.width)),
    tooltipGapAboveBar: round(bar.top - tip.bottom),
    tooltipLeft: round(tip.left - bar.left),
    tooltipRight: round(tip.right - bar.left),
    // Where the arrow points, against the hovered segment's centre.
    arrowX: round(
      tip.left - bar.left + parseFloat(getComputedStyle(document.querySelector(".meter-tooltip"), "::after").left),
    ),
    hoveredCentre: round((hits[0].left + hits[0].right) / 2 - bar.left),
  };
}
