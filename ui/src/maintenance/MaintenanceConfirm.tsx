import { useEffect, useId, useRef } from "react";
import { createPortal } from "react-dom";
import type { MaintenanceCommand } from "../records";
import { UiButton } from "../widgets/UiButton";

export interface MaintenanceConfirmProps {
  command: MaintenanceCommand;
  running: boolean;
  onRun: () => void;
  onCancel: () => void;
  /** A click on the overlay outside the panel. */
  onDismiss: () => void;
}

const focusable = "button:not(:disabled), [href], input:not(:disabled), [tabindex]:not([tabindex='-1'])";

/**
 * Asks before a maintenance command runs. Modal: the focus starts on "Cancel", stays inside the
 * panel while it is open and goes back where it was when it closes.
 */
export function MaintenanceConfirm({ command, running, onRun, onCancel, onDismiss }: MaintenanceConfirmProps) {
  const panel = useRef<HTMLDivElement>(null);
  const titleId = useId();
  const textId = useId();

  useEffect(() => {
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    panel.current?.querySelector<HTMLButtonElement>(".confirm-cancel")?.focus();
    return () => opener?.focus();
  }, []);

  const keepFocusInside = (event: React.KeyboardEvent) => {
    if (event.key !== "Tab" || !panel.current) return;
    const targets = [...panel.current.querySelectorAll<HTMLElement>(focusable)];
    if (targets.length === 0) {
      event.preventDefault();
      return;
    }
    const first = targets[0];
    const last = targets[targets.length - 1];
    if (event.shiftKey && document.activeElement === first) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && document.activeElement === last) {
      event.preventDefault();
      first.focus();
    }
  };

  return createPortal(
    <div
      className="confirm-overlay"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onDismiss();
      }}
    >
      <div
        ref={panel}
        className="confirm-dialog"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={textId}
        onKeyDown={keepFocusInside}
      >
        <h2 id={titleId} className="confirm-title">
          {command.label}?
        </h2>
        <p id={textId} className="confirm-text muted">
          {command.description}
        </p>
        <div className="confirm-actions">
          <UiButton variant="outline" className="confirm-cancel" disabled={running} onClick={onCancel}>
            Cancel
          </UiButton>
          <UiButton variant="destructive" disabled={running} onClick={onRun}>
            {running ? "Running…" : "Run"}
          </UiButton>
        </div>
      </div>
    </div>,
    document.body,
  );
}
