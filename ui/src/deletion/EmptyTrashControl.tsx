import { useRef, useState } from "react";
import type { ScanItem } from "../records";
import { UiButton } from "../widgets/UiButton";
import { EmptyTrashDialog } from "./EmptyTrashDialog";
import { runEmptyTrash } from "./runEmptyTrash";

/** The Trash row's "Empty Trash" button and its dialog. */
export function EmptyTrashControl({ item, tabIndex }: { item: ScanItem; tabIndex?: number }) {
  const [open, setOpen] = useState(false);
  const [emptying, setEmptying] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  return (
    <>
      <UiButton
        ref={buttonRef}
        variant="destructive"
        size="sm"
        className="item-trash-empty"
        disabled={emptying}
        tabIndex={tabIndex}
        onClick={() => setOpen(true)}
      >
        Empty Trash
      </UiButton>
      {open && (
        <EmptyTrashDialog
          sizeBytes={item.sizeBytes}
          emptying={emptying}
          error={error}
          returnFocus={() => buttonRef.current}
          onCancel={() => {
            setOpen(false);
            setError(null);
          }}
          onEmpty={() => void runEmptyTrash(item, { setError, setEmptying })}
        />
      )}
    </>
  );
}
