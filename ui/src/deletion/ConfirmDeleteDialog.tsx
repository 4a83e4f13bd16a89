import * as AlertDialog from "@radix-ui/react-alert-dialog";
import { useRef, useState } from "react";
import { formatBytes, formatCount } from "../format/format";
import { LabeledCheckbox } from "../widgets/UiCheckbox";
import { UiButton } from "../widgets/UiButton";
import { AlertPanel } from "../widgets/AlertPanel";

export interface ConfirmDeleteDialogProps {
  count: number;
  bytes: number;
  onCancel: () => void;
  /** Called with whether the "Move to trash" box is ticked. */
  onConfirm: (moveToTrash: boolean) => void;
  /** The control that opened the dialog, which gets the focus back. */
  returnFocus?: () => HTMLElement | null | undefined;
}

/**
 * Asks before the queue is deleted. Unticked, the confirmation deletes permanently; the box
 * starts unticked at every opening.
 */
export function ConfirmDeleteDialog({ count, bytes, onCancel, onConfirm, returnFocus }: ConfirmDeleteDialogProps) {
  const [moveToTrash, setMoveToTrash] = useState(false);
  const cancelRef = useRef<HTMLButtonElement>(null);
  const items = `${formatCount(count)} selected item${count === 1 ? "" : "s"}`;
  const size = formatBytes(bytes);
  return (
    <AlertPanel
      className="confirm-dialog"
      initialFocus={cancelRef}
      returnFocus={returnFocus}
      onEscape={onCancel}
      onOverlayClick={onCancel}
    >
      <AlertDialog.Title id="confirm-delete-title" className="confirm-title">
        {moveToTrash ? `Move ${items} to Trash?` : `Permanently delete ${items}?`}
      </AlertDialog.Title>
      <AlertDialog.Description id="confirm-delete-desc" className="confirm-body">
        {moveToTrash
          ? `${size} will be moved to Trash.`
          : `${size} will be permanently deleted. This cannot be undone.`}
      </AlertDialog.Description>
      <div className="confirm-actions">
        <UiButton ref={cancelRef} variant="outline" onClick={onCancel}>
          Cancel
        </UiButton>
        <UiButton variant="destructive" onClick={() => onConfirm(moveToTrash)}>
          {moveToTrash ? "Move to Trash" : "Permanently delete"}
        </UiButton>
      </div>
      <LabeledCheckbox
        id="confirm-move-to-trash"
        className="confirm-trash-option"
        checked={moveToTrash}
        onCheckedChange={setMoveToTrash}
        label="Move to trash"
      />
    </AlertPanel>
  );
}
