import { LoaderCircle } from "lucide-react";
import { formatTimeAgo } from "../format/format";
import { useScanStore, useSettings } from "../stores";

/** How the scan stands: "Updating…" while scanning, else how long ago the results last changed. */
export function ScanStateLine() {
  const scanning = useScanStore((s) => s.status === "scanning");
  const lastScanAt = useSettings((s) => s.lastScanAt);
  return (
    <div className="status-meta muted">
      {scanning ? (
        <>
          <LoaderCircle className="spin status-meta-spin" size={12} aria-hidden="true" />
          Updating…
        </>
      ) : lastScanAt ? (
        formatTimeAgo(lastScanAt)
      ) : (
        "Waiting for first scan"
      )}
    </div>
  );
}
