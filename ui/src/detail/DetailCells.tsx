import { formatBytes } from "../format/format";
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

/** Type, verdict and used stay empty for folders and files. */
export function EmptyCells({ role = "gridcell" }: { role?: "gridcell" | "columnheader" }) {
  return (
    <>
      <span role={role} />
      <span role={role} />
      <span role={role} />
    </>
  );
}

/** The column titles of a folder's or a files page's rows: Name, three empty columns, Size. */
export function FolderListHead() {
  return (
    <div className="item-table-head" role="row">
      <span role="columnheader">Name</span>
      <EmptyCells role="columnheader" />
      <span role="columnheader">Size</span>
    </div>
  );
}
