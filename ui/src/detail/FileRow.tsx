import { memo, useMemo } from "react";
import { rowFromFile } from "../list";
import type { FolderFileEntry } from "../records";
import { DetailRow, EmptyCells, NameCell, SizeCell } from "./DetailRow";
import { useIsPathQueued } from "./useIsPathQueued";

/** One file of a folder. */
export const FileRow = memo(function FileRow({ row: file }: { row: FolderFileEntry }) {
  const row = useMemo(() => rowFromFile(file), [file]);
  const queued = useIsPathQueued(file.path);
  return (
    <DetailRow row={row} queued={queued} checkbox>
      <NameCell name={file.name} />
      <EmptyCells />
      <SizeCell sizeBytes={file.sizeBytes} />
    </DetailRow>
  );
});
