import { useState } from "react";
import { errorText, useRequestGeneration } from "../bridge";
import { openBrowserCleaner } from "../bridge/commands";
import type { BrowserKind } from "../records";
import { browserLabel } from "./browserLabels";

export interface BrowserCleaner {
  busy: boolean;
  error: string | null;
  /** What the browser said when its dialog opened, if anything. */
  message: string | null;
  run(): void;
}

/**
 * Opens the browser's own clear-browsing-data dialog, for one profile (its folder name) or, with
 * none, for the browser as a whole. A reply that comes after the control has gone is dropped.
 */
export function useBrowserCleaner(kind: BrowserKind, profileDirectory?: string | null): BrowserCleaner {
  const requests = useRequestGeneration();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const run = () => {
    const request = requests.begin();
    setError(null);
    setMessage(null);
    setBusy(true);
    openBrowserCleaner({ kind, profileDirectory: profileDirectory ?? null }).then(
      (result) => {
        if (!requests.isCurrent(request)) return;
        if (result.opened) setMessage(result.message || null);
        else setError(result.message || `Could not open ${browserLabel(kind)}.`);
        setBusy(false);
      },
      (e) => {
        if (!requests.isCurrent(request)) return;
        setError(errorText(e));
        setBusy(false);
      },
    );
  };
  return { busy, error, message, run };
}
