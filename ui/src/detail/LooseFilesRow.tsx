import { memo, useMemo } from "react";
import { ListRow, rowForLooseFiles } from "../list";
import { useUiStore } from "../stores";
import { EmptyCells, NameCell, SizeCell } from "./DetailCells";

export interface LooseFilesRowProps {
  /** The folder whose direct files the row stands for. */
  dirPath: string;
  itemId: string;
  /** The file count as shown. */
  name: string;
  sizeBytes: number;
  count: number;
}

/** A folder's direct files as one line; its Detail lists them page by page. */
export const LooseFilesRow = memo(function LooseFilesRow({
  dirPath,
  itemId,
  name,
  sizeBytes,
  count,
}: LooseFilesRowProps) {
  const row = useMemo(() => rowForLooseFiles(dirPath, name, sizeBytes, count), [dirPath, name, sizeBytes, count]);
  // Ticked from the click on, while its files are looked up: a second click unticks it.
  const queued = useUiStore((state) => state.isPendingOrLookingUp(row.pendingKey));
  return (
    <ListRow
      row={row}
      queued={queued}
      checkbox
      onOpen={() => useUiStore.getState().pushBrowse({ itemId, path: dirPath, name, kind: "files" })}
    >
      <NameCell name={name} />
      <EmptyCells />
      <SizeCell sizeBytes={sizeBytes} />
    </ListRow>
  );
});
