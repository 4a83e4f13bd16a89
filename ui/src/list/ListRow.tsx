import type { ReactNode } from "react";
import { formatBytes } from "../format/format";
import { useUiStore } from "../stores";
import { cx } from "../widgets/classes";
import { DetailButton } from "./DetailButton";
import { FocusableRow, useRowTabStop } from "./FocusableRow";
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
  /**
   * Controls of the row's own beside the head, in a column of their own: null for a row of such
   * a table that has none; left out where the table has no such column.
   */
  extra?: ReactNode;
  /** The row's place in a windowed table, the header being 1. */
  rowIndex?: number;
}

/**
 * The frame of every row that can be queued: checkbox, clickable head, Detail button. Each is a
 * cell of its table's column, there and empty when the row has no such control, so that every
 * row has a cell under each column header.
 */
export function ListRow({ row, queued, checkbox, children, onOpen, extra, rowIndex }: ListRowProps) {
  const tabStop = useRowTabStop(row.key);
  const tabIndex = tabStop ? 0 : -1;
  return (
    <FocusableRow
      rowKey={row.key}
      label={row.name}
      className={cx("item-row", onOpen && "has-open", queued && "is-queued")}
      selected={row.isDeletable ? queued : undefined}
      rowIndex={rowIndex}
    >
      {/* The row's controls are cells of their own, laid over the row from their places. */}
      <div role="gridcell" className="item-row-cell">
        {checkbox && (
          <RowCheckbox
            rowKey={row.key}
            name={row.name}
            checked={queued}
            tabIndex={tabIndex}
            onCheckedChange={(on) => {
              selectionController.pin(row.key);
              useUiStore.getState().setPending(pendingFromRow(row), on);
            }}
          />
        )}
      </div>
      {/* The row itself takes the focus and the keys; its head is where a click picks it. */}
      <div
        role="none"
        className="item-row-head"
        onClick={(event) => selectionController.onRowClick(row, event.shiftKey)}
      >
        {children}
      </div>
      <div role="gridcell" className="item-row-cell">
        {onOpen && (
          <DetailButton
            name={row.name}
            size={formatBytes(row.sizeBytes)}
            tabIndex={tabIndex}
            onOpen={() => {
              // Back returns the focus to this row.
              selectionController.openedFrom = row.key;
              onOpen();
            }}
          />
        )}
      </div>
      {extra !== undefined && (
        <div role="gridcell" className="item-row-cell">
          {extra}
        </div>
      )}
    </FocusableRow>
  );
}
