import { formatBytes } from "../format/format";
import { useUiStore } from "../stores";
import { Meter } from "../widgets/Meter";
import { Name } from "../widgets/Name";
import { progressPercent, progressText } from "./progressText";

/** The running deletion: what it works on, how far it is, and a bar of the bytes gone. */
export function DeleteProgressPanel() {
  const job = useUiStore((state) => state.deleteJob);
  if (!job) return null;
  const { status, named, count } = progressText(job);
  return (
    <div className="pending-progress" role="status" aria-live="polite">
      <div className="pending-progress-line">
        <span className="pending-progress-status">
          <span className="pending-progress-text">
            {named ? (
              <>
                {named[0]}
                <Name text={named[1]} />
                {named[2]}
              </>
            ) : (
              status
            )}
          </span>
          <span className="pending-progress-count muted">{count}</span>
        </span>
        <span className="pending-progress-size">
          {`${formatBytes(job.bytesDeleted)} deleted · ${formatBytes(job.totalBytes)} total`}
        </span>
      </div>
      <Meter
        className="pending-progress-meter"
        label="Deleted"
        segments={[{ key: "deleted", pct: progressPercent(job), tone: "danger" }]}
      />
    </div>
  );
}
