/**
 * Refuses every drop on the page: the interface takes none, and an engine left to its default
 * would open a dropped file in place of the page (or paste dropped text into a field). Returns
 * the function that lifts the guard.
 */
export function guardDrops(view: Window = window): () => void {
  const refuse = (event: DragEvent) => {
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = "none";
  };
  // The capture phase: no element's own handler can let a drop through first.
  view.addEventListener("dragover", refuse, true);
  view.addEventListener("drop", refuse, true);
  return () => {
    view.removeEventListener("dragover", refuse, true);
    view.removeEventListener("drop", refuse, true);
  };
}
