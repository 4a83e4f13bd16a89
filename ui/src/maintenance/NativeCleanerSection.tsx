import { ExternalLink, LoaderCircle } from "lucide-react";
import type { BrowserKind } from "../records";
import { UiButton } from "../widgets/UiButton";
import { browserLabel } from "./browserLabels";
import { useBrowserCleaner } from "./useBrowserCleaner";

/** Opens the browser's own clear-data dialog for the browser as a whole (no profile). */
export function NativeCleanerSection({ kind }: { kind: BrowserKind }) {
  const cleaner = useBrowserCleaner(kind, null);
  const name = browserLabel(kind);
  return (
    <section className="browse-maintenance">
      <h3 className="browse-section-title">Native cleaner</h3>
      <div className="maintenance-row">
        <div className="maintenance-row-main">
          <div className="maintenance-row-text">
            <div className="maintenance-label">Clear data in {name}…</div>
            <div className="maintenance-description muted">
              Opens {name}'s built-in clear-browsing-data dialog. Your bookmarks, passwords, and history are preserved.
            </div>
          </div>
          <UiButton variant="outline" size="sm" disabled={cleaner.busy} onClick={cleaner.run}>
            {cleaner.busy ? (
              <LoaderCircle size={12} className="spin" aria-hidden="true" />
            ) : (
              <ExternalLink size={12} aria-hidden="true" />
            )}
            {cleaner.busy ? "Opening…" : "Open"}
          </UiButton>
        </div>
        {cleaner.error !== null && <p className="item-error">{cleaner.error}</p>}
        {cleaner.message !== null && <p className="maintenance-message muted">{cleaner.message}</p>}
      </div>
    </section>
  );
}
