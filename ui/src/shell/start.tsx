import { createRoot, type Root } from "react-dom/client";
import { UpdaterProvider } from "../header/UpdaterProvider";
import { PopoverApp } from "../PopoverApp";
import { isMacPlatform } from "../platform";
import { followColorScheme } from "./colorScheme";
import { guardDrops } from "./dropGuard";

/**
 * Starts the page in `doc`: the platform and scheme classes on the root element, the drop guard,
 * then the interface rendered into the element with id "root". The stores and the selection
 * exist already (their modules make them, with the settings loaded, when imported). Returns the
 * React root, or null when the page has no element to render into.
 */
export function startPage(doc: Document = document): Root | null {
  const view = doc.defaultView ?? window;
  if (isMacPlatform()) doc.documentElement.classList.add("platform-macos");
  followColorScheme(doc.documentElement, view);
  guardDrops(view);
  const container = doc.getElementById("root");
  if (!container) return null;
  const root = createRoot(container);
  // No StrictMode: it would run mount effects twice, and the order and number of the start-up
  // requests and subscriptions matter.
  root.render(
    <UpdaterProvider>
      <PopoverApp />
    </UpdaterProvider>,
  );
  return root;
}
