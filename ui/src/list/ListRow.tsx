import type { ReactNode } from "react";
import { formatBytes } from "../format/format";
import { useUiStore } from "../stores";
import { cx } from "../widgets/classes";
import { DetailButton } from "./DetailButton";
import { FocusableRow } from "./FocusableRow";
import { RowCheckbox } from "./RowCheckbox";
import { pendingFromRow, type SelectionRow } from "./rows";
import { selectionController } from "./SelectionController";

export interface ListRowProps {
  /** The row as the selection sees it; its key is the row's focus key. */
  row: SelectionRow;
  queued: boolean;
  /** The row carries its queue checkbox now. */
  checkbox: boolean;
  /** The cells of the row head, on the list's five-column grid. */
  children: ReactNode;
  /** Opens the row's detail view; the row gets a "Detail" button only with it. */
  onOpen?: () => void;
  /** Controls of the row's own beside the head. */
  extra?: ReactNode;
}

/** The frame of every row that can be queued: checkbox, clickable head, Detail button. */
export function ListRow({ row, queued, checkbox, children, onOpen, extra }: ListRowProps) {
  return (
    <FocusableRow rowKey={row.key} className={cx("item-row", onOpen && "has-open", queued && "is-queued")}>
      {checkbox && (
        <RowCheckbox
          rowKey={row.key}
          name={row.name}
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
        {children}
      </button>
      {onOpen && <DetailButton name={row.name} size={formatBytes(row.sizeBytes)} onOpen={onOpen} />}
      {extra}
    </FocusableRow>
  );
}
