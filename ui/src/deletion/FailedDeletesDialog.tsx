import * as AlertDialog from "@radix-ui/react-alert-dialog";
import { useRef } from "react";
import { formatCount } from "../format/format";
import { useUiStore, type FailedDelete } from "../stores";
import { UiButton } from "../widgets/UiButton";
import { AlertPanel } from "../widgets/AlertPanel";
import { Name } from "../widgets/Name";
import { failureReason } from "./failureReason";

export interface FailedDeletesDialogProps {
  items: FailedDelete[];
  onSkip: () => void;
  onMoveToTrash: () => void;
  /** Where the focus goes when the dialog closes. */
  returnFocus?: () => HTMLElement | null | undefined;
}

/**
 * What the last run could not delete, each with its reason. The list can show while that run
 * still tidies up, so "Move to trash" waits until it has ended.
 */
export function FailedDeletesDialog({ items, onSkip, onMoveToTrash, returnFocus }: FailedDeletesDialogProps) {
  const busy = useUiStore((state) => state.confirmBusy);
  const skipRef = useRef<HTMLButtonElement>(null);
  const n = items.length;
  return (
    <AlertPanel
      className="confirm-dialog confirm-dialog-failed"
      initialFocus={skipRef}
      returnFocus={returnFocus}
      onEscape={onSkip}
      onOverlayClick={onSkip}
    >
      <AlertDialog.Title id="failed-delete-title" className="confirm-title">
        {`Couldn't delete ${formatCount(n)} item${n === 1 ? "" : "s"}`}
      </AlertDialog.Title>
      <AlertDialog.Description asChild>
        <ul id="failed-delete-list" className="failed-delete-list">
          {items.map((failed, index) => (
            <li key={index} className="failed-delete-item">
              <Name className="failed-delete-name" text={failed.item.name} />
              <span className="failed-delete-reason muted">{failureReason(failed.error)}</span>
            </li>
          ))}
        </ul>
      </AlertDialog.Description>
      <div className="confirm-actions">
        <UiButton ref={skipRef} variant="outline" onClick={onSkip}>
          Skip for later
        </UiButton>
        <UiButton variant="destructive" disabled={busy} onClick={onMoveToTrash}>
          Move to trash
        </UiButton>
      </div>
    </AlertPanel>
  );
}
