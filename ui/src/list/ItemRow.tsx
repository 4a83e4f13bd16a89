import { memo, useDeferredValue, useMemo } from "react";
import type { ScanItem } from "../records";
import { useUiStore } from "../stores";
import { ListRow } from "./ListRow";
import { rowFromScanItem } from "./rows";
import { ScanItemCells } from "./ScanItemCells";
import { useIsQueued, useSelection } from "./SelectionController";

export interface ItemRowProps {
  item: ScanItem;
  /** The row's place in the list's table, the header being 1. */
  rowIndex?: number;
}

/** One scan item of the result list, any category but Trash. */
export const ItemRow = memo(function ItemRow({ item, rowIndex }: ItemRowProps) {
  const row = useMemo(() => rowFromScanItem(item), [item]);
  const queued = useIsQueued(row.pendingKey);
  const focused = useSelection((state) => state.focusKey === row.key);
  // The checkbox is unseen until its row is focused or queued, and the costliest part of a row:
  // a new row is painted without it and gets it in a render that yields to the next frames, so a
  // screenful of new rows (a filter, a burst of scan results) shows sooner.
  const settled = useDeferredValue(true, false);
  return (
    <ListRow
      row={row}
      queued={queued}
      checkbox={item.isDeletable && (settled || queued || focused)}
      rowIndex={rowIndex}
      onOpen={() =>
        useUiStore.getState().pushBrowse({ itemId: item.id, path: item.path, name: item.name, kind: "folder" })
      }
    >
      <ScanItemCells item={item} showUsed />
    </ListRow>
  );
});
