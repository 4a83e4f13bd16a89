// The built page in Debian's chromium (the benchmarks' browser start-up: playwright-core,
// headless, a fresh profile, never a downloaded browser), on the loopback transport of a host or
// a stub.
import { launchBrowser } from "../../../bench/ui_page.mjs";

export { launchBrowser };

/**
 * Opens the page of `server` ({ base, token }) with `window.__BRINDLE_LOOPBACK__` set before
 * it loads, standing for the window `label` ("main" unless given). `clock` installs
 * playwright's clock first, for cases that move the page's time on; `beforeLoad(page)` runs
 * before the page loads (routes that hold its requests back). The page's errors (thrown, and
 * written to the console) collect in `page.errors`.
 */
export async function openApp(
  browser,
  server,
  { label = "main", colorScheme = "dark", clock = false, beforeLoad = null } = {},
) {
  const page = await browser.context.newPage();
  await page.emulateMedia({ colorScheme });
  if (clock) await page.clock.install();
  await page.addInitScript(
    (config) => {
      window.__BRINDLE_LOOPBACK__ = config;
    },
    { base: server.base, token: server.token, label },
  );
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("console", (message) => {
    if (message.type() === "error") errors.push(message.text());
  });
  page.errors = errors;
  await beforeLoad?.(page);
  await page.goto(`${server.base}/`);
  return page;
}

/** The names of the result list's rows, top to bottom. */
export function rowNames(page) {
  return page.locator(".item-list .item-row .item-name-text").allTextContents();
}
