import { useRef, useState } from "react";
import { formatBytes } from "../format/format";
import { useUiStore } from "../stores";
import { UiButton } from "../widgets/UiButton";
import { ConfirmDeleteDialog } from "./ConfirmDeleteDialog";
import { DeleteProgressPanel } from "./DeleteProgressPanel";
import { FailedDeletesDialog } from "./FailedDeletesDialog";
import { runDeleteJob } from "./runDeleteJob";

/** The bar at the bottom of the window: the queue and its Confirm, or the running deletion. */
export function DeleteBar() {
  const shown = useUiStore(
    (state) => state.pendingDeletes.length > 0 || state.deleteJob !== null || state.failedDeletes.length > 0,
  );
  // Mounted only while shown, so a confirmation never outlives the queue it asked about.
  return shown ? <DeleteBarContent /> : null;
}

function DeleteBarContent() {
  const count = useUiStore((state) => state.pendingCount());
  const bytes = useUiStore((state) => state.pendingBytes());
  const running = useUiStore((state) => state.deleteJob !== null);
  // A folder's files still being looked up would change the totals under the confirmation.
  const busy = useUiStore((state) => state.confirmBusy || state.looseFilesLookups.size > 0);
  const failed = useUiStore((state) => state.failedDeletes);
  const [confirming, setConfirming] = useState(false);
  const confirmRef = useRef<HTMLButtonElement>(null);
  const ui = useUiStore.getState;

  return (
    <div className="pending-bar">
      {running ? (
        <DeleteProgressPanel />
      ) : (
        <div className="pending-row">
          <span className="pending-summary">{`${count} selected · ${formatBytes(bytes)}`}</span>
          <div className="pending-actions">
            <UiButton variant="ghost" size="sm" onClick={() => ui().clearPending()}>
              Clear
            </UiButton>
            <UiButton
              ref={confirmRef}
              variant="destructive"
              size="sm"
              disabled={busy}
              onClick={() => setConfirming(true)}
            >
              Confirm
            </UiButton>
          </div>
        </div>
      )}
      {confirming && !running && (
        <ConfirmDeleteDialog
          count={count}
          bytes={bytes}
          returnFocus={() => confirmRef.current}
          onCancel={() => setConfirming(false)}
          onConfirm={(moveToTrash) => {
            setConfirming(false);
            void runDeleteJob(moveToTrash ? "trash" : "permanent");
          }}
        />
      )}
      {failed.length > 0 && (
        <FailedDeletesDialog
          items={failed}
          returnFocus={() => confirmRef.current}
          onSkip={() => ui().clearFailedDeletes()}
          onMoveToTrash={() => {
            if (ui().confirmBusy) return;
            ui().clearFailedDeletes();
            void runDeleteJob("trash");
          }}
        />
      )}
    </div>
  );
}
