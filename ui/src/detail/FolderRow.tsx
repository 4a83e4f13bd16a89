import { memo, useMemo } from "react";
import { ListRow, rowFromSubfolder } from "../list";
import type { SubfolderEntry } from "../records";
import { useUiStore } from "../stores";
import { EmptyCells, NameCell, SizeCell } from "./DetailCells";
import { useIsPathQueued } from "./useIsPathQueued";

export interface FolderRowProps {
  row: SubfolderEntry;
  itemId: string;
}

/** One subfolder. */
export const FolderRow = memo(function FolderRow({ row: folder, itemId }: FolderRowProps) {
  const row = useMemo(() => rowFromSubfolder(folder), [folder]);
  const queued = useIsPathQueued(folder.path);
  return (
    <ListRow
      row={row}
      queued={queued}
      checkbox
      onOpen={() => useUiStore.getState().pushBrowse({ itemId, path: folder.path, name: folder.name, kind: "folder" })}
    >
      <NameCell name={folder.name} />
      <EmptyCells />
      <SizeCell sizeBytes={folder.sizeBytes} />
    </ListRow>
  );
});
