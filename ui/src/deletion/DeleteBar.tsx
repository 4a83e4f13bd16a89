import { useRef, useState } from "react";
import { formatBytes, formatCount } from "../format/format";
import { useUiStore } from "../stores";
import { UiButton } from "../widgets/UiButton";
import { ConfirmDeleteDialog } from "./ConfirmDeleteDialog";
import { DeleteProgressPanel } from "./DeleteProgressPanel";
import { FailedDeletesDialog } from "./FailedDeletesDialog";
import { outcomeText } from "./outcomeText";
import { runDeleteJob } from "./runDeleteJob";

/** "2 selected · 2.5 KB": the count and size of what is picked, each entry inside another once. */
function selectionSummary(count: number, bytes: number): string {
  return `${formatCount(count)} selected · ${formatBytes(bytes)}`;
}

/** What the live region says once the picks are gone outside a deletion. */
export const selectionCleared = "Selection cleared";

/** The bar at the bottom of the window: the queue and its Confirm, or the running deletion. */
export function DeleteBar() {
  const shown = useUiStore(
    (state) => state.pendingDeletes.length > 0 || state.deleteJob !== null || state.failedDeletes.length > 0,
  );
  return (
    <>
      {/* Mounted only while shown, so a confirmation never outlives the queue it asked about. */}
      {shown && <DeleteBarContent />}
      <SelectionAnnouncer />
    </>
  );
}

/**
 * Says the picks' count and size politely when a pick changes them, and that they were cleared.
 * A live region speaks only of changes made once it is there, and the bar comes with the first
 * pick: so it stays, unseen, with nothing to say while nothing is picked. It says nothing through
 * a deletion, whose progress is said instead; at its end it says how it ended, and nothing of
 * what it leaves picked (the failure list tells) until a pick changes that. The failure dialog
 * hides it while open, and its title says the same words: once closed, the region holds nothing
 * that went unsaid. A redraw or a view opened leaves its text, so it is not said again.
 */
function SelectionAnnouncer() {
  const summary = useUiStore((state) =>
    state.pendingDeletes.length === 0 ? "" : selectionSummary(state.pendingCount(), state.pendingBytes()),
  );
  const running = useUiStore((state) => state.deleteJob !== null);
  const outcome = useUiStore((state) => state.deleteOutcome);
  const [known, setKnown] = useState(summary);
  const [knownOutcome, setKnownOutcome] = useState(outcome);
  const [said, setSaid] = useState("");
  if (outcome !== knownOutcome) {
    setKnownOutcome(outcome);
    setKnown(summary);
    setSaid(outcome === null ? "" : outcomeText(outcome));
  } else if (summary !== known) {
    setKnown(summary);
    setSaid(running ? "" : summary === "" ? selectionCleared : summary);
  } else if (running && said !== "") {
    setSaid("");
  }
  return (
    <div className="visually-hidden" role="status">
      {said}
    </div>
  );
}

function DeleteBarContent() {
  const count = useUiStore((state) => state.pendingCount());
  const bytes = useUiStore((state) => state.pendingBytes());
  const running = useUiStore((state) => state.deleteJob !== null);
  // A folder's files still being looked up would change the totals under the confirmation.
  const busy = useUiStore((state) => state.confirmBusy || state.looseFilesLookups.size > 0);
  const failed = useUiStore((state) => state.failedDeletes);
  const failedOutcome = useUiStore((state) => state.failedOutcome);
  const [confirming, setConfirming] = useState(false);
  const confirmRef = useRef<HTMLButtonElement>(null);
  const ui = useUiStore.getState;

  return (
    <div className="pending-bar">
      {running ? (
        <DeleteProgressPanel />
      ) : (
        <div className="pending-row">
          <span className="pending-summary">{selectionSummary(count, bytes)}</span>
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
          outcome={failedOutcome}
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
