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

/** One subfolder; one without a path (a name that is not UTF-8) is shown only. */
export const FolderRow = memo(function FolderRow({ row: folder, itemId }: FolderRowProps) {
  const row = useMemo(() => rowFromSubfolder(folder), [folder]);
  const queued = useIsPathQueued(folder.path);
  return (
    <ListRow
      row={row}
      queued={queued}
      checkbox={row.isDeletable}
      onOpen={
        row.isDeletable
          ? () => useUiStore.getState().pushBrowse({ itemId, path: folder.path, name: folder.name, kind: "folder" })
          : undefined
      }
    >
      <NameCell name={folder.name} />
      <EmptyCells />
      <SizeCell sizeBytes={folder.sizeBytes} />
    </ListRow>
  );
});
