import { memo, useDeferredValue, useMemo } from "react";
import type { ScanItem } from "../records";
import { formatBytes } from "../format/format";
import { useUiStore } from "../stores";
import { cx } from "../widgets/classes";
import { DetailButton } from "./DetailButton";
import { FocusableRow } from "./FocusableRow";
import { RowCheckbox } from "./RowCheckbox";
import { pendingFromRow, rowFromScanItem } from "./rows";
import { ScanItemCells } from "./ScanItemCells";
import { selectionController, useIsQueued, useSelection } from "./SelectionController";

export interface ItemRowProps {
  item: ScanItem;
}

/** One scan item of the result list, any category but Trash. */
export const ItemRow = memo(function ItemRow({ item }: ItemRowProps) {
  const row = useMemo(() => rowFromScanItem(item), [item]);
  const queued = useIsQueued(row.pendingKey);
  const focused = useSelection((state) => state.focusKey === row.key);
  // The checkbox is unseen until its row is focused or queued, and the costliest part of a row:
  // a new row is painted without it and gets it in a render that yields to the next frames, so a
  // screenful of new rows (a filter, a burst of scan results) shows sooner.
  const settled = useDeferredValue(true, false);
  return (
    <FocusableRow rowKey={row.key} className={cx("item-row has-open", queued && "is-queued")}>
      {item.isDeletable && (settled || queued || focused) && (
        <RowCheckbox
          rowKey={row.key}
          name={item.name}
          checked={queued}
          onCheckedChange={(on) => {
            selectionController.pin(row.key);
            useUiStore.getState().setPending(pendingFromRow(row), on);
          }}
        />
      )}
      <button
        type="button"
        className="item-row-head"
        // A click picks the row without taking the keyboard focus, as buttons behave on macOS:
        // the keys then go on acting on the list from wherever the focus was.
        onMouseDown={(event) => event.preventDefault()}
        onClick={(event) => selectionController.onRowClick(row, event.shiftKey)}
      >
        <ScanItemCells item={item} showUsed />
      </button>
      <DetailButton
        name={item.name}
        size={formatBytes(item.sizeBytes)}
        onOpen={() =>
          useUiStore.getState().pushBrowse({ itemId: item.id, path: item.path, name: item.name, kind: "folder" })
        }
      />
    </FocusableRow>
  );
});
