import { formatBytes } from "../format/format";
import { actionsColumn, OffGridColumnHeader, selectColumn } from "../list";
import { Name } from "../widgets/Name";

/** The name cell: one line, cut with an ellipsis, the whole name as its tooltip. */
export function NameCell({ name }: { name: string }) {
  return (
    <span role="gridcell" className="item-name">
      <Name className="item-name-text" title={name} text={name} />
    </span>
  );
}

export function SizeCell({ sizeBytes }: { sizeBytes: number }) {
  return (
    <span role="gridcell" className="item-size">
      {formatBytes(sizeBytes)}
    </span>
  );
}

/** The list's middle columns: a folder's and a file's rows leave them empty. */
const emptyColumns = ["Type", "Verdict", "Used"] as const;

/** Type, verdict and used stay empty for folders and files. */
export function EmptyCells() {
  return (
    <>
      {emptyColumns.map((column) => (
        <span key={column} role="gridcell" />
      ))}
    </>
  );
}

/** The header of a column this table leaves empty: named for assistive technology alone. */
export function UnshownColumnHeader({ name }: { name: string }) {
  return (
    <span role="columnheader">
      <span className="visually-hidden">{name}</span>
    </span>
  );
}

/** The Size column's title. */
export function SizeColumnHeader() {
  return (
    <span role="columnheader" className="item-col-size">
      Size
    </span>
  );
}

/**
 * The column titles of a folder's or a files page's rows: the checkbox's, Name, the three empty
 * columns, Size, the Detail button's.
 */
export function FolderListHead() {
  return (
    <div className="item-table-head" role="row">
      <OffGridColumnHeader name={selectColumn} />
      <span role="columnheader">Name</span>
      {emptyColumns.map((column) => (
        <UnshownColumnHeader key={column} name={column} />
      ))}
      <SizeColumnHeader />
      <OffGridColumnHeader name={actionsColumn} />
    </div>
  );
}
