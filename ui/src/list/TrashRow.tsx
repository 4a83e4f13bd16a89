import { memo } from "react";
import { EmptyTrashControl } from "../deletion/EmptyTrashControl";
import type { ScanItem } from "../records";
import { scanItemKey } from "../stores";
import { FocusableRow } from "./FocusableRow";
import { ScanItemCells } from "./ScanItemCells";

export interface TrashRowProps {
  item: ScanItem;
}

/**
 * The Trash item: a row like the others that reacts to no click and is never queued. In place of
 * a checkbox and a Detail button it carries the Empty Trash control, which the deletion flow owns.
 */
export const TrashRow = memo(function TrashRow({ item }: TrashRowProps) {
  return (
    <FocusableRow rowKey={scanItemKey(item)} className="item-row item-row-trash">
      <div className="item-row-head item-row-head-static">
        <ScanItemCells item={item} showUsed={false} />
      </div>
      <EmptyTrashControl item={item} />
    </FocusableRow>
  );
});
