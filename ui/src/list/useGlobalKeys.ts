import { useEffect } from "react";
import { selectionController } from "./SelectionController";

/**
 * While mounted, every key press of the window goes to the selection first, in the capture phase;
 * so do the pointer's movements (which hover rows) and presses (which tell a click's focus from
 * a key's).
 */
export function useGlobalKeys(): void {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      selectionController.handleKey(event);
    };
    const onPointerMove = (event: PointerEvent) => selectionController.pointerMoved(event);
    const onPointerDown = () => selectionController.inputFrom(true);
    const onPointerLeave = (event: PointerEvent) => {
      if (event.target === document.documentElement) selectionController.pointerLeft();
    };
    window.addEventListener("keydown", onKeyDown, true);
    window.addEventListener("pointermove", onPointerMove, true);
    window.addEventListener("pointerdown", onPointerDown, true);
    window.addEventListener("pointerleave", onPointerLeave, true);
    return () => {
      window.removeEventListener("keydown", onKeyDown, true);
      window.removeEventListener("pointermove", onPointerMove, true);
      window.removeEventListener("pointerdown", onPointerDown, true);
      window.removeEventListener("pointerleave", onPointerLeave, true);
    };
  }, []);
}
