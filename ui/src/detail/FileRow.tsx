import { memo, useMemo } from "react";
import { ListRow, rowFromFile } from "../list";
import type { FolderFileEntry } from "../records";
import { EmptyCells, NameCell, SizeCell } from "./DetailCells";
import { useIsPathQueued } from "./useIsPathQueued";

/** One file of a folder; one without a path (a name that is not UTF-8) is shown only. */
export const FileRow = memo(function FileRow({ row: file }: { row: FolderFileEntry }) {
  const row = useMemo(() => rowFromFile(file), [file]);
  const queued = useIsPathQueued(file.path);
  return (
    <ListRow row={row} queued={queued} checkbox={row.isDeletable}>
      <NameCell name={file.name} />
      <EmptyCells />
      <SizeCell sizeBytes={file.sizeBytes} />
    </ListRow>
  );
});
