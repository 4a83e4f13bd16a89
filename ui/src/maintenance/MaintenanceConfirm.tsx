import * as AlertDialog from "@radix-ui/react-alert-dialog";
import { useRef } from "react";
import type { MaintenanceCommand } from "../records";
import { AlertPanel } from "../widgets/AlertPanel";
import { UiButton } from "../widgets/UiButton";

export interface MaintenanceConfirmProps {
  command: MaintenanceCommand;
  running: boolean;
  onRun: () => void;
  onCancel: () => void;
  /** A click on the overlay beside the panel. */
  onDismiss: () => void;
}

/** Asks before a maintenance command runs; Escape does nothing of its own here. */
export function MaintenanceConfirm({ command, running, onRun, onCancel, onDismiss }: MaintenanceConfirmProps) {
  const cancelRef = useRef<HTMLButtonElement>(null);
  return (
    <AlertPanel className="confirm-dialog" initialFocus={cancelRef} onOverlayClick={onDismiss}>
      <AlertDialog.Title className="confirm-title">{`${command.label}?`}</AlertDialog.Title>
      <AlertDialog.Description className="confirm-body muted">{command.description}</AlertDialog.Description>
      <div className="confirm-actions">
        <UiButton ref={cancelRef} variant="outline" disabled={running} onClick={onCancel}>
          Cancel
        </UiButton>
        <UiButton variant="destructive" disabled={running} onClick={onRun}>
          {running ? "Running…" : "Run"}
        </UiButton>
      </div>
    </AlertPanel>
  );
}
