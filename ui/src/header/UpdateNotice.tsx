import { useUpdater } from "./UpdaterProvider";

/** The restart button once an update is ready, or the download's progress line. */
export function UpdateNotice() {
  const updater = useUpdater();
  if (updater?.phase === "ready") {
    return (
      <button type="button" className="status-update" onClick={updater.restartToUpdate}>
        {updater.version ? `Restart to update v${updater.version}` : "Restart to update"}
      </button>
    );
  }
  if (updater?.phase === "downloading" && updater.progressLabel) {
    return <p className="status-update-progress muted">{updater.progressLabel}</p>;
  }
  return null;
}
