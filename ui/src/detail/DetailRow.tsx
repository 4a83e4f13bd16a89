import type { ReactNode } from "react";
import { formatBytes } from "../format/format";
import {
  DetailButton,
  FocusableRow,
  RowCheckbox,
  pendingFromRow,
  selectionController,
  type SelectionRow,
} from "../list";
import { useUiStore } from "../stores";
import { cx } from "../widgets/classes";

export interface DetailRowProps {
  /** The row as the selection sees it; its key is the row's focus key. */
  row: SelectionRow;
  queued: boolean;
  /** The row carries a queue checkbox. */
  checkbox: boolean;
  /** The cells of the row head, on the list's five-column grid. */
  children: ReactNode;
  /** Opens the next level; the row gets a "Detail" button only with it. */
  onOpen?: () => void;
  /** Controls of the row's own beside the head. */
  extra?: ReactNode;
}

/** The frame every line of a detail view shares: checkbox, clickable head, Detail button. */
export function DetailRow({ row, queued, checkbox, children, onOpen, extra }: DetailRowProps) {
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

/** The name cell: one line, cut with an ellipsis, the whole name as its tooltip. */
export function NameCell({ name }: { name: string }) {
  return (
    <span className="item-name">
      <span className="item-name-text" title={name}>
        {name}
      </span>
    </span>
  );
}

export function SizeCell({ sizeBytes }: { sizeBytes: number }) {
  return <span className="item-size">{formatBytes(sizeBytes)}</span>;
}

/** Type, verdict and used stay empty for folders and files. */
export function EmptyCells() {
  return (
    <>
      <span />
      <span />
      <span />
    </>
  );
}
