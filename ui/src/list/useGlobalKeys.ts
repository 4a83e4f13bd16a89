import { useEffect } from "react";
import { selectionController } from "./SelectionController";

/** While mounted, every key press of the window goes to the selection first, in the capture phase. */
export function useGlobalKeys(): void {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      selectionController.handleKey(event);
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, []);
}
