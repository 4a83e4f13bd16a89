import { ExternalLink, LoaderCircle } from "lucide-react";
import type { BrowserKind } from "../records";
import { UiButton } from "../widgets/UiButton";
import { useBrowserCleaner } from "./useBrowserCleaner";

export interface BrowserClearButtonProps {
  kind: BrowserKind;
  /** The profile's folder name, as the browser knows the profile. */
  profileDirectory: string;
}

/** Opens the browser's own clear-data dialog for one profile. */
export function BrowserClearButton({ kind, profileDirectory }: BrowserClearButtonProps) {
  const cleaner = useBrowserCleaner(kind, profileDirectory);
  return (
    <span className="browser-cleaner-inline">
      <UiButton
        variant="ghost"
        size="sm"
        className="browser-cleaner-btn"
        disabled={cleaner.busy}
        onClick={(event) => {
          event.stopPropagation();
          cleaner.run();
        }}
      >
        {cleaner.busy ? (
          <LoaderCircle size={12} className="spin" aria-hidden="true" />
        ) : (
          <ExternalLink size={12} aria-hidden="true" />
        )}
        Clear
      </UiButton>
      {cleaner.error !== null && <span className="item-error browser-cleaner-error">{cleaner.error}</span>}
      {cleaner.message !== null && <span className="muted browser-cleaner-message">{cleaner.message}</span>}
    </span>
  );
}
