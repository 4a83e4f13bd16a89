import * as AlertDialog from "@radix-ui/react-alert-dialog";
import { useRef, useState, type ReactNode, type Ref, type RefObject } from "react";
import { listFocusTarget } from "./focusFallback";

export interface AlertPanelProps {
  /** The panel's classes. */
  className: string;
  /** Takes the focus when the dialog opens. */
  initialFocus: RefObject<HTMLElement | null>;
  /**
   * Where the focus goes when the dialog closes: the control that opened it. When that is gone,
   * whatever had the focus before the dialog opened gets it back, if it is still on the page;
   * else the list does.
   */
  returnFocus?: () => HTMLElement | null | undefined;
  /** Escape closes the dialog only when given. */
  onEscape?: () => void;
  /** A click on the overlay beside the panel closes the dialog only when given. */
  onOverlayClick?: () => void;
  panelRef?: Ref<HTMLDivElement>;
  children: ReactNode;
}

/**
 * A modal alert dialog on the full-window overlay: the focus starts on `initialFocus`, stays in
 * the panel while it is open and goes back when it closes. The panel is labelled and described by
 * the `AlertDialog.Title` and `AlertDialog.Description` among its children. Open while mounted.
 */
export function AlertPanel({
  className,
  initialFocus,
  returnFocus,
  onEscape,
  onOverlayClick,
  panelRef,
  children,
}: AlertPanelProps) {
  const [before] = useState(() => document.activeElement);
  // A press that starts in the panel and ends on the overlay is a drag, not a click beside it.
  const pressedOverlay = useRef(false);
  return (
    <AlertDialog.Root open>
      <AlertDialog.Portal>
        <AlertDialog.Overlay
          className="confirm-overlay"
          onPointerDown={(event) => {
            pressedOverlay.current = event.target === event.currentTarget;
          }}
          onClick={(event) => {
            if (event.target === event.currentTarget && pressedOverlay.current) onOverlayClick?.();
            pressedOverlay.current = false;
          }}
        >
          <AlertDialog.Content
            ref={panelRef}
            className={className}
            aria-modal="true"
            onOpenAutoFocus={(event) => {
              event.preventDefault();
              initialFocus.current?.focus({ preventScroll: true });
            }}
            onCloseAutoFocus={(event) => {
              event.preventDefault();
              const back = [returnFocus?.(), before, listFocusTarget()].find(
                (element) => element instanceof HTMLElement && element.isConnected && element !== document.body,
              );
              if (back instanceof HTMLElement) back.focus({ preventScroll: true });
            }}
            onEscapeKeyDown={(event) => {
              event.preventDefault();
              onEscape?.();
            }}
          >
            {children}
          </AlertDialog.Content>
        </AlertDialog.Overlay>
      </AlertDialog.Portal>
    </AlertDialog.Root>
  );
}
