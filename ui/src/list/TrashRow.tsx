import { memo } from "react";
import { EmptyTrashControl } from "../deletion/EmptyTrashControl";
import type { ScanItem } from "../records";
import { scanItemKey } from "../stores";
import { FocusableRow, useRowTabStop } from "./FocusableRow";
import { ScanItemCells } from "./ScanItemCells";

export interface TrashRowProps {
  item: ScanItem;
  /** The row's place in the list's table, the header being 1. */
  rowIndex?: number;
}

/**
 * The Trash item: a row like the others that reacts to no click and is never queued. In place of
 * a checkbox and a Detail button it carries the Empty Trash control, which the deletion flow owns.
 */
export const TrashRow = memo(function TrashRow({ item, rowIndex }: TrashRowProps) {
  const key = scanItemKey(item);
  const tabStop = useRowTabStop(key);
  return (
    <FocusableRow rowKey={key} label={item.name} className="item-row item-row-trash" rowIndex={rowIndex}>
      {/* Under the checkbox column: the Trash is never queued. */}
      <div role="gridcell" className="item-row-cell" />
      <div role="none" className="item-row-head item-row-head-static">
        <ScanItemCells item={item} showUsed={false} />
      </div>
      <div role="gridcell" className="item-row-cell">
        <EmptyTrashControl item={item} tabIndex={tabStop ? 0 : -1} />
      </div>
    </FocusableRow>
  );
});
