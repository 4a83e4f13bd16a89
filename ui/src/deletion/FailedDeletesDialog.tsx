import * as AlertDialog from "@radix-ui/react-alert-dialog";
import { useCallback, useRef, useState, type KeyboardEvent } from "react";
import { useRowWindow } from "../list/useRowWindow";
import { useUiStore, type DeleteOutcome, type FailedDelete } from "../stores";
import { UiButton } from "../widgets/UiButton";
import { AlertPanel } from "../widgets/AlertPanel";
import { cx } from "../widgets/classes";
import { Name } from "../widgets/Name";
import { failureReason } from "./failureReason";
import { outcomeText } from "./outcomeText";

/** A line's height before any is measured: the name and a one-line reason. */
const estimatedLineHeight = 42;

export interface FailedDeletesDialogProps {
  items: FailedDelete[];
  /** How the run ended; without it nothing is known to have gone. */
  outcome?: DeleteOutcome | null;
  onSkip: () => void;
  onMoveToTrash: () => void;
  /** Where the focus goes when the dialog closes. */
  returnFocus?: () => HTMLElement | null | undefined;
}

/**
 * What the last run could not delete, each with its reason, under a title that says how the run
 * ended, what went as well: the page behind is hidden from assistive technology meanwhile, its
 * live region with it. The list can show while that run still tidies up, so "Move to trash" waits
 * until it has ended.
 */
export function FailedDeletesDialog({ items, outcome, onSkip, onMoveToTrash, returnFocus }: FailedDeletesDialogProps) {
  const busy = useUiStore((state) => state.confirmBusy);
  const skipRef = useRef<HTMLButtonElement>(null);
  // Held as state: the panel mounts after this component (in a portal), and its list with it.
  const [list, setList] = useState<HTMLUListElement | null>(null);
  const n = items.length;
  const title = outcomeText(outcome ?? { mode: "permanent", went: 0, bytesFreed: 0, failed: n });
  // The lines not yet drawn count as high as the lowest drawn (a reason on one line), so that a
  // scroll over lines of that height moves nothing when they are measured.
  const lineHeight = useRef<number | null>(null);
  // Thousands of failures open the dialog as fast as a few: only the lines in view are drawn.
  const { virtualizer, drawn, before, after } = useRowWindow<HTMLLIElement>({
    count: n,
    getScrollElement: () => list,
    estimateSize: () => lineHeight.current ?? estimatedLineHeight,
  });
  const measureLine = useCallback(
    (line: HTMLLIElement | null) => {
      const height = line?.offsetHeight ?? 0;
      if (height > 0) lineHeight.current = Math.min(lineHeight.current ?? height, height);
      virtualizer.measureElement(line);
    },
    [virtualizer],
  );
  // Home and End go by the window, which lands on the line itself: the engine's own smooth scroll
  // that far stops short where lines measured on the way move what is under it.
  const onKeyDown = (event: KeyboardEvent<HTMLUListElement>) => {
    if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey || n === 0) return;
    if (event.key !== "Home" && event.key !== "End") return;
    event.preventDefault();
    if (event.key === "Home") virtualizer.scrollToOffset(0);
    else virtualizer.scrollToEnd();
  };
  return (
    <AlertPanel
      className="confirm-dialog confirm-dialog-failed"
      initialFocus={skipRef}
      returnFocus={returnFocus}
      onEscape={onSkip}
      onOverlayClick={onSkip}
    >
      <AlertDialog.Title id="failed-delete-title" className="confirm-title">
        {title}
      </AlertDialog.Title>
      <AlertDialog.Description asChild>
        {/* One Tab stop that the arrows, the page keys, Home and End scroll, as the engine does. */}
        <ul
          ref={setList}
          className="failed-delete-list"
          tabIndex={0}
          aria-labelledby="failed-delete-title"
          onKeyDown={onKeyDown}
        >
          {/* The room of the lines not drawn, unseen by assistive technology, which counts them. */}
          {before > 0 && <li aria-hidden="true" style={{ height: before }} />}
          {drawn.map((line) => {
            const failed = items[line.index];
            return (
              <li
                key={line.key}
                ref={measureLine}
                data-index={line.index}
                className={cx("failed-delete-item", line.index === n - 1 && "is-last")}
                // Only some lines are drawn: the count and each line's place tell the rest.
                aria-setsize={n}
                aria-posinset={line.index + 1}
              >
                <Name className="failed-delete-name" text={failed.item.name} />
                <span className="failed-delete-reason muted">{failureReason(failed.error)}</span>
              </li>
            );
          })}
          {after > 0 && <li aria-hidden="true" style={{ height: after }} />}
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
