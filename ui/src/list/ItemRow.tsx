import { memo, useMemo } from "react";
import type { ScanItem } from "../records";
import { useUiStore } from "../stores";
import { ListRow } from "./ListRow";
import { rowFromScanItem } from "./rows";
import { ScanItemCells } from "./ScanItemCells";
import { useIsQueued } from "./SelectionController";

export interface ItemRowProps {
  item: ScanItem;
  /** The row's place in the list's table, the header being 1. */
  rowIndex?: number;
}

/** One scan item of the result list, any category but Trash. */
export const ItemRow = memo(function ItemRow({ item, rowIndex }: ItemRowProps) {
  const row = useMemo(() => rowFromScanItem(item), [item]);
  const queued = useIsQueued(row.pendingKey);
  // The checkbox comes with its row, though unseen until the row is focused or queued: a row
  // drawn without it would read, to a screen reader, as one with nothing to pick.
  return (
    <ListRow
      row={row}
      queued={queued}
      checkbox={item.isDeletable}
      rowIndex={rowIndex}
      onOpen={() =>
        useUiStore.getState().pushBrowse({ itemId: item.id, path: item.path, name: item.name, kind: "folder" })
      }
    >
      <ScanItemCells item={item} showUsed />
    </ListRow>
  );
});
