import * as AlertDialog from "@radix-ui/react-alert-dialog";
import { useEffect, useRef } from "react";
import { formatBytes } from "../format/format";
import { UiButton } from "../widgets/UiButton";
import { AlertPanel } from "../widgets/AlertPanel";

export interface EmptyTrashDialogProps {
  sizeBytes: number;
  emptying: boolean;
  error: string | null;
  onCancel: () => void;
  onEmpty: () => void;
  returnFocus?: () => HTMLElement | null | undefined;
}

/** Asks before the Trash is emptied; stays open, ignoring Escape and clicks beside it, until cancelled. */
export function EmptyTrashDialog({
  sizeBytes,
  emptying,
  error,
  onCancel,
  onEmpty,
  returnFocus,
}: EmptyTrashDialogProps) {
  const cancelRef = useRef<HTMLButtonElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    // Both buttons are disabled while the Trash empties: the panel holds the focus meanwhile.
    if (emptying) panelRef.current?.focus({ preventScroll: true });
    else if (document.activeElement === panelRef.current) cancelRef.current?.focus({ preventScroll: true });
  }, [emptying]);
  return (
    <AlertPanel
      className="confirm-dialog confirm-panel"
      initialFocus={cancelRef}
      returnFocus={returnFocus}
      panelRef={panelRef}
    >
      <AlertDialog.Title id="empty-trash-title" className="confirm-title">
        Empty Trash?
      </AlertDialog.Title>
      <AlertDialog.Description id="empty-trash-desc" className="confirm-body">
        {`${formatBytes(sizeBytes)} will be permanently deleted from Trash.`}
      </AlertDialog.Description>
      {error !== null && (
        <p className="item-error" role="alert">
          {error}
        </p>
      )}
      <div className="confirm-actions">
        <UiButton ref={cancelRef} variant="outline" disabled={emptying} onClick={onCancel}>
          Cancel
        </UiButton>
        <UiButton variant="destructive" disabled={emptying} onClick={onEmpty}>
          {emptying ? "Emptying…" : "Empty Trash"}
        </UiButton>
      </div>
    </AlertPanel>
  );
}
