import { formatGigabytes } from "../format/format";
import type { DiskInfo } from "../records";

const remainingClass = {
  ok: "status-value",
  warn: "status-value status-value-warn",
  critical: "status-value status-value-critical",
} as const;

/** The used and the remaining space, side by side; "—" for both until the figures arrive. */
export function DiskFigures({ disk }: { disk: DiskInfo | null }) {
  return (
    <div className="status-metrics">
      <div className="status-metric">
        <div className="status-label">Used</div>
        <div className="status-figure">
          <span className="status-value">{disk ? formatGigabytes(disk.usedBytes) : "—"}</span>
          {disk && (
            <>
              {" "}
              <span className="status-of">of {formatGigabytes(disk.totalBytes)}</span>
            </>
          )}
        </div>
      </div>
      <div className="status-metric status-metric-remaining">
        <div className="status-label">Remaining</div>
        <div className="status-figure">
          <span className={disk ? (remainingClass[disk.pressure] ?? "status-value") : "status-value"}>
            {disk ? formatGigabytes(disk.availableBytes) : "—"}
          </span>
        </div>
      </div>
    </div>
  );
}
