import { FolderOpen } from "lucide-react";
import { useState } from "react";
import { errorText, useRequestGeneration } from "../bridge";
import { previewInFinder } from "../bridge/commands";
import { UiButton } from "../widgets/UiButton";

/** Reveals the path in Finder; a failure shows under the button. */
export function OpenInFinderButton({ path }: { path: string }) {
  const requests = useRequestGeneration();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const open = () => {
    const request = requests.begin();
    setError(null);
    setBusy(true);
    previewInFinder(path).then(
      () => {
        if (requests.isCurrent(request)) setBusy(false);
      },
      (e) => {
        if (!requests.isCurrent(request)) return;
        setError(errorText(e));
        setBusy(false);
      },
    );
  };
  return (
    <div className="browse-open">
      <UiButton variant="outline" size="sm" className="browse-open-folder" disabled={busy} onClick={open}>
        <FolderOpen size={13} aria-hidden="true" />
        Open in Finder
      </UiButton>
      {error !== null && <p className="browse-open-error muted">{error}</p>}
    </div>
  );
}
